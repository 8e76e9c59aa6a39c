#include "platform/Locale.h"

#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Codepage.h"

namespace platform {
namespace {

// The POSIX locale name of a category: the first of the given variables that is set and not
// empty. Only the name is used; glibc need not have the locale installed, because ICU carries
// its own data.
std::string PosixLocaleName(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// Turns a POSIX name such as "ru_RU.UTF-8@euro" into an ICU locale. The code set and the
// modifier say nothing about numbers or collation, so they are dropped. "C" and "POSIX" mean no
// particular language, which is ICU's root locale.
icu::Locale IcuLocaleFromPosix(const std::string& posixName) {
    const std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return icu::Locale::getRoot();
    }
    return icu::Locale(name.c_str());
}

icu::UnicodeString DecodeCp1251(const char* text) {
    icu::UnicodeString out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        char16_t unit = b < 0x80 ? static_cast<char16_t>(b) : kCp1251High[b - 0x80];
        if (unit == 0) {
            unit = 0xFFFD;
        }
        out.append(unit);
    }
    return out;
}

// Byte b of Windows-1251 lower-cased: Latin A..Z, the Cyrillic capitals А..Я and the capitals
// that the code page keeps outside that block. Every other byte maps to itself.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    for (int b = 'A'; b <= 'Z'; ++b) {
        table[b] = static_cast<unsigned char>(b - 'A' + 'a');
    }
    for (int b = 0xC0; b <= 0xDF; ++b) {
        table[b] = static_cast<unsigned char>(b + 0x20);
    }
    constexpr unsigned char kPairs[][2] = {
        {0x80, 0x90},  // Ђ ђ
        {0x81, 0x83},  // Ѓ ѓ
        {0x8A, 0x9A},  // Љ љ
        {0x8C, 0x9C},  // Њ њ
        {0x8D, 0x9D},  // Ќ ќ
        {0x8E, 0x9E},  // Ћ ћ
        {0x8F, 0x9F},  // Џ џ
        {0xA1, 0xA2},  // Ў ў
        {0xA3, 0xBC},  // Ј ј
        {0xA5, 0xB4},  // Ґ ґ
        {0xA8, 0xB8},  // Ё ё
        {0xAA, 0xBA},  // Є є
        {0xAF, 0xBF},  // Ї ї
        {0xB2, 0xB3},  // І і
        {0xBD, 0xBE},  // Ѕ ѕ
    };
    for (const auto& pair : kPairs) {
        table[pair[0]] = pair[1];
    }
    return table;
}

constexpr std::array<unsigned char, 256> kLowerTable = MakeLowerTable();

}  // namespace

char UserDecimalSeparator() {
    // Building the symbols is costly and callers ask for every number, so the answer is kept
    // until the locale name changes.
    static std::string cachedName;
    static char cachedSeparator = 0;
    const std::string name = PosixLocaleName("LC_NUMERIC");
    if (cachedSeparator != 0 && name == cachedName) {
        return cachedSeparator;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(IcuLocaleFromPosix(name), status);
    if (U_FAILURE(status)) {
        return 0;
    }
    const icu::UnicodeString separator =
        symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (separator.isEmpty()) {
        return 0;
    }
    // A separator that the code page cannot hold (the Arabic one, for instance) could never be
    // typed into a 1251 text, so the program falls back to the point.
    const int byte = Cp1251FromCodePoint(static_cast<char32_t>(separator.char32At(0)));
    cachedName = name;
    cachedSeparator = byte > 0 ? static_cast<char>(byte) : '.';
    return cachedSeparator;
}

namespace {

// The collator of the user's locale with case ignored, or null when ICU cannot make one. One
// collator serves the whole process; it is rebuilt only when the locale name changes.
icu::Collator* UserCollator() {
    static std::string cachedName;
    static std::unique_ptr<icu::Collator> collator;
    const std::string name = PosixLocaleName("LC_COLLATE");
    if (collator == nullptr || name != cachedName) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(
            icu::Collator::createInstance(IcuLocaleFromPosix(name), status));
        if (U_FAILURE(status) || created == nullptr) {
            return nullptr;
        }
        // Secondary strength tells letters and accents apart but not upper from lower case.
        created->setStrength(icu::Collator::SECONDARY);
        collator = std::move(created);
        cachedName = name;
    }
    return collator.get();
}

}  // namespace

int CompareNoCase1251(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return -2;
    }
    icu::Collator* collator = UserCollator();
    if (collator == nullptr) {
        return -2;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(DecodeCp1251(a), DecodeCp1251(b), status);
    if (U_FAILURE(status)) {
        return -2;
    }
    return result == UCOL_LESS ? -1 : result == UCOL_EQUAL ? 0 : 1;
}

bool CollationKeyNoCase1251(const char* text, std::string& key) {
    key.clear();
    icu::Collator* collator = UserCollator();
    if (text == nullptr || collator == nullptr) {
        return false;
    }
    const icu::UnicodeString decoded = DecodeCp1251(text);
    // The key ends with a zero byte, which is not kept: keys then compare as byte strings.
    key.resize(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int32_t needed = collator->getSortKey(decoded, reinterpret_cast<uint8_t*>(key.data()),
                                                    static_cast<int32_t>(key.size()));
        if (needed <= 0) {
            key.clear();
            return false;
        }
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed) - 1);
            return true;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
    key.clear();
    return false;
}

void SearchFoldTable1251(unsigned char table[256]) {
    table[0] = 0;
    for (int b = 1; b < 256; ++b) {
        table[b] = b < 0x20 ? 0 : kLowerTable[b];
    }
    icu::Collator* collator = UserCollator();
    if (collator == nullptr) {
        return;
    }
    // Each byte goes to the first byte of its class of equal sort keys.
    std::string keys[256];
    for (int b = 1; b < 256; ++b) {
        const char text[2] = {static_cast<char>(b), 0};
        if (!CollationKeyNoCase1251(text, keys[b])) {
            return;
        }
    }
    for (int b = 1; b < 256; ++b) {
        // A key of nothing but the level separators belongs to a byte that the collator ignores.
        bool ignored = true;
        for (const char c : keys[b]) {
            ignored = ignored && static_cast<unsigned char>(c) <= 1;
        }
        table[b] = ignored ? 0 : static_cast<unsigned char>(b);
        for (int first = 1; first < b && !ignored; ++first) {
            if (keys[first] == keys[b]) {
                table[b] = table[first];
                break;
            }
        }
    }
}

void LowerCase1251(char* buf, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        buf[i] = static_cast<char>(kLowerTable[static_cast<unsigned char>(buf[i])]);
    }
}

unsigned char LowerByte1251(unsigned char b) {
    return kLowerTable[b];
}

}  // namespace platform
