#include "files/Fayltipov.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/ReadingDiagnostics.h"
#include "files/ReadingState.h"
#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "model/Ogranicheniya.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"

namespace {

// What the part of a declaration after "=" («int; 1 <= value <= 10») declares: the kind with its
// limits, or the list with its values. The declare operations take it to the group.
struct TDeclaredType {
    enum class Kind { Text, Float, Int, Flag, List };
    Kind kind = Kind::Flag;
    std::uint32_t maxLength = 0;  // text
    std::uint32_t minLength = 0;
    std::uint8_t browseKind = kBrowseNone;
    double upper = 1e307;  // float
    double lower = -1e307;
    std::uint8_t fractionDigits = 5;
    bool upperExclusive = false;  // float and int
    bool lowerExclusive = false;
    std::int64_t intUpper = INT64_MAX;  // int
    std::int64_t intLower = INT64_MIN;
    std::uint8_t combinations = 0;  // list
    std::uint8_t coded = 0;
    TpifEnumValues values;
};

// A small table from byte strings to values: open addressing with linear probing over a power
// of two of entries, each with its key's hash, so that a lookup costs one hash and usually one
// comparison. Every declaration line looks up two keys, so the hash is the short one of the
// name tables.
template <typename Value>
class TTextTable {
  public:
    Value* Find(std::string_view key) {
        if (entries.empty()) {
            return nullptr;
        }
        const std::size_t hash = HashBytes(key);
        const std::size_t mask = entries.size() - 1;
        for (std::size_t e = hash & mask; entries[e].used; e = (e + 1) & mask) {
            if (entries[e].hash == hash && entries[e].key == key) {
                return &entries[e].value;
            }
        }
        return nullptr;
    }

    // key must not be in the table yet.
    void Insert(std::string_view key, Value value) {
        if ((used + 1) * 2 > entries.size()) {
            Grow();
        }
        Place(HashBytes(key), std::string(key), std::move(value));
        ++used;
    }

    std::size_t Size() const { return used; }

    void Clear() {
        entries.clear();
        used = 0;
    }

  private:
    struct Entry {
        bool used = false;
        std::size_t hash = 0;
        std::string key;
        Value value{};
    };
    std::vector<Entry> entries;
    std::size_t used = 0;

    void Place(std::size_t hash, std::string key, Value value) {
        const std::size_t mask = entries.size() - 1;
        std::size_t e = hash & mask;
        while (entries[e].used) {
            e = (e + 1) & mask;
        }
        entries[e].used = true;
        entries[e].hash = hash;
        entries[e].key = std::move(key);
        entries[e].value = std::move(value);
    }

    void Grow() {
        std::vector<Entry> old(entries.empty() ? 64 : entries.size() * 2);
        old.swap(entries);
        for (Entry& entry : old) {
            if (entry.used) {
                Place(entry.hash, std::move(entry.key), std::move(entry.value));
            }
        }
    }
};

// Type description files repeat themselves: the same few declarations («int; 0 <= value <= 100»)
// stand on thousands of lines, and sections repeat the same parameter names. While one file is
// read, the reader keeps what it has read before:
// - the declarations that were read without any message, so that the same text is not parsed
//   again; only a clean reading is kept, so every message of a line is still made by that line;
// - the names of parameters, so that parameters of the same name share one text buffer instead
//   of a copy each;
// - the lists of named values, so that every list declared with the same names, numbers and
//   order, by whatever text («enum; Нет; Да», «enum masked; Нет = 0; Да»), is one shared list.
// Each stays small (kMostKept entries); a file with more different texts is read as before
// beyond that. They are emptied when the next file starts.
class TTypeFileMemory {
  public:
    static constexpr std::size_t kMostKept = 4096;

    const TDeclaredType* FindDeclaration(std::string_view text) {
        std::unique_ptr<TDeclaredType>* found = declarations.Find(text);
        return found != nullptr ? found->get() : nullptr;
    }

    void KeepDeclaration(std::string_view text, std::unique_ptr<TDeclaredType> declared) {
        if (declarations.Size() < kMostKept) {
            declarations.Insert(text, std::move(declared));
        }
    }

    // The name as a text, shared with every earlier name of the same bytes.
    TAnsiString Name(std::string_view bytes) {
        if (bytes.empty()) {
            return TAnsiString();
        }
        if (const TAnsiString* found = names.Find(bytes)) {
            return *found;
        }
        TAnsiString name =
            TAnsiString::InArena(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // A buffer shared this way is never changed in place: a change copies it first.
        if (names.Size() < kMostKept) {
            names.Insert(bytes, name);
        }
        return name;
    }

    // The list of the entries, shared with every earlier list of the same entries. The key
    // holds each name's whole buffer, bytes after a NUL included, as the writer looks at them.
    TpifEnumValues List(const std::vector<TpifEnumValue>& entries) {
        std::string& key = listKey;
        key.clear();
        for (const TpifEnumValue& entry : entries) {
            const SAnsiString* buffer = entry.name.Buffer();
            const std::uint32_t n = buffer != nullptr ? buffer->count : 0;
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            if (n > 0) {
                key.append(buffer->data, n);
            }
            key.append(reinterpret_cast<const char*>(&entry.number), sizeof entry.number);
        }
        if (const TpifEnumValues* found = lists.Find(key)) {
            return *found;
        }
        TpifEnumValues list(entries.data(), static_cast<std::uint32_t>(entries.size()));
        if (lists.Size() < kMostKept) {
            lists.Insert(key, list);
        }
        return list;
    }

    void Clear() {
        declarations.Clear();
        names.Clear();
        lists.Clear();
    }

  private:
    TTextTable<std::unique_ptr<TDeclaredType>> declarations;
    TTextTable<TAnsiString> names;
    TTextTable<TpifEnumValues> lists;
    std::string listKey;  // kept for its capacity
};

TTypeFileMemory& Memory() {
    static TTypeFileMemory memory;
    return memory;
}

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

bool ReadText(TDeclaredType& out, const TAnsiString& typeItem, const TAnsiString& limits,
              std::int32_t n) {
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
    out.kind = TDeclaredType::Kind::Text;
    out.maxLength = static_cast<std::uint32_t>(maximum);
    out.minLength = static_cast<std::uint32_t>(minimum);
    out.browseKind = browseKind;
    return true;
}

bool ReadFloat(TDeclaredType& out, const TAnsiString& limits, std::int32_t n) {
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
    out.kind = TDeclaredType::Kind::Float;
    out.upper = upper;
    out.lower = lower;
    out.fractionDigits = digits;
    out.upperExclusive = upperExclusive;
    out.lowerExclusive = lowerExclusive;
    return true;
}

bool ReadInt(TDeclaredType& out, const TAnsiString& limits, std::int32_t n) {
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
    out.kind = TDeclaredType::Kind::Int;
    out.intUpper = upper;
    out.intLower = lower;
    out.upperExclusive = upperExclusive;
    out.lowerExclusive = lowerExclusive;
    return true;
}

// clean becomes false when a number of the list was reported (the line still reads).
bool ReadList(TDeclaredType& out, const TAnsiString& typeItem, const TAnsiString& valueList,
              std::int32_t n, bool& clean) {
    const std::uint8_t combinations = Holds(typeItem, "masked") ? 1 : 0;
    const std::uint8_t coded = Holds(typeItem, "coded") ? 1 : 0;
    std::vector<TpifEnumValue> entries;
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
            } else {
                clean = false;
            }
        }
        entries.emplace_back(std::move(valueName), number);
        next = number + 1;
        if (!cut) {
            break;
        }
        text = rest;
    }
    out.values = Memory().List(entries);
    out.kind = TDeclaredType::Kind::List;
    out.combinations = combinations;
    out.coded = coded;
    return true;
}

std::uint8_t KindCode(TDeclaredType::Kind kind) {
    switch (kind) {
        case TDeclaredType::Kind::Text:
            return kKindText;
        case TDeclaredType::Kind::Float:
            return kKindFloat;
        case TDeclaredType::Kind::Int:
            return kKindInt;
        case TDeclaredType::Kind::Flag:
            return kKindBool;
        case TDeclaredType::Kind::List:
            break;
    }
    return kKindEnum;
}

// The listener, when one is installed, hears of the declaration before the group takes it, so
// that it still sees a parameter of another kind that holds the name.
void Declare(TGruppaParametrov* group, const TAnsiString& name, const TDeclaredType& type,
             std::string_view valueText, std::int32_t lineNumber) {
    if (readingDiagnostics != nullptr) {
        readingDiagnostics->Declaration(group, name, KindCode(type.kind), valueText, lineNumber);
    }
    switch (type.kind) {
        case TDeclaredType::Kind::Text:
            DeclareText(group, name, "", type.maxLength, type.minLength, type.browseKind);
            break;
        case TDeclaredType::Kind::Float:
            DeclareFloat(group, name, 0, type.upper, type.lower, type.fractionDigits,
                         type.upperExclusive, type.lowerExclusive);
            break;
        case TDeclaredType::Kind::Int:
            DeclareInt(group, name, 0, type.intUpper, type.intLower, type.upperExclusive,
                       type.lowerExclusive);
            break;
        case TDeclaredType::Kind::Flag:
            DeclareFlag(group, name, 0);
            break;
        case TDeclaredType::Kind::List:
            DeclareList(group, name, 0, type.combinations, type.coded, type.values);
            break;
    }
}

// Adds a new parameter to the group, or disposes of it when the group cannot take it. The
// parameter has just been made, so the array cannot hold it yet: it is appended in a new slot
// without the search for a duplicate that add makes, which would walk the whole group for every
// declaration. The slot is grown exactly as add grows it, and a failure disposes of the
// parameter as a failed add does.
bool AddParameter(TGruppaParametrov* group, TParametrIniFayla* parameter) {
    if (parameter == nullptr) {
        return false;
    }
    // Held here until the array has room for it, also when making that room throws.
    std::unique_ptr<TParametrIniFayla> owned(parameter);
    auto& parameters = group->parameters;
    const std::uint32_t slot = parameters.count;
    if (!parameters.SetCount(slot + 1)) {
        return false;
    }
    // A successful SetCount to at least one slot leaves storage behind data.
    parameters.data[slot] = owned.release();  // NOLINT(clang-analyzer-core.NullDereference)
    return true;
}

// A declaration of a parameter of class T: a parameter of that name and kind takes the new
// declaration (update), a new name gets a new parameter (make), and a name taken by another kind
// refuses it.
template <typename T, typename Update, typename Make>
bool DeclareOfKind(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t kind,
                   Update update, Make make) {
    TParametrIniFayla* existing = FindParameter(group, name);
    if (existing == nullptr) {
        return AddParameter(group, make());
    }
    if (existing->kind != kind) {
        return false;
    }
    update(*static_cast<T*>(existing));
    return true;
}

}  // namespace

bool OnTypesLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    ReadingState* state = CountLine(context);
    if (state == nullptr) {
        return false;
    }
    if (state->lineCounter == 1) {
        // A new file: what the reader kept from the previous one is of no use any more.
        Memory().Clear();
    }
    if (line.IsEmpty()) {
        return true;
    }
    if (line.Data()[0] == '[') {
        if (!OpenWrittenSection(state, line)) {
            return false;
        }
        // The groups of the type description exist before the settings file is read, which the
        // writer of the settings file needs to know.
        for (TGruppaParametrov* group = state->currentGroup;
             group != nullptr && group->declared == 0; group = group->parent) {
            group->declared = 1;
        }
        return true;
    }
    if (state->currentGroup != nullptr) {
        return ReadTypeDeclaration(state->currentGroup, std::move(line), state->lineCounter);
    }
    return true;
}

bool ReadTypeDeclaration(TGruppaParametrov* group, TAnsiString line, std::int32_t lineNumber) {
    const std::int32_t n = lineNumber;
    group->lineNumber = n;
    const char* bytes = line.Data();
    const std::uint32_t length = line.Length();
    const void* equals = length > 0 ? std::memchr(bytes, '=', length) : nullptr;
    const auto e = equals != nullptr
                       ? static_cast<std::int32_t>(static_cast<const char*>(equals) - bytes) + 1
                       : 0;
    if (e < 2 || e == static_cast<std::int32_t>(length)) {
        ReportNoValueAtLine(n);
        return false;
    }
    // A group without a name («[.]», «[A. .]») gets no section line when the settings file is
    // written, so a parameter declared in it would be lost by every save.
    if (group->name.IsEmpty()) {
        ReportExtraParameter(n);
        return false;
    }
    TTypeFileMemory& memory = Memory();
    const TAnsiString name = memory.Name(TrimBytes(bytes, static_cast<std::size_t>(e - 1)));
    const std::string_view valueText = TrimBytes(bytes + e, length - static_cast<std::uint32_t>(e));
    if (const TDeclaredType* known = memory.FindDeclaration(valueText)) {
        Declare(group, name, *known, valueText, n);
        group->lineNumber = 0;
        return true;
    }

    const TAnsiString valuePart(valueText.data(), static_cast<std::uint32_t>(valueText.size()));
    TAnsiString typeItem;
    TAnsiString remainder;
    SplitListItem(valuePart, ';', typeItem, remainder);
    typeItem = typeItem.LowerCase();
    // Limits compare in lower case and accept both separators; list values keep their bytes.
    TAnsiString limits = remainder.LowerCase();
    if (char* limitBytes = limits.CStr(); limitBytes != nullptr) {
        const NumberFormat& format = GetNumberFormat();
        ReplaceByte(limitBytes, format.decimalSeparator, format.otherSeparator, limits.Length());
    }

    auto declared = std::make_unique<TDeclaredType>();
    bool clean = true;
    bool read = false;
    if (typeItem.SubString(1, 10) == "ansistring") {
        read = ReadText(*declared, typeItem, limits, n);
    } else if (typeItem == "float") {
        read = ReadFloat(*declared, limits, n);
    } else if (typeItem == "int") {
        read = ReadInt(*declared, limits, n);
    } else if (typeItem == "bool") {
        if (!limits.IsEmpty()) {
            ReportExtraParameter(n);
            return false;
        }
        declared->kind = TDeclaredType::Kind::Flag;
        read = true;
    } else if (typeItem.SubString(1, 4) == "enum") {
        read = ReadList(*declared, typeItem, remainder, n, clean);
    } else {
        ReportAtLine("Неизвестный тип параметра '"_cp + typeItem + "'", n);
        return false;
    }
    if (!read) {
        return false;
    }
    Declare(group, name, *declared, valueText, n);
    if (clean) {
        memory.KeepDeclaration(valueText, std::move(declared));
    }
    group->lineNumber = 0;
    return true;
}

bool DeclareText(TGruppaParametrov* group, const TAnsiString& name, const TAnsiString& value,
                 std::uint32_t maximum, std::uint32_t minimum, std::uint8_t browseKind) {
    return DeclareOfKind<TpifAnsiString>(
        group, name, kKindText,
        [&](TpifAnsiString& existing) {
            existing.maxLength = maximum;
            existing.minLength = minimum;
            existing.SetValue(value);
            existing.SetBrowseKind(browseKind);
        },
        [&] {
            return new (std::nothrow) TpifAnsiString(name, value, maximum, minimum, browseKind);
        });
}

bool DeclareFloat(TGruppaParametrov* group, const TAnsiString& name, double initial, double upper,
                  double lower, std::uint8_t fractionDigits, bool upperExclusive,
                  bool lowerExclusive) {
    return DeclareOfKind<TpifFloat>(
        group, name, kKindFloat,
        [&](TpifFloat& existing) {
            existing.upper = upper;
            existing.lower = lower;
            existing.fractionDigits = fractionDigits;
            existing.upperExclusive = upperExclusive;
            existing.lowerExclusive = lowerExclusive;
            existing.SetValue(initial);
        },
        [&] {
            return new (std::nothrow) TpifFloat(name, initial, upper, lower, fractionDigits,
                                                upperExclusive, lowerExclusive);
        });
}

bool DeclareInt(TGruppaParametrov* group, const TAnsiString& name, std::int64_t initial,
                std::int64_t upper, std::int64_t lower, bool upperExclusive, bool lowerExclusive) {
    return DeclareOfKind<TpifInt>(
        group, name, kKindInt,
        [&](TpifInt& existing) {
            existing.upper = upper;
            existing.lower = lower;
            existing.upperExclusive = upperExclusive;
            existing.lowerExclusive = lowerExclusive;
            existing.SetValue(initial);
        },
        [&] {
            return new (std::nothrow)
                TpifInt(name, initial, upper, lower, upperExclusive, lowerExclusive);
        });
}

bool DeclareFlag(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t initial) {
    return DeclareOfKind<TpifBool>(
        group, name, kKindBool, [&](TpifBool& existing) { existing.value = initial; },
        [&] { return new (std::nothrow) TpifBool(name, initial); });
}

bool DeclareList(TGruppaParametrov* group, const TAnsiString& name, std::uint32_t initial,
                 std::uint8_t combinations, std::uint8_t coded, const TpifEnumValueList& values) {
    return DeclareList(group, name, initial, combinations, coded, TpifEnumValues(values));
}

bool DeclareList(TGruppaParametrov* group, const TAnsiString& name, std::uint32_t initial,
                 std::uint8_t combinations, std::uint8_t coded, const TpifEnumValues& values) {
    return DeclareOfKind<TpifEnum>(
        group, name, kKindEnum,
        [&](TpifEnum& existing) {
            existing.value = initial;
            existing.combinations = combinations;
            existing.coded = coded;
            existing.values = values;
        },
        [&] { return new (std::nothrow) TpifEnum(name, initial, combinations, coded, values); });
}
