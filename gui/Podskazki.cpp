/*
 * Builds the plain text of a row's tooltips from the parameter's own fields, keeping no state
 * between calls. RowDescription first has HomeGroup find the group that holds the parameter, then
 * ParameterDescription puts section, key and the lines of DescribeKind together, one per line.
 * BrowseToolTip takes its wording from BrowseAction, as the description does, so the button and
 * the row name the same action. LedByCutCaption is applied to a finished text and depends on the
 * label's current width and font, so its answer can change when the row is resized.
 */
#include "gui/Podskazki.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <cstdint>
#include <string>

#include "foundation/Vvodchisel2.h"
#include "gui/Kodirovka.h"
#include "model/GroupWalk.h"
#include "model/Poiskparametrov.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"

namespace {

QString Cp(const char* text) {
    return FromCp1251(text);
}

// The caller computes value even for an absent bound; present then decides that neither it nor
// exclusive is shown.
QString Bound(const char* which, bool present, const QString& value, bool exclusive) {
    QString line = Cp(which);
    if (!present) {
        return line + Cp("нет"_cp);
    }
    return line + value + (exclusive ? Cp(" (не включая)"_cp) : Cp(" (включительно)"_cp));
}

QString IntText(std::int64_t value) {
    return QString::fromStdString(std::to_string(value));
}

QString FloatText(double value) {
    return FromCp1251(FloatToText(value, 15));
}

// What the "..." button of a text row does, in lower case, or nothing for a row without one.
QString BrowseAction(int browseKind) {
    switch (browseKind) {
        case kBrowseOpenFolder:
            return Cp("выбор папки для открытия"_cp);
        case kBrowseOpenFile:
            return Cp("выбор файла для открытия"_cp);
        case kBrowseSaveFolder:
            return Cp("выбор папки для сохранения"_cp);
        case kBrowseSaveFile:
            return Cp("выбор файла для сохранения"_cp);
        default:
            return QString();
    }
}

// The kind field alone picks the static_cast, with no check at run time, so it must match the
// object's real class. A kind without a case adds no lines, and the description then ends with the
// key.
void DescribeKind(const TParametrIniFayla* parameter, QStringList& lines) {
    switch (parameter->kind) {
        case kKindText: {
            const auto* text = static_cast<const TpifAnsiString*>(parameter);
            lines << Cp("Тип: текст"_cp);
            const QString minimum = QString::number(text->minLength);
            const QString maximum = QString::number(text->maxLength);
            // Zero means no limit on that side: lengths 3 and 0 give "не меньше 3", 0 and 8 give
            // "не больше 8", and 3 and 8 give the range.
            if (text->minLength != 0 && text->maxLength != 0) {
                lines << Cp("Длина: от "_cp) + minimum + Cp(" до "_cp) + maximum + Cp(" знаков"_cp);
            } else if (text->minLength != 0) {
                lines << Cp("Длина: не меньше "_cp) + minimum + Cp(" знаков"_cp);
            } else if (text->maxLength != 0) {
                lines << Cp("Длина: не больше "_cp) + maximum + Cp(" знаков"_cp);
            } else {
                lines << Cp("Длина: без ограничений"_cp);
            }
            const QString browse = BrowseAction(text->browseKind);
            if (!browse.isEmpty()) {
                lines << Cp("Кнопка «...»: "_cp) + browse;
            }
            break;
        }
        case kKindFloat: {
            const auto* number = static_cast<const TpifFloat*>(parameter);
            lines << Cp("Тип: дробное число"_cp);
            lines << Cp("Цифр в дробной части: "_cp) + QString::number(number->fractionDigits);
            // A float bound counts as absent from 1e307 outwards, the exact value included: a
            // lower bound of -1e307 or -1e308 reads "нет", while -1e306 is shown as a number.
            lines << Bound("Нижняя граница: "_cp, number->lower > -1e307, FloatText(number->lower),
                           number->lowerExclusive);
            lines << Bound("Верхняя граница: "_cp, number->upper < 1e307, FloatText(number->upper),
                           number->upperExclusive);
            break;
        }
        case kKindInt: {
            const auto* number = static_cast<const TpifInt*>(parameter);
            lines << Cp("Тип: целое число"_cp);
            // For integers only the very ends of the 64-bit range stand for no bound, so INT64_MIN
            // + 1 would already be shown as a number.
            lines << Bound("Нижняя граница: "_cp, number->lower != INT64_MIN,
                           IntText(number->lower), number->lowerExclusive);
            lines << Bound("Верхняя граница: "_cp, number->upper != INT64_MAX,
                           IntText(number->upper), number->upperExclusive);
            break;
        }
        case kKindBool:
            lines << Cp("Тип: флаг (1 — включён, 0 — выключен)"_cp);
            break;
        case kKindEnum: {
            const auto* list = static_cast<const TpifEnum*>(parameter);
            QString kind = Cp("Тип: список"_cp);
            // The two flags are independent, so one list can carry both additions, the mask first.
            if (list->combinations != 0) {
                kind += Cp(", с маской: значения сочетаются"_cp);
            }
            if (list->coded != 0) {
                kind += Cp(", сохраняется числом"_cp);
            }
            lines << kind << Cp("Значения:"_cp);
            for (std::uint32_t i = 0; i < list->values.Count(); ++i) {
                const TpifEnumValue* value = list->values.data[i];
                // Null and nameless entries are passed over. The number shown is the entry's own
                // and not its position, so a skipped entry does not shift the others.
                if (value != nullptr && !value->name.IsEmpty()) {
                    lines << QStringLiteral("    ") + FromCp1251(value->name) +
                                 QStringLiteral(" = ") + QString::number(value->number);
                }
            }
            break;
        }
        default:
            break;
    }
}

// The group whose section holds the parameter: the page's own group, or for a link the group
// that owns its target, looked for from the root.
const TGruppaParametrov* HomeGroup(const TParametrIniFayla* parameter,
                                   const TGruppaParametrov* page) {
    // Compares addresses, not names: equal keys may stand in several groups, and a link's target
    // must be found as that very object.
    const auto holds = [parameter](const TGruppaParametrov* group) {
        for (std::uint32_t i = 0; i < group->parameters.Count(); ++i) {
            if (group->parameters.data[i] == parameter) {
                return true;
            }
        }
        return false;
    };
    // A parameter of the page itself is settled here without walking the tree. A null page is
    // passed on as null.
    if (page == nullptr || holds(page)) {
        return page;
    }
    // The target of a link may lie in any branch, so the search climbs from the page to the group
    // without a parent and covers the whole tree from there.
    const TGruppaParametrov* root = page;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    // A parameter has one owner, so the order of the walk does not change which group is found.
    const TGruppaParametrov* home = nullptr;
    WalkGroups(root, [&](const TGruppaParametrov* group) {
        if (holds(group)) {
            home = group;
            return GroupVisit::Stop;
        }
        return GroupVisit::Descend;
    });
    // Still null when no group holds the parameter; ParameterDescription then leaves the section
    // line out.
    return home;
}

}  // namespace

// The parameter is read without a check and must not be null; RowDescription turns null away
// before calling this.
QString ParameterDescription(const TParametrIniFayla* parameter, const TGruppaParametrov* home) {
    QStringList lines;
    if (home != nullptr) {
        lines << Cp("Секция: ["_cp) + FromCp1251(TPoiskParametrov::SectionPath(home)) +
                     QLatin1Char(']');
    }
    lines << Cp("Ключ: "_cp) + FromCp1251(parameter->name);
    DescribeKind(parameter, lines);
    return lines.join(QLatin1Char('\n'));
}

QString RowDescription(const TParametrIniFayla* parameter, const TGruppaParametrov* page) {
    if (parameter == nullptr) {
        return QString();
    }
    return ParameterDescription(parameter, HomeGroup(parameter, page));
}

QString BrowseToolTip(const TParametrIniFayla* parameter) {
    // The kind is tested before the cast below, since browseKind is read through TpifAnsiString.
    if (parameter == nullptr || parameter->kind != kKindText) {
        return QString();
    }
    QString action = BrowseAction(static_cast<const TpifAnsiString*>(parameter)->browseKind);
    // The first character exists only in a non-empty text. BrowseAction's lower case suits the
    // middle of a description line, while here the action stands alone and needs a capital.
    if (!action.isEmpty()) {
        action[0] = action[0].toUpper();
    }
    return action;
}

QString LedByCutCaption(const QString& text, const QLabel* label) {
    if (label != nullptr) {
        // A negative indent is QLabel's default and is counted as 0 here. With a contents width of
        // 100 and an indent of 4 the room is 96: a caption 96 wide fits, and one 97 wide is put
        // before the text.
        const int room = label->contentsRect().width() - qMax(0, label->indent());
        if (label->fontMetrics().horizontalAdvance(label->text()) > room) {
            return label->text() + QLatin1Char('\n') + text;
        }
    }
    return text;
}
