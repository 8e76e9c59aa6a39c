#include "model/TpifEnum.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "model/Ogranicheniya.h"

namespace {

// -2^63 and 2^63 as doubles: a number in [kLowest, kBeyond) truncates to a signed 64-bit value.
constexpr double kLowest = -9223372036854775808.0;
constexpr double kBeyond = 9223372036854775808.0;

// The number truncated toward zero to 64 bits, of which the list keeps the low 32; a number
// beyond the 64-bit range gives 0, as the processor's conversion (0x8000000000000000) would.
std::uint32_t LowBitsOf(double x) {
    if (!(x >= kLowest && x < kBeyond)) {
        return 0;
    }
    const auto truncated = static_cast<std::int64_t>(x);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated));
}

}  // namespace

TpifEnumValue* CreateEnumValue() {
    return new TpifEnumValue();
}

bool DestroyEnumValue(TpifEnumValue* value) {
    if (value == nullptr) {
        return false;
    }
    delete value;
    return true;
}

// A list's block: this header, the slots that `data` walks, then the entries they point to, in
// slot order. The slots never move to other entries, so the entries are destroyed in place.
struct TpifEnumValues::Header {
    std::uint32_t users;
    std::uint32_t count;
};

namespace {

std::size_t ListBlockBytes(std::uint32_t n) {
    return sizeof(std::uint64_t) + n * (sizeof(TpifEnumValue*) + sizeof(TpifEnumValue));
}

}  // namespace

TpifEnumValues::TpifEnumValues(const TpifEnumValueList& list) {
    Adopt(list.data, nullptr, list.count);
}

TpifEnumValues::TpifEnumValues(const TpifEnumValue* entries, std::uint32_t n) {
    Adopt(nullptr, entries, n);
}

TpifEnumValues::TpifEnumValues(const TpifEnumValues& other) noexcept
    : data(other.data), count(other.count) {
    if (data != nullptr) {
        ++HeaderOf()->users;
    }
}

TpifEnumValues::TpifEnumValues(TpifEnumValues&& other) noexcept
    : data(other.data), count(other.count) {
    other.data = nullptr;
    other.count = 0;
}

TpifEnumValues& TpifEnumValues::operator=(const TpifEnumValues& other) noexcept {
    // Released first, a handle given itself would lose its list.
    if (this == &other) {
        return *this;
    }
    Release();
    data = other.data;
    count = other.count;
    if (data != nullptr) {
        ++HeaderOf()->users;
    }
    return *this;
}

TpifEnumValues& TpifEnumValues::operator=(TpifEnumValues&& other) noexcept {
    if (this != &other) {
        Release();
        data = other.data;
        count = other.count;
        other.data = nullptr;
        other.count = 0;
    }
    return *this;
}

TpifEnumValues::~TpifEnumValues() {
    Release();
}

TpifEnumValues::Header* TpifEnumValues::HeaderOf() const {
    static_assert(sizeof(Header) == sizeof(std::uint64_t));
    return reinterpret_cast<Header*>(const_cast<char*>(reinterpret_cast<const char*>(data)) -
                                     sizeof(Header));
}

std::uint32_t TpifEnumValues::Users() const {
    return data != nullptr ? HeaderOf()->users : 0;
}

void TpifEnumValues::Adopt(const TpifEnumValue* const* entries, const TpifEnumValue* plain,
                           std::uint32_t n) {
    if (n == 0) {
        return;
    }
    void* block = AllocateTreeBlock(ListBlockBytes(n));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    ::new (block) Header{1, n};
    auto** slots =
        reinterpret_cast<const TpifEnumValue**>(static_cast<char*>(block) + sizeof(Header));
    auto* own = reinterpret_cast<TpifEnumValue*>(slots + n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const TpifEnumValue* from = entries != nullptr ? entries[i] : plain + i;
        TpifEnumValue* entry = from != nullptr ? ::new (own + i)
                                                     TpifEnumValue(from->name, from->number)
                                               : ::new (own + i) TpifEnumValue();
        entry->name.MoveToArena();
        slots[i] = entry;
    }
    data = slots;
    count = n;
}

void TpifEnumValues::Release() noexcept {
    if (data == nullptr) {
        return;
    }
    Header* header = HeaderOf();
    if (--header->users == 0) {
        const std::uint32_t n = header->count;
        auto* own = const_cast<TpifEnumValue*>(reinterpret_cast<const TpifEnumValue*>(data + n));
        for (std::uint32_t i = 0; i < n; ++i) {
            own[i].~TpifEnumValue();
        }
        FreeTreeBlock(header, ListBlockBytes(n));
    }
    data = nullptr;
    count = 0;
}

TpifEnumValue* TpifEnumValues::Edit(std::uint32_t i) {
    if (Users() > 1) {
        TpifEnumValues own;
        own.Adopt(data, nullptr, count);
        *this = std::move(own);
    }
    // The entries of a list that this handle alone sees were made writable; only sharing made
    // them read-only.
    return const_cast<TpifEnumValue*>(data[i]);
}

TpifEnum::TpifEnum(TAnsiString parameterName, std::uint32_t initial, std::uint8_t masked,
                   std::uint8_t isCoded, const TpifEnumValueList& list)
    : TParametrIniFayla(std::move(parameterName), kKindEnum),
      combinations(masked),
      coded(isCoded),
      value(initial),
      values(list) {}

TpifEnum::TpifEnum(TAnsiString parameterName, std::uint32_t initial, std::uint8_t masked,
                   std::uint8_t isCoded, TpifEnumValues list)
    : TParametrIniFayla(std::move(parameterName), kKindEnum),
      combinations(masked),
      coded(isCoded),
      value(initial),
      values(std::move(list)) {}

TpifEnum::~TpifEnum() = default;

bool TpifEnum::Takes(const TpifEnumValue& element) const {
    // A masked list takes every element whose bits are all set, so an element numbered 0 is
    // always taken; a plain list takes the elements equal to the value.
    return combinations != 0 ? (element.number & value) == element.number : element.number == value;
}

TAnsiString TpifEnum::NamesText(bool escaped) const {
    TAnsiString result;
    for (std::uint32_t i = 0; i < values.Count(); ++i) {
        const TpifEnumValue* element = values.data[i];
        if (element == nullptr || !Takes(*element)) {
            continue;
        }
        if (!result.IsEmpty()) {
            result = result + " | ";
        }
        TAnsiString name = element->name;
        if (escaped && name.Pos("|") > 0) {
            // The blanks around the joining "|" keep a doubled one at either end of a name from
            // running into it.
            std::string doubled;
            for (std::uint32_t k = 0; k < name.Length(); ++k) {
                doubled += name.Data()[k];
                if (name.Data()[k] == '|') {
                    doubled += '|';
                }
            }
            name = TAnsiString(doubled.data(), static_cast<std::uint32_t>(doubled.size()));
        }
        result = result + name;
    }
    return result;
}

TAnsiString TpifEnum::ToText() const {
    if (coded != 0 && savingFlag) {
        return IntToText(static_cast<std::int32_t>(value));
    }
    TAnsiString names = NamesText(false);
    if (!savingFlag) {
        return names;
    }
    std::uint32_t back = 0;
    TAnsiString badItem;
    if (ParseText(names, back, badItem) && back == value) {
        return names;
    }
    names = NamesText(true);
    if (ParseText(names, back, badItem) && back == value) {
        return names;
    }
    // The number always reads back as itself, as a coded list's does.
    return IntToText(static_cast<std::int32_t>(value));
}

std::uint32_t TpifEnum::TextInto(char* out, std::uint32_t room) const {
    // Only the file's form is made here; the display form, and every text that might not read
    // back as the value, are left to ToText.
    if (!savingFlag) {
        return kTextNotWritten;
    }
    if (coded != 0) {
        const auto number = static_cast<std::int32_t>(value);
        if (room < kInt64TextRoom || number <= -(1 << 30) || number >= (1 << 30)) {
            return kTextNotWritten;
        }
        return Int64TextInto(number, out);
    }
    // The names that NamesText(false) joins, where ParseText reads them back as they stand: each
    // one without "|" (nothing to double), without blanks at its ends (nothing trimmed away) and
    // without a NUL, and the numbers of the first elements of those names make up the value.
    // A text that reads as a number is left to ToText as well.
    std::uint32_t length = 0;
    std::uint32_t combined = 0;
    bool any = false;
    for (std::uint32_t i = 0; i < values.Count(); ++i) {
        const TpifEnumValue* element = values.data[i];
        if (element == nullptr || !Takes(*element)) {
            continue;
        }
        const char* name = element->name.Data();
        const std::uint32_t n = element->name.Length();
        if (n == 0 || element->name.Buffer()->count != n + 1 ||
            static_cast<unsigned char>(name[0]) <= 0x20 ||
            static_cast<unsigned char>(name[n - 1]) <= 0x20 ||
            std::memchr(name, '|', n) != nullptr) {
            return kTextNotWritten;
        }
        const std::uint32_t separator = any ? 3 : 0;
        if (static_cast<std::uint64_t>(length) + separator + n > room) {
            return kTextNotWritten;
        }
        std::memcpy(out + length, " | ", separator);
        std::memcpy(out + length + separator, name, n);
        length += separator + n;
        any = true;
        for (std::uint32_t k = 0; k < values.Count(); ++k) {
            if (values.data[k] != nullptr && values.data[k]->name == element->name) {
                combined |= values.data[k]->number;
                break;
            }
        }
    }
    if (!any || combined != value || IsNumberText(out, length)) {
        return kTextNotWritten;
    }
    return length;
}

bool TpifEnum::ParseText(TAnsiString text, std::uint32_t& result, TAnsiString& badItem) const {
    // A number is taken as it is, whether an element carries it or not; a text that is not a
    // number is read as names.
    double x = 0;
    if (TextToNumber(x, text.Data(), false) == kNumberOk) {
        result = LowBitsOf(x);
        return true;
    }
    std::uint32_t combined = 0;
    TAnsiString rest = std::move(text);
    while (!rest.IsEmpty()) {
        TAnsiString item;
        SplitListItem(rest, '|', item, rest);
        if (item.IsEmpty()) {
            continue;
        }
        const TpifEnumValue* found = nullptr;
        for (std::uint32_t i = 0; i < values.Count() && found == nullptr; ++i) {
            if (values.data[i] != nullptr && values.data[i]->name == item) {
                found = values.data[i];
            }
        }
        if (found == nullptr) {
            badItem = item;
            return false;
        }
        combined |= found->number;
    }
    result = combined;
    return true;
}

bool TpifEnum::FromText(TAnsiString text, std::int32_t lineNumber) {
    std::uint32_t number = 0;
    TAnsiString badItem;
    if (!ParseText(std::move(text), number, badItem)) {
        ReportBadValue(badItem, lineNumber);
        return false;
    }
    value = number;
    return true;
}
