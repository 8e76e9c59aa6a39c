/*
 * Tells which parameters differ from their saved values, marks their rows and puts the saved
 * values back. A row with an editor carries its saved state as a property of that editor, and
 * comparing it with what the editor shows decides whether the row is changed. A value changed
 * elsewhere is noted in savedValues through NoteValueChange, and WatchRow takes the saved state
 * from there when a page is built later. Questions about a whole view therefore combine two walks,
 * one over the watched editors and one over the parameters of unbuilt pages. Changes are passed on
 * to a single listener.
 */
#include "gui/Izmeneniya.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <unordered_map>

#include "gui/Kodirovka.h"
#include "gui/Stranicy.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"

namespace {

// Besides holding the saved state, this property marks a widget as a watched editor: ForEachEditor
// and RowEditor recognise one by its being set.
constexpr const char* kSavedState = "savedState";
constexpr const char* kRowLabel = "rowLabel";
constexpr const char* kRowEditor = "rowEditor";
constexpr int kBarWidth = 3;
// The bar covers the first three pixels, so an indent of 6 leaves three more between it and
// left-aligned text.
constexpr int kMarkedIndent = kBarWidth + 3;

// Holds the text from before the first noted change; a parameter without an entry has had no
// change noted. The keys are plain addresses and own nothing.
std::unordered_map<const TParametrIniFayla*, TAnsiString> savedValues;
// The QPointer turns null when its widget is destroyed, so a lookup never yields a dangling
// editor.
QHash<const TParametrIniFayla*, QPointer<QWidget>> liveEditors;
std::function<void(TParametrIniFayla*)> valueListener;

void Tell(TParametrIniFayla* parameter) {
    if (valueListener) {
        valueListener(parameter);
    }
}

// The state of an editor as text: what a box shows, "1" or "0" for a check box.
QString EditorState(const QWidget* editor) {
    if (const auto* check = qobject_cast<const QCheckBox*>(editor)) {
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(editor)) {
        return combo->currentText();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor)) {
        return edit->text();
    }
    return QString();
}

// The state that an editor shows for the value text of its parameter.
QString StateOfText(const QWidget* editor, const TAnsiString& text) {
    // Every text but "0" counts as checked, so "-1" gives "1".
    if (qobject_cast<const QCheckBox*>(editor) != nullptr) {
        return text == TAnsiString("0") ? QStringLiteral("0") : QStringLiteral("1");
    }
    const QString shown = FromCp1251(text);
    if (const auto* combo = qobject_cast<const QComboBox*>(editor); combo && !combo->isEditable()) {
        // A plain list shows nothing for a number that none of its items has.
        return combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ? shown
                                                                                      : QString();
    }
    return shown;
}

// Changing the widget emits the signals that WatchRow connected, so the mark and the listener
// follow without a call here.
void SetState(QWidget* editor, const QString& state) {
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        check->setChecked(state == QLatin1String("1"));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable()) {
            // Setting the edit text does not change the current item, so the old item is let go
            // first.
            combo->setCurrentIndex(-1);
            combo->setEditText(state);
            combo->lineEdit()->setCursorPosition(0);
        } else {
            // A text that no item has gives index -1, which selects nothing; EditorState then
            // reads back an empty string, just as StateOfText gives for such a value.
            combo->setCurrentIndex(
                combo->findText(state, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(state);
        edit->setCursorPosition(0);
    }
}

void UpdateMark(QWidget* editor) {
    if (RowLabel* label = RowLabelOf(editor)) {
        label->SetChanged(RowChanged(editor));
    }
}

// The editors of the view's built pages, page by page.
template <typename Fn>
void ForEachEditor(QTabWidget* pages, Fn fn) {
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* right =
            PageColumn(pages->widget(i), QStringLiteral("pnClient_") + QString::number(i));
        if (right == nullptr) {
            continue;
        }
        // Only direct children are visited, and the property leaves out the labels among them. The
        // loop runs over the live child list, so fn must not add or remove children of the column.
        for (QObject* child : right->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control != nullptr && control->property(kSavedState).isValid()) {
                fn(control);
            }
        }
    }
}

// The parameters shown on a page that has not been built, links followed.
template <typename Fn>
void ForEachUnbuiltParameter(QTabWidget* pages, Fn fn) {
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        TGruppaParametrov* group = TagGroup(page);
        if (PageIsBuilt(page) || group == nullptr) {
            continue;
        }
        for (std::uint32_t p = 0; p < group->parameters.Count(); ++p) {
            TParametrIniFayla* parameter = group->parameters.data[p];
            // A link may lead to another link, hence the loop. A parameter reached through several
            // links is passed to fn once for each, so fn must bear repeats.
            while (parameter != nullptr && parameter->kind == kKindLink) {
                parameter = static_cast<TpifLink*>(parameter)->target;
            }
            if (parameter != nullptr && parameter->shown != 0) {
                fn(parameter);
            }
        }
    }
}

}  // namespace

void RowLabel::SetChanged(bool isChanged) {
    // Every edit of a row ends up here, so an unchanged state returns before the font is set and a
    // repaint asked for.
    if (changed == isChanged) {
        return;
    }
    changed = isChanged;
    QFont labelFont = font();
    labelFont.setBold(changed);
    setFont(labelFont);
    // With -1 the label goes back to its default indent.
    setIndent(changed ? kMarkedIndent : -1);
    update();
}

void RowLabel::paintEvent(QPaintEvent* event) {
    // The label paints itself first, so that the bar lies on top.
    QLabel::paintEvent(event);
    if (changed) {
        QPainter painter(this);
        painter.fillRect(0, 0, kBarWidth, height(), palette().color(QPalette::Highlight));
    }
}

void ForgetSavedValues() {
    savedValues.clear();
}

// To be called after the change, with the text from before it.
void NoteValueChange(TParametrIniFayla* parameter, const TAnsiString& before) {
    if (parameter == nullptr || parameter->ToText() == before) {
        return;
    }
    // emplace keeps an existing entry: after 5 to 7 and then 7 to 9, the saved text is still "5".
    savedValues.emplace(parameter, before);
    Tell(parameter);
}

TAnsiString SavedValueText(const TParametrIniFayla* parameter) {
    const auto it = savedValues.find(parameter);
    return it != savedValues.end() ? it->second : parameter->ToText();
}

// There is one listener at a time; a new one replaces it, and an empty function ends the reports.
void SetValueListener(std::function<void(TParametrIniFayla*)> listener) {
    valueListener = std::move(listener);
}

// The editor must already show its parameter's value, because without a noted change the present
// state is taken as the saved one. If 5 became 7 before the page was built, the editor shows 7
// against a saved "5" and the row is marked at once.
void WatchRow(QWidget* editor, RowLabel* label) {
    TParametrIniFayla* parameter = TagParameter(editor);
    if (parameter == nullptr) {
        return;
    }
    const auto saved = savedValues.find(parameter);
    editor->setProperty(kSavedState, saved != savedValues.end() ? StateOfText(editor, saved->second)
                                                                : EditorState(editor));
    editor->setProperty(kRowLabel, QVariant::fromValue(static_cast<QObject*>(label)));
    label->setProperty(kRowEditor, QVariant::fromValue(static_cast<QObject*>(editor)));
    // A newer editor of the same parameter replaces the older one here.
    liveEditors.insert(parameter, editor);
    const auto changedNow = [editor, parameter] {
        UpdateMark(editor);
        Tell(parameter);
    };
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        QObject::connect(check, &QCheckBox::toggled, editor, changedNow);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // One edit may arrive through both signals; the mark then stays as it is, but the listener
        // is told twice.
        QObject::connect(combo, &QComboBox::currentTextChanged, editor, changedNow);
        QObject::connect(combo, &QComboBox::editTextChanged, editor, changedNow);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        QObject::connect(edit, &QLineEdit::textChanged, editor, changedNow);
    }
    // The lambda keeps the parameter alone, as the editor is on its way out. Its QPointer is null
    // by now, while an entry that already points to a newer editor is not null and stays. The
    // entry goes before the listener is told, so that CurrentValueText then answers from the
    // parameter.
    QObject::connect(editor, &QObject::destroyed, [parameter] {
        const auto it = liveEditors.find(parameter);
        if (it != liveEditors.end() && it.value().isNull()) {
            liveEditors.erase(it);
        }
        Tell(parameter);
    });
    UpdateMark(editor);
}

QWidget* LiveEditor(const TParametrIniFayla* parameter) {
    const auto it = liveEditors.constFind(parameter);
    return it != liveEditors.constEnd() ? it.value().data() : nullptr;
}

TAnsiString EditorValueText(const QWidget* editor) {
    return ToCp1251(EditorState(editor));
}

TAnsiString CurrentValueText(TParametrIniFayla* parameter) {
    if (const QWidget* editor = LiveEditor(parameter)) {
        return EditorValueText(editor);
    }
    return parameter->ToText();
}

QWidget* RowEditor(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (dynamic_cast<RowLabel*>(widget) != nullptr) {
        return qobject_cast<QWidget*>(widget->property(kRowEditor).value<QObject*>());
    }
    if (widget->property(kSavedState).isValid()) {
        return widget;
    }
    // The text field inside an editable combo box is a child of the box, so it leads to the box as
    // the row's editor.
    QWidget* parent = widget->parentWidget();
    if (qobject_cast<QComboBox*>(parent) != nullptr && parent->property(kSavedState).isValid()) {
        return parent;
    }
    return nullptr;
}

RowLabel* RowLabelOf(const QWidget* editor) {
    return editor ? dynamic_cast<RowLabel*>(editor->property(kRowLabel).value<QObject*>())
                  : nullptr;
}

bool RowChanged(const QWidget* editor) {
    const QVariant saved = editor ? editor->property(kSavedState) : QVariant();
    // An unwatched editor has no valid property and counts as unchanged; an empty saved text is
    // valid and is compared.
    return saved.isValid() && saved.toString() != EditorState(editor);
}

void RevertRow(QWidget* editor) {
    const QVariant saved = editor ? editor->property(kSavedState) : QVariant();
    if (saved.isValid() && RowChanged(editor)) {
        SetState(editor, saved.toString());
    }
}

// On built pages only the editors are set back and their parameters are not written here; on
// unbuilt pages, which have no editors, the parameter itself is.
void RevertView(QTabWidget* pages) {
    ForEachEditor(pages, [](QWidget* editor) { RevertRow(editor); });
    ForEachUnbuiltParameter(pages, [](TParametrIniFayla* parameter) {
        const auto it = savedValues.find(parameter);
        // This also covers a parameter met a second time through a link, whose entry the first
        // visit erased.
        if (it == savedValues.end()) {
            return;
        }
        // The saved text was written by the parameter itself and reads back to the same value.
        const bool checks = limitChecks;
        limitChecks = false;
        parameter->FromText(it->second, 0);
        // The former setting comes back, whether the checks were on or off.
        limitChecks = checks;
        savedValues.erase(it);
        Tell(parameter);
    });
}

bool ViewChanged(QTabWidget* pages) {
    bool changed = false;
    ForEachEditor(pages, [&changed](QWidget* editor) { changed = changed || RowChanged(editor); });
    if (!changed && !savedValues.empty()) {
        ForEachUnbuiltParameter(pages, [&changed](TParametrIniFayla* parameter) {
            changed = changed || savedValues.count(parameter) != 0;
        });
    }
    return changed;
}

// Takes what the editors show now as the saved state. savedValues stays as it is: unless
// ForgetSavedValues is called too, a page built later still compares with the older texts.
void MarkViewSaved(QTabWidget* pages) {
    ForEachEditor(pages, [](QWidget* editor) {
        editor->setProperty(kSavedState, EditorState(editor));
        UpdateMark(editor);
    });
}
