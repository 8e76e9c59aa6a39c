/*
 * Checks the decimal separator and the collation while the locale variables change within one
 * process, and the 1251 lower-case mapping, which is compared with fixed strings and then with ICU
 * for all 256 byte values. The fixture saves the variables before a test and puts them back after
 * it, so a table of cases can set them afresh for each row. Tests without the fixture rely on the
 * environment the program was started in, which has to give the C locale.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/Codepage.h"

namespace {

// Sets the locale variables for one test and puts the previous values back afterwards. A null
// value unsets the variable.
class LocaleEnvironment : public ::testing::Test {
  protected:
    // TearDown restores just these names, so a test that sets another variable has to add it here.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_COLLATE", "LANG"};

    void SetUp() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            const char* value = std::getenv(kVariables[i]);
            // A later setenv may invalidate the pointer from getenv, so the text is copied.
            // nullopt marks an unset variable and keeps it apart from one set to an empty text.
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            Set(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    static void Set(const char* variable, const char* value) {
        if (value == nullptr) {
            unsetenv(variable);
        } else {
            // The final 1 lets setenv replace an existing value; with 0 the value of an earlier
            // case would stay.
            setenv(variable, value, 1);
        }
    }

  private:
    std::optional<std::string> saved_[std::size(kVariables)];
};

TEST(Locale, PinnedCLocaleUsesThePoint) {
    EXPECT_EQ(platform::UserDecimalSeparator(), '.');
}

struct SeparatorCase {
    const char* name;
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    char expected;
};

TEST_F(LocaleEnvironment, SeparatorFollowsTheFirstSetVariable) {
    const SeparatorCase cases[] = {
        {"LC_ALL wins over LC_NUMERIC and LANG", "C", "ru_RU.UTF-8", "ru_RU.UTF-8", '.'},
        {"LC_NUMERIC is used when LC_ALL is unset", nullptr, "ru_RU.UTF-8", "C", ','},
        {"an empty LC_ALL counts as unset", "", "de_DE.UTF-8", "C", ','},
        {"LANG is the last resort", nullptr, nullptr, "ru_RU.UTF-8", ','},
        {"the code set and modifier are ignored", "ru_RU.KOI8-R@euro", nullptr, nullptr, ','},
        {"POSIX means the point", "POSIX", "ru_RU.UTF-8", nullptr, '.'},
        {"no locale at all means the point", nullptr, nullptr, nullptr, '.'},
        {"an English locale uses the point", "en_US.UTF-8", nullptr, nullptr, '.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set("LC_ALL", c.lcAll);
        Set("LC_NUMERIC", c.lcNumeric);
        Set("LANG", c.lang);
        // The cases share one process, so the separator has to follow the environment at each
        // call: the first case expects '.', the second ','.
        EXPECT_EQ(platform::UserDecimalSeparator(), c.expected);
    }
}

// ICU's Russian collation puts Cyrillic before Latin while the root collation puts Latin first,
// so comparing "я" with "a" shows which locale the collator was built for.
struct CollationCase {
    const char* name;
    const char* lcAll;
    const char* lcCollate;
    const char* lcNumeric;
    const char* lang;
    int expected;
};

TEST_F(LocaleEnvironment, CollationFollowsTheFirstSetVariable) {
    const CollationCase cases[] = {
        {"the root order puts Latin first", "C", nullptr, nullptr, nullptr, 1},
        {"LC_ALL wins over LC_COLLATE", "C", "ru_RU.UTF-8", nullptr, "ru_RU.UTF-8", 1},
        {"LC_COLLATE is used when LC_ALL is unset", nullptr, "ru_RU.UTF-8", nullptr, "C", -1},
        {"LANG is the last resort", nullptr, nullptr, nullptr, "ru_RU.UTF-8", -1},
        {"LC_NUMERIC does not choose the collation", nullptr, nullptr, "ru_RU.UTF-8", "C", 1},
        {"the collator is rebuilt when the locale changes back", "C", nullptr, nullptr, nullptr, 1},
    };
    // The order of the cases matters: the result goes from 1 to -1 at the third and back to 1 at
    // the fifth, so a collator kept from the first call would fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set("LC_ALL", c.lcAll);
        Set("LC_COLLATE", c.lcCollate);
        Set("LC_NUMERIC", c.lcNumeric);
        Set("LANG", c.lang);
        EXPECT_EQ(platform::CompareNoCase1251("я"_cp, "a"), c.expected);
    }
}

TEST(Locale, RootCollationIgnoresCaseOfCyrillicAndLatin) {
    EXPECT_EQ(platform::CompareNoCase1251("абв"_cp, "АБВ"_cp), 0);
    EXPECT_EQ(platform::CompareNoCase1251("Ёлка"_cp, "ёЛКА"_cp), 0);
    EXPECT_EQ(platform::CompareNoCase1251("abc", "ABC"), 0);
    EXPECT_EQ(platform::CompareNoCase1251("а"_cp, "Б"_cp), -1);
    EXPECT_EQ(platform::CompareNoCase1251("", "a"), -1);
    // A null text gives -2, outside the -1, 0 and 1 of a real comparison, so it cannot be mistaken
    // for "less".
    EXPECT_EQ(platform::CompareNoCase1251(nullptr, "a"), -2);
}

TEST(LowerCase1251, MapsRussianAndLatinCapitals) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"a Russian word with Ё", "ЁЛКА"_cp, "ёлка"_cp},
        {"Latin, a space and a Serbian capital", "ABC Ђ"_cp, std::string("abc \x90")},
        {"small letters, digits and signs stay", "ёж-1_z№"_cp, "ёж-1_z№"_cp},
        {"bytes after a NUL are mapped too", std::string("A") + '\0' + "Я"_cp,
         std::string("a") + '\0' + "я"_cp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.input;
        // The mapping works in place and goes by the given size, so a NUL inside the text does not
        // end it.
        platform::LowerCase1251(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, c.expected);
    }
}

// Every byte is checked against Unicode's own lower-case mapping of its character: where the
// small letter exists in the code page the byte becomes it, otherwise the byte stays.
TEST(LowerCase1251, AgreesWithUnicodeForEveryByte) {
    int changed = 0;
    // b is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = platform::Cp1251ToUtf8(one);
        std::size_t i = 0;
        const char32_t cp = platform::DecodeUtf8(utf8, i);
        const int lower = platform::Cp1251FromCodePoint(static_cast<char32_t>(u_tolower(cp)));
        // A negative value means that the code page lacks the small letter. For b = 0x41, 'A',
        // lower is 0x61 and the byte is expected to change.
        const int expected = lower < 0 ? b : lower;
        SCOPED_TRACE(b);
        EXPECT_EQ(platform::LowerByte1251(static_cast<unsigned char>(b)), expected);
        std::string buffer = one;
        platform::LowerCase1251(buffer.data(), 1);
        EXPECT_EQ(static_cast<unsigned char>(buffer[0]), expected);
        changed += expected != b;
    }
    // 26 Latin, 32 Cyrillic and 15 further capitals of the code page.
    EXPECT_EQ(changed, 73);
}

}  // namespace
