/*
 * Checks the decimal separator and the case-blind comparison of 1251 texts under a Russian locale
 * that comes from the environment the program is started with. No test sets a variable itself;
 * under the C locale the comma and the Cyrillic-before-Latin case would fail.
 */
#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "platform/Locale.h"

// This program runs with LC_ALL=ru_RU.UTF-8, which ICU knows even where glibc has no such locale.
namespace {

TEST(RussianLocale, DecimalSeparatorIsTheComma) {
    EXPECT_EQ(platform::UserDecimalSeparator(), ',');
}

TEST(RussianLocale, CompareIgnoresCaseAndFollowsTheAlphabet) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"small and capital letters are equal", "абв"_cp, "АБВ"_cp, 0},
        {"Ё equals ё", "ЁЛКА"_cp, "ёлка"_cp, 0},
        {"а comes before Б whatever the case", "а"_cp, "Б"_cp, -1},
        {"Б comes after а whatever the case", "Б"_cp, "а"_cp, 1},
        {"е and ё are different letters", "ель"_cp, "ёль"_cp, -1},
        {"a shorter prefix comes first", "Группа"_cp, "группа1"_cp, -1},
        {"Cyrillic comes before Latin", "я"_cp, "a", -1},
        {"the empty text comes first", "", "а"_cp, -1},
        {"two empty texts are equal", "", "", 0},
        {"Latin case is ignored too", "Key", "KEY", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact value is expected, not just its sign. Byte order would not do: а is 0xE0 and Б
        // is 0xC1 in 1251, yet а must come first.
        EXPECT_EQ(platform::CompareNoCase1251(c.a, c.b), c.expected);
    }
}

}  // namespace
