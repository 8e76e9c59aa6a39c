/*
 * Checks that CompareNoCase follows the Russian alphabet and ignores case: "а" sorts before "Б",
 * although their 1251 bytes 0xE0 and 0xC1 would order them the other way.
 */
#include <gtest/gtest.h>

#include "foundation/Tansistring.h"
#include "platform/Codepage.h"

namespace {

TEST(TAnsiStringRussian, CompareNoCaseUsesTheUserCollation) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"абв"_cp, "АБВ"_cp, 0}, {"а"_cp, "Б"_cp, -1}, {"Б"_cp, "а"_cp, 1}, {"b", "A", 1},
        {"", "а"_cp, -1},        {"a", "", 1},         {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TAnsiString::CompareNoCase(c.a, c.b), c.expected);
    }
}

}  // namespace
