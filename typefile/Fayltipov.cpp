#include "typefile/Fayltipov.h"

#include <cmath>
#include <new>
#include <utility>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "launch/ReportError.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "tree/ReadingState.h"
#include "typefile/Ogranicheniya.h"

namespace {

void ReportAtLine(const TAnsiString& message, std::int32_t lineNumber) {
    const TAnsiString text = message + " в строке "_cp + IntToText(lineNumber);
    ReportError(text.Data(), "Ошибка"_cp);
}

void ReportExtraParameter(std::int32_t lineNumber) {
    ReportAtLine("Лишний параметр"_cp, lineNumber);
}

void ReportBadConstraint(const TAnsiString& constraint, std::int32_t lineNumber) {
    ReportAtLine("Не удаётся распознать неравенство '"_cp + constraint + "'", lineNumber);
}

bool Holds(const TAnsiString& text, const char* part) {
    return text.Pos(part) > 0;
}

// A length or a count of fraction digits from a bound: the nearest integer (a tie going to the
// even one), moved by one inward when the bound is exclusive, never negative. A bound that is
// absent (±1e307) or outside the signed 32-bit range gives 0 without the adjustment.
std::int64_t CountFromBound(double bound, bool exclusive, int inward) {
    const std::int32_t rounded = RoundToInt(bound);
    if (rounded == INT32_MIN) {
        return 0;
    }
    std::int64_t count = rounded;
    if (exclusive) {
        count += inward;
    }
    return count < 0 ? 0 : count;
}

// An integer bound: truncated toward zero, saturating at the ends of the signed 64-bit range.
std::int64_t IntegerBound(double bound) {
    constexpr double kLowest = -9223372036854775808.0;  // -2^63, itself representable
    constexpr double kBeyond = 9223372036854775808.0;   // 2^63, the first value too large
    if (std::isnan(bound)) {
        return 0;
    }
    if (bound >= kBeyond) {
        return INT64_MAX;
    }
    if (bound < kLowest) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(bound);
}

// The number of a list value: truncated toward zero to 64 bits, of which the low 32 are kept, so
// that a declared number reads the same way as the list's own number texts; beyond the 64-bit
// range it gives 0.
std::uint32_t ListNumber(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
}

// Parses item with no expected name into c; on failure adds the caller's message after the
// parser's own one.
bool ParseItem(TConstraint& c, const TAnsiString& item, std::int32_t lineNumber) {
    c.name = TAnsiString();
    if (!ParseConstraint(c, item, lineNumber)) {
        ReportBadConstraint(item, lineNumber);
        return false;
    }
    return true;
}

// Finds the constraint called wanted among a and b, starting with first (a or b): the other item
// is parsed when the first does not carry the name, and the two items are swapped back when
// neither does. c holds the last constraint parsed.
bool SearchConstraint(TConstraint& c, TAnsiString& first, TAnsiString& second,
                      const TAnsiString& wanted, std::int32_t lineNumber) {
    if (!ParseItem(c, first, lineNumber)) {
        return false;
    }
    if (c.name != wanted) {
        std::swap(first, second);
        if (!ParseItem(c, first, lineNumber)) {
            return false;
        }
        if (c.name != wanted) {
            std::swap(first, second);
        }
    }
    return true;
}

std::uint8_t BrowseKindOf(const TAnsiString& typeItem) {
    if (Holds(typeItem, "openfolderdialog")) {
        return kBrowseOpenFolder;
    }
    if (Holds(typeItem, "openfiledialog")) {
        return kBrowseOpenFile;
    }
    if (Holds(typeItem, "savefolderdialog")) {
        return kBrowseSaveFolder;
    }
    if (Holds(typeItem, "savefiledialog")) {
        return kBrowseSaveFile;
    }
    return kBrowseNone;
}

bool ReadText(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& typeItem,
              const TAnsiString& limits, std::int32_t n) {
    if (Holds(limits, ";")) {
        ReportExtraParameter(n);
        return false;
    }
    const std::uint8_t browseKind = BrowseKindOf(typeItem);
    std::int64_t maximum = 0;
    std::int64_t minimum = 0;
    if (!limits.IsEmpty()) {
        TConstraint c;
        c.name = "length";
        if (!ParseConstraint(c, limits, n)) {
            ReportBadConstraint(limits, n);
            return false;
        }
        maximum = CountFromBound(c.upper, c.upperExclusive, -1);
        minimum = CountFromBound(c.lower, c.lowerExclusive, +1);
    }
    DeclareText(group, name, "", static_cast<std::uint32_t>(maximum),
                static_cast<std::uint32_t>(minimum), browseKind);
    return true;
}

bool ReadFloat(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& limits,
               std::int32_t n) {
    TAnsiString a;
    TAnsiString b;
    SplitListItem(limits, ';', a, b);
    if (Holds(b, ";")) {
        ReportExtraParameter(n);
        return false;
    }
    TConstraint c;
    if (!SearchConstraint(c, a, b, "fractionalpartlength", n)) {
        return false;
    }
    std::uint8_t digits = 5;
    if (c.name == "fractionalpartlength") {
        // Only the low 8 bits fit the parameter's field; the lower bound plays no part.
        digits = static_cast<std::uint8_t>(CountFromBound(c.upper, c.upperExclusive, -1) & 0xFF);
    }
    if (!SearchConstraint(c, b, a, "value", n)) {
        return false;
    }
    double upper = 1e307;
    double lower = -1e307;
    bool upperExclusive = false;
    bool lowerExclusive = false;
    if (c.name == "value") {
        upper = c.upper;
        lower = c.lower;
        upperExclusive = c.upperExclusive;
        lowerExclusive = c.lowerExclusive;
    }
    DeclareFloat(group, name, 0, upper, lower, digits, upperExclusive, lowerExclusive);
    return true;
}

bool ReadInt(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& limits,
             std::int32_t n) {
    if (Holds(limits, ";")) {
        ReportExtraParameter(n);
        return false;
    }
    TConstraint c;
    if (!ParseItem(c, limits, n)) {
        return false;
    }
    std::int64_t upper = INT64_MAX;
    std::int64_t lower = INT64_MIN;
    bool upperExclusive = false;
    bool lowerExclusive = false;
    if (c.name == "value") {
        upper = IntegerBound(c.upper);
        lower = IntegerBound(c.lower);
        upperExclusive = c.upperExclusive;
        lowerExclusive = c.lowerExclusive;
    }
    DeclareInt(group, name, 0, upper, lower, upperExclusive, lowerExclusive);
    return true;
}

bool ReadList(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& typeItem,
              const TAnsiString& valueList, std::int32_t n) {
    const std::uint8_t combinations = Holds(typeItem, "masked") ? 1 : 0;
    const std::uint8_t coded = Holds(typeItem, "coded") ? 1 : 0;
    TpifEnumValueList list;
    TAnsiString text = valueList;
    std::uint32_t next = 0;  // the number of an item that gives none
    bool first = true;
    for (;;) {
        TAnsiString item;
        TAnsiString rest;
        const bool cut = SplitListItem(text, ';', item, rest);
        if (!cut && text.IsEmpty()) {
            // Nothing at all is an error; after a trailing ";" the list simply ends.
            if (first) {
                ReportAtLine("Недостаточно значений"_cp, n);
                return false;
            }
            break;
        }
        first = false;
        TAnsiString valueName;
        TAnsiString numberText;
        std::uint32_t number = next;
        if (SplitListItem(item, '=', valueName, numberText)) {
            double x = 0;
            // A bad number has been reported by the reader; the value then takes the next
            // number and the line goes on.
            if (TextToNumber(x, numberText.Data(), true) == kNumberOk) {
                number = ListNumber(x);
            }
        }
        auto* value = new TpifEnumValue(valueName, number);
        std::int32_t index = -1;
        if (!list.add(value, index) && value != nullptr) {
            delete value;
        }
        next = number + 1;
        if (!cut) {
            break;
        }
        text = rest;
    }
    DeclareList(group, name, 0, combinations, coded, list);
    return true;
}

// Adds a new parameter to the group, or disposes of it when the group cannot take it.
bool AddParameter(TGruppaParametrov* group, TParametrIniFayla* parameter) {
    if (parameter == nullptr) {
        return false;
    }
    std::int32_t index = -1;
    if (!group->parameters.add(parameter, index)) {
        // The array has already destroyed a parameter that it could not store (parameter is
        // then null); only one that it refused otherwise is still ours to destroy.
        if (parameter != nullptr && group->parameters.IndexOf(parameter) < 0) {
            delete parameter;
        }
        return false;
    }
    return true;
}

// The group's parameter of that name when it has the kind; null otherwise. found tells whether
// the name is taken at all.
TParametrIniFayla* ExistingOfKind(TGruppaParametrov* group, const TAnsiString& name,
                                  std::uint8_t kind, bool& found) {
    TParametrIniFayla* existing = FindParameter(group, name);
    found = existing != nullptr;
    return found && existing->kind == kind ? existing : nullptr;
}

}  // namespace

bool OnTypesLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    auto* state = static_cast<ReadingState*>(context);
    if (state == nullptr) {
        return false;
    }
    ++state->lineCounter;
    if (line.IsEmpty()) {
        return true;
    }
    if (line.Data()[0] == '[') {
        state->currentGroup =
            FindOrCreateGroup(state->rootGroup.get(), line, state->lineCounter, 0);
        return state->currentGroup != nullptr;
    }
    if (state->currentGroup != nullptr) {
        return ReadTypeDeclaration(state->currentGroup, line, state->lineCounter);
    }
    return true;
}

bool ReadTypeDeclaration(TGruppaParametrov* group, TAnsiString line, std::int32_t lineNumber) {
    const std::int32_t n = lineNumber;
    group->lineNumber = n;
    const std::int32_t e = line.Pos("=");
    const auto length = static_cast<std::int32_t>(line.Length());
    if (e < 2 || e == length) {
        ReportAtLine("Не найдено значение параметра"_cp, n);
        return false;
    }
    const TAnsiString name = line.SubString(1, e - 1).Trim();
    const TAnsiString valuePart = line.SubString(e + 1, length - e).Trim();

    TAnsiString typeItem;
    TAnsiString remainder;
    SplitListItem(valuePart, ';', typeItem, remainder);
    typeItem = typeItem.LowerCase();
    // Limits compare in lower case and accept both separators; list values keep their bytes.
    TAnsiString limits = remainder.LowerCase();
    if (char* bytes = limits.CStr(); bytes != nullptr) {
        const NumberFormat& format = GetNumberFormat();
        ReplaceByte(bytes, format.decimalSeparator, format.otherSeparator, limits.Length());
    }

    bool read = false;
    if (typeItem.SubString(1, 10) == "ansistring") {
        read = ReadText(group, name, typeItem, limits, n);
    } else if (typeItem == "float") {
        read = ReadFloat(group, name, limits, n);
    } else if (typeItem == "int") {
        read = ReadInt(group, name, limits, n);
    } else if (typeItem == "bool") {
        if (!limits.IsEmpty()) {
            ReportExtraParameter(n);
            return false;
        }
        DeclareFlag(group, name, 0);
        read = true;
    } else if (typeItem.SubString(1, 4) == "enum") {
        read = ReadList(group, name, typeItem, remainder, n);
    } else {
        ReportAtLine("Неизвестный тип параметра '"_cp + typeItem + "'", n);
        return false;
    }
    if (!read) {
        return false;
    }
    group->lineNumber = 0;
    return true;
}

bool DeclareText(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& value,
                 std::uint32_t maximum, std::uint32_t minimum, std::uint8_t browseKind) {
    bool found = false;
    if (auto* existing =
            static_cast<TpifAnsiString*>(ExistingOfKind(group, name, kKindText, found));
        existing != nullptr) {
        existing->maxLength = maximum;
        existing->minLength = minimum;
        existing->SetValue(value);
        existing->SetBrowseKind(browseKind);
        return true;
    }
    if (found) {
        return false;
    }
    return AddParameter(
        group, new (std::nothrow) TpifAnsiString(name, value, maximum, minimum, browseKind));
}

bool DeclareFloat(TGruppaParametrov* group, const TAnsiString& name, double initial, double upper,
                  double lower, std::uint8_t fractionDigits, bool upperExclusive,
                  bool lowerExclusive) {
    bool found = false;
    if (auto* existing = static_cast<TpifFloat*>(ExistingOfKind(group, name, kKindFloat, found));
        existing != nullptr) {
        existing->upper = upper;
        existing->lower = lower;
        existing->fractionDigits = fractionDigits;
        existing->upperExclusive = upperExclusive;
        existing->lowerExclusive = lowerExclusive;
        existing->SetValue(initial);
        return true;
    }
    if (found) {
        return false;
    }
    return AddParameter(group,
                        new (std::nothrow) TpifFloat(name, initial, upper, lower, fractionDigits,
                                                     upperExclusive, lowerExclusive));
}

bool DeclareInt(TGruppaParametrov* group, const TAnsiString& name, std::int64_t initial,
                std::int64_t upper, std::int64_t lower, bool upperExclusive, bool lowerExclusive) {
    bool found = false;
    if (auto* existing = static_cast<TpifInt*>(ExistingOfKind(group, name, kKindInt, found));
        existing != nullptr) {
        existing->upper = upper;
        existing->lower = lower;
        existing->upperExclusive = upperExclusive;
        existing->lowerExclusive = lowerExclusive;
        existing->SetValue(initial);
        return true;
    }
    if (found) {
        return false;
    }
    return AddParameter(group, new (std::nothrow) TpifInt(name, initial, upper, lower,
                                                          upperExclusive, lowerExclusive));
}

bool DeclareFlag(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t initial) {
    bool found = false;
    if (auto* existing = static_cast<TpifBool*>(ExistingOfKind(group, name, kKindBool, found));
        existing != nullptr) {
        existing->value = initial;
        return true;
    }
    if (found) {
        return false;
    }
    return AddParameter(group, new (std::nothrow) TpifBool(name, initial));
}

bool DeclareList(TGruppaParametrov* group, const TAnsiString& name, std::uint32_t initial,
                 std::uint8_t combinations, std::uint8_t coded, const TpifEnumValueList& values) {
    bool found = false;
    if (auto* existing = static_cast<TpifEnum*>(ExistingOfKind(group, name, kKindEnum, found));
        existing != nullptr) {
        existing->value = initial;
        existing->combinations = combinations;
        existing->coded = coded;
        existing->values.Assign(values);
        return true;
    }
    if (found) {
        return false;
    }
    return AddParameter(group,
                        new (std::nothrow) TpifEnum(name, initial, combinations, coded, values));
}
