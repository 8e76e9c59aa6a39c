// Tests of the list-item splitter, the doubled-delimiter collapse, the operator finder and the
// constraint parser with its messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/Ogranicheniya.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

// Checks, from the bottom up, the text functions that take lists and constraints apart. Splitting
// cuts at a single delimiter and treats a doubled one as a literal byte, which collapsing then
// reduces to one. Finding an operator yields a position and a length, and the constraint parser
// turns a text such as 1 <= value <= 100 into a name, two bounds and their flags. The tests are
// mostly tables of rows, and output arguments are filled with wrong values first, so a function
// that leaves one unset fails.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

TEST(SplitListItem, CutsAtTheFirstDelimiterThatIsNotDoubled) {
    struct Row {
        const char* sentence;
        const char* text;
        char delimiter;
        const char* item;
        const char* rest;
        bool found;
    };
    // Bytes are paired from the left: in a;;;b the first two delimiters form a pair and the third
    // cuts, giving the item a; and the rest b. A cut trims both sides, while a text without a cut
    // keeps its blanks and only has its pairs collapsed. The rest keeps its pairs, since
    // collapsing them early would make b;;c split in two on the next call.
    const Row rows[] = {
        {"the item and the rest are trimmed", "a ; b ; c", ';', "a", "b ; c", true},
        {"the last item is cut without a delimiter", "c", ';', "c", "", false},
        {"a pair stands for the delimiter inside an item", "a;;b;c", ';', "a;b", "c", true},
        {"a text with only a pair is not cut", "a;;b", ';', "a;b", "", false},
        {"in a run of three the third byte cuts", "a;;;b", ';', "a;", "b", true},
        {"the rest keeps its pairs", "a;b;;c", ';', "a", "b;;c", true},
        {"a delimiter as the last byte cuts", "a;", ';', "a", "", true},
        {"a delimiter as the first byte gives an empty item", "; b", ';', "", "b", true},
        {"the empty text gives nothing", "", ';', "", "", false},
        {"an uncut text keeps its blanks", " a ", ';', " a ", "", false},
        {"an uncut text collapses its pairs but keeps its blanks", " a || b ", '|', " a | b ", "",
         false},
        {"other delimiters work the same", "Read | Write", '|', "Read", "Write", true},
        {"a doubled equals sign belongs to the name", "A==B = 7", '=', "A=B", "7", true},
        {"a trailing pair does not cut", "x..", '.', "x.", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // Both outputs must be overwritten even for the empty text, where neither may keep this
        // value.
        TAnsiString item = "stale";
        TAnsiString rest = "stale";
        EXPECT_EQ(SplitListItem(row.text, row.delimiter, item, rest), row.found);
        EXPECT_EQ(Bytes(item), row.item);
        EXPECT_EQ(Bytes(rest), row.rest);
    }
}

TEST(SplitListItem, SplittingTheRestInTurnWalksTheWholeList) {
    TAnsiString rest = "a ; b;;c ; ;d";
    std::vector<std::string> items;
    bool found = true;
    // The last item arrives together with a false result, so it is stored before the loop
    // condition is tested; stopping at once on false would lose d.
    while (found) {
        TAnsiString item;
        // rest is both the text to split and the output, so the call has to cope with its input
        // being replaced. The rests are b;;c ; ;d, then ;d, then d, then the empty text. The blank
        // between the two delimiters before d matters: without it they would be a pair and the
        // empty item would vanish.
        found = SplitListItem(rest, ';', item, rest);
        items.push_back(Bytes(item));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b;c", "", "d"}));
    EXPECT_TRUE(rest.IsEmpty());
}

TEST(CollapseDoubled, TurnsEveryPairIntoOneDelimiter) {
    // Pairs are taken from the left without overlap: three delimiters become two, one from the
    // pair and one left over, and four also become two. A single delimiter stays, as does a
    // neighbouring byte of another kind.
    const struct {
        const char* text;
        const char* collapsed;
    } rows[] = {
        {"a;;b;;c", "a;b;c"}, {";;;", ";;"},     {";;;;", ";;"}, {"a;b", "a;b"}, {"", ""},
        {";", ";"},           {"a|;;b", "a|;b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        TAnsiString text = row.text;
        CollapseDoubled(text, ';');
        EXPECT_EQ(Bytes(text), row.collapsed);
    }
}

TEST(CollapseDoubled, LeavesOtherHoldersOfTheBufferAlone) {
    const TAnsiString original = "a;;b";
    // The collapse changes its argument in place, so a buffer that copy shares with original must
    // be separated before the first write.
    TAnsiString copy = original;
    CollapseDoubled(copy, ';');
    EXPECT_EQ(Bytes(copy), "a;b");
    EXPECT_EQ(Bytes(original), "a;;b");
}

TEST(FindOperator, FindsTheLeftmostOperator) {
    // Positions count from 1, so x>=5 gives position 2 and length 2. Only <= and >= count as two
    // bytes: in x=<5 the operator is the = alone. When nothing is found both outputs become 0, not
    // the -1 they held.
    const struct {
        const char* text;
        std::int32_t position;
        std::int32_t length;
        bool found;
    } rows[] = {
        {"x>=5", 2, 2, true},       {"x=<5", 2, 1, true},  {"1 <= x", 3, 2, true},
        {"1 < x <= 2", 3, 1, true}, {"a = b", 3, 1, true}, {"x > 5", 3, 1, true},
        {"<", 1, 1, true},          {"x", 0, 0, false},    {"", 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::int32_t position = -1;
        std::int32_t length = -1;
        EXPECT_EQ(FindOperator(row.text, position, length), row.found);
        EXPECT_EQ(position, row.position);
        EXPECT_EQ(length, row.length);
    }
}

// Records every message and restores the previous presenter afterwards.
class ParseConstraintTest : public ::testing::Test {
  protected:
    testing_shared::ReportRecorder recorder;
};

TEST_F(ParseConstraintTest, ReadsBothShapes) {
    struct Row {
        const char* sentence;
        const char* expectedName;
        const char* text;
        const char* name;
        double lower;
        double upper;
        bool lowerExclusive;
        bool upperExclusive;
        bool equality;
    };
    // With one operator the name stands before it and only the upper bound is read, so the lower
    // stays at -1e307. With two, the name stands between them: 1 < n = 2 gives an exclusive lower
    // bound 1, an inclusive upper bound 2 and the equality flag.
    const Row rows[] = {
        {"two inclusive bounds", "", "1 <= value <= 100", "value", 1, 100, false, false, false},
        {"two exclusive bounds", "", "0 < value < 1", "value", 0, 1, true, true, false},
        {"an equality gives an inclusive upper bound", "", "value = 3", "value", -1e307, 3, false,
         false, true},
        {"an upper bound alone", "length", "length<15", "length", -1e307, 15, false, true, false},
        {"blanks are optional and bounds may be fractions", "", " -2.5<=x<=1e300 ", "x", -2.5,
         1e300, false, false, false},
        {"an empty lower bound reads as 0", "", "<= value <= 5", "value", 0, 5, false, false,
         false},
        {"an equality after a lower bound", "", "1 < n = 2", "n", 1, 2, true, false, true},
        {"no operator and no expected name gives the defaults", "", "anything", "", -1e307, 1e307,
         false, false, false},
        {"the name is kept as written", "", "0 <= Value < 9", "Value", 0, 9, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TConstraint c;
        // The name goes in as the expected one, where empty accepts any name, and comes out as the
        // name that was read.
        c.name = row.expectedName;
        // Each flag starts as the opposite of its expected value, so the parser has to set all
        // three, the false ones too.
        c.equality = !row.equality;
        c.lowerExclusive = !row.lowerExclusive;
        c.upperExclusive = !row.upperExclusive;
        c.lower = c.upper = 42;
        EXPECT_TRUE(ParseConstraint(c, row.text, 3));
        EXPECT_EQ(Bytes(c.name), row.name);
        EXPECT_EQ(c.lower, row.lower);
        EXPECT_EQ(c.upper, row.upper);
        EXPECT_EQ(c.lowerExclusive, row.lowerExclusive);
        EXPECT_EQ(c.upperExclusive, row.upperExclusive);
        EXPECT_EQ(c.equality, row.equality);
    }
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

TEST_F(ParseConstraintTest, RefusesWithMessagesInOrder) {
    struct Row {
        const char* sentence;
        const char* expectedName;
        const char* text;
        std::int32_t line;
        std::vector<const char*> messages;
    };
    const char* const notANumber = "Строка не содержит цифр между разделителями."_cp;
    // An = as the first operator is accepted only when no second one follows, so value = 3 parses
    // and 1 = value <= 2 does not. A bound that cannot be read gives two messages in a fixed
    // order: the number reader's own, then the parser's with the offending text and the line.
    const std::vector<Row> rows = {
        {"a lower bound alone is not written with >=",
         "",
         "value >= 1",
         4,
         {"Неправильный оператор '>=' в строке 4"_cp}},
        {"a greater-than after the name is refused",
         "",
         "5 > value",
         4,
         {"Неправильный оператор '>' в строке 4"_cp}},
        {"an equality before the name is refused",
         "",
         "1 = value <= 2",
         4,
         {"Неправильный оператор '=' в строке 4"_cp}},
        {"a bad second operator is named",
         "",
         "1 <= value > 2",
         0,
         {"Неправильный оператор '>' в строке 0"_cp}},
        {"a lower bound that is not a number follows the reader's message",
         "",
         "abc <= value <= 5",
         7,
         {notANumber, "Неправильное число 'abc' в строке 7"_cp}},
        {"a third operator stays in the upper bound text",
         "",
         "1 < value < 2 < 3",
         7,
         {notANumber, "Неправильное число '2 < 3' в строке 7"_cp}},
        {"an upper bound outside the reader's range is refused",
         "",
         "value <= 1e400",
         12,
         {"Порядок числа.\n Должен быть больше или равен -307 и меньше или равен 307."_cp,
          "Неправильное число '1e400' в строке 12"_cp}},
        {"another name than the expected one fails silently", "length", "size <= 5", 7, {}},
        {"a missing operator fails silently when a name is expected", "length", "255", 7, {}},
        {"the expected name is compared with its case", "length", "Length <= 5", 7, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TConstraint c;
        c.name = row.expectedName;
        // In the last three rows false is the only sign of failure, because a name that does not
        // match the expected one produces no message.
        EXPECT_FALSE(ParseConstraint(c, row.text, row.line));
        recorder.ExpectTexts(row.messages, "Ошибка"_cp);
    }
}

}  // namespace
