// Tests of the text, floating-point and integer parameters under the C locale ("." separator):
// length and range checks with their messages, the limit-check switch, reading values from text
// and writing them back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/TpifAnsiString.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

// The number reader shows this before the parameter's refusal, so the expected lists hold two
// messages in that order.
const char* const kNotANumber = "Строка не содержит цифр между разделителями."_cp;
// Shown when the exponent is outside the reader's range, as in "1e400", where 400 exceeds 307. The
// refusal that quotes the text follows it.
const char* const kBadOrder =
    "Порядок числа.\n Должен быть больше или равен -307 и меньше или равен 307."_cp;

// A null buffer is turned into an empty string, so an unset text and "" compare alike.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// Records every message, restores the previous presenter and both process-wide switches.
class NumberParameterTest : public ::testing::Test {
  protected:
    // This also runs after a failed ASSERT has left a test early, so a test that turned
    // limitChecks off can't pass that state on to the next one.
    void TearDown() override {
        limitChecks = true;
        savingFlag = false;
    }

    // The messages shown since the last call, compared byte for byte and in order; every one
    // must carry the caption "Ошибка".
    void ExpectShown(const std::vector<const char*>& expected) {
        recorder.ExpectTexts(expected, "Ошибка"_cp);
    }

    // As a member of the fixture it exists before the test body starts and until after TearDown,
    // so messages from constructors inside a test are recorded too.
    testing_shared::ReportRecorder recorder;
};

TEST_F(NumberParameterTest, TextLengthIsCheckedAgainstBothLimits) {
    struct Row {
        const char* sentence;
        std::uint32_t maximum;
        std::uint32_t minimum;
        std::string text;
        const char* message;  // null when the text is taken
    };
    // A maximum of 0 means no limit, which is why 5000 characters pass. With the crossed limits 2
    // and 5, "abc" breaks both, and only the maximum is reported.
    const Row rows[] = {
        {"a text of the maximum length is taken", 5, 0, "abcde", nullptr},
        {"a text above the maximum is refused", 5, 0, "abcdef",
         "Длина текстового параметра Path должна быть меньше или равна 5"_cp},
        {"without a maximum any length is taken", 0, 0, std::string(5000, 'x'), nullptr},
        {"an empty text below the minimum is refused", 0, 3, "",
         "Длина текстового параметра Path должна быть больше или равна 3"_cp},
        {"a text of the minimum length is taken", 0, 3, "abc", nullptr},
        {"crossed limits report the maximum first", 2, 5, "abc",
         "Длина текстового параметра Path должна быть меньше или равна 2"_cp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The limits are set after construction because the constructor checks its value as well:
        // "old" has three characters and would be refused in the row whose maximum is 2.
        TpifAnsiString p("Path", "old", 0, 0, kBrowseNone);
        p.maxLength = row.maximum;
        p.minLength = row.minimum;

        const bool taken = p.FromText(row.text.c_str(), 12);
        EXPECT_EQ(taken, row.message == nullptr);
        // A refused text must leave "old" in place, so the expected text depends on whether the
        // row names a message.
        EXPECT_EQ(Bytes(p.ToText()), taken ? row.text : "old");
        // The line number is not part of a length message.
        ExpectShown(row.message ? std::vector<const char*>{row.message}
                                : std::vector<const char*>{});
    }
}

TEST_F(NumberParameterTest, TextConstructorSetsTheValueThroughItsSetter) {
    TpifAnsiString taken("Folder", "/home", 10, 0, kBrowseOpenFolder);
    EXPECT_EQ(taken.kind, kKindText);
    EXPECT_EQ(Bytes(taken.value), "/home");
    EXPECT_EQ(taken.browseKind, kBrowseOpenFolder);
    ExpectShown({});

    // The ten characters of "/home/user" exceed the maximum of 4. The value stays empty instead of
    // being cut to fit, while the browse kind is still stored.
    TpifAnsiString refused("Folder", "/home/user", 4, 0, kBrowseSaveFile);
    EXPECT_TRUE(refused.value.IsEmpty());
    EXPECT_EQ(refused.browseKind, kBrowseSaveFile);
    ExpectShown({"Длина текстового параметра Folder должна быть меньше или равна 4"_cp});

    // The next limits are crossed, at most 4 and at least 8, so no text could satisfy both. With
    // the checks off, ten characters and the empty text are both stored in silence.
    limitChecks = false;
    TpifAnsiString unchecked("Folder", "/home/user", 4, 8, kBrowseNone);
    EXPECT_EQ(Bytes(unchecked.value), "/home/user");
    EXPECT_TRUE(unchecked.SetValue(""));
    ExpectShown({});
}

struct FloatRow {
    const char* sentence;
    double upper;
    double lower;
    bool upperExclusive;
    bool lowerExclusive;
    double x;
    const char* message;  // null when the value is taken
};

TEST_F(NumberParameterTest, FloatBoundsAreCheckedUpperFirst) {
    // The upper bound is tested first and ends the check: 3 with upper 1 and lower 5 is too large
    // and too small, but gives one message. The bound 1.234567 is written rounded, as 1.23457.
    const FloatRow rows[] = {
        {"the inclusive upper bound itself is taken", 60, 0, false, true, 60, nullptr},
        {"a value above an inclusive upper bound is refused", 60, 0, false, false, 60.5,
         "Значение параметра 'Timeout' должно быть меньше или равно 60"_cp},
        {"a value just below an exclusive upper bound is taken", 10, 0, true, false, 9.99, nullptr},
        {"an exclusive upper bound itself is refused", 10, 0, true, false, 10,
         "Значение параметра 'Timeout' должно быть меньше 10"_cp},
        {"the inclusive lower bound itself is taken", 1, 0.5, false, false, 0.5, nullptr},
        {"a value below an inclusive lower bound is refused", 1, 0.5, false, false, 0.4,
         "Значение параметра 'Timeout' должно быть больше или равно 0.5"_cp},
        {"an exclusive lower bound is written with five fraction digits", 2, 1.234567, false, true,
         1.234567, "Значение параметра 'Timeout' должно быть больше 1.23457"_cp},
        {"a value that breaks both bounds reports the upper one only", 1, 5, false, false, 3,
         "Значение параметра 'Timeout' должно быть меньше или равно 1"_cp},
    };
    for (const FloatRow& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The constructor gets very wide bounds so that its initial 0 is accepted without a
        // message; the row's bounds are put into the fields afterwards.
        TpifFloat p("Timeout", 0, 1e307, -1e307, 5, false, false);
        p.upper = row.upper;
        p.lower = row.lower;
        p.upperExclusive = row.upperExclusive;
        p.lowerExclusive = row.lowerExclusive;
        // Written straight into the field, past the setter and its check. No row sets 7, so a
        // value of 7 afterwards means the setter stored nothing.
        p.value = 7;
        EXPECT_EQ(p.SetValue(row.x), row.message == nullptr);
        EXPECT_EQ(p.value, row.message == nullptr ? row.x : 7);
        ExpectShown(row.message ? std::vector<const char*>{row.message}
                                : std::vector<const char*>{});
    }
}

TEST_F(NumberParameterTest, IntegerBoundsAreCheckedUpperFirstAndShownThroughDouble) {
    struct Row {
        const char* sentence;
        std::int64_t upper;
        std::int64_t lower;
        bool upperExclusive;
        bool lowerExclusive;
        std::int64_t v;
        const char* message;
    };
    // Values and bounds are compared as integers, but a message writes its bound through a double.
    // The bound 9007199254740993 is 2^53 + 1, which a double cannot hold, so the message shows
    // 2^53, one less than the real limit.
    const Row rows[] = {
        {"a value between the bounds is taken", 65535, 1, false, false, 80, nullptr},
        {"a value above an inclusive upper bound is refused", 65535, 1, false, false, 65536,
         "Значение параметра 'Port' должно быть меньше или равно 65535"_cp},
        {"an exclusive upper bound itself is refused", 10, 0, true, false, 10,
         "Значение параметра 'Port' должно быть меньше 10"_cp},
        {"a value below an inclusive lower bound is refused", 10, 1, false, false, 0,
         "Значение параметра 'Port' должно быть больше или равно 1"_cp},
        {"an exclusive lower bound itself is refused", 10, -3, false, true, -3,
         "Значение параметра 'Port' должно быть больше -3"_cp},
        {"a value that breaks both bounds reports the upper one only", 1, 5, true, true, 3,
         "Значение параметра 'Port' должно быть меньше 1"_cp},
        {"bounds are compared in 64 bits", 4000000000, 3000000000, false, false, 3500000000,
         nullptr},
        {"a bound that a double cannot hold is shown as its nearest double", 9007199254740993, 0,
         false, false, 9007199254740994,
         "Значение параметра 'Port' должно быть меньше или равно 9007199254740992"_cp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The full 64-bit range lets the constructor accept 0 silently; the row's bounds would
        // refuse it wherever the lower bound is positive.
        TpifInt p("Port", 0, INT64_MAX, INT64_MIN, false, false);
        p.upper = row.upper;
        p.lower = row.lower;
        p.upperExclusive = row.upperExclusive;
        p.lowerExclusive = row.lowerExclusive;
        p.value = 7;
        EXPECT_EQ(p.SetValue(row.v), row.message == nullptr);
        EXPECT_EQ(p.value, row.message == nullptr ? row.v : 7);
        ExpectShown(row.message ? std::vector<const char*>{row.message}
                                : std::vector<const char*>{});
    }
}

TEST_F(NumberParameterTest, WithChecksOffOnlyAFloatAboveItsInclusiveUpperBoundIsRefused) {
    // Turned off before any parameter is built, because the constructors check their initial
    // values through the same switch.
    limitChecks = false;
    struct Row {
        const char* sentence;
        bool upperExclusive;
        bool lowerExclusive;
        double x;
        bool stored;
    };
    // With bounds 0 and 1, the value 2 is refused while the upper bound is inclusive and stored
    // once it is exclusive. The lower bound stops nothing in either form.
    const Row rows[] = {
        {"a float above its inclusive upper bound is refused", false, false, 2, false},
        {"a float above its exclusive upper bound is stored", true, false, 2, true},
        {"a float below its inclusive lower bound is stored", false, false, -5, true},
        {"a float at its exclusive lower bound is stored", false, true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The initial 0.5 lies strictly between the bounds, so it is stored in every row and shows
        // afterwards whether the setter replaced it.
        TpifFloat p("x", 0.5, 1, 0, 5, row.upperExclusive, row.lowerExclusive);
        EXPECT_EQ(p.SetValue(row.x), row.stored);
        EXPECT_EQ(p.value, row.stored ? row.x : 0.5);
    }
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "an integer breaking exclusive bounds is stored"
                               : "an integer breaking inclusive bounds is stored");
        // The initial 0 is itself below the lower bound 5 and is stored silently. Then 11 and the
        // least 64-bit value break one bound each.
        TpifInt p("n", 0, 10, 5, exclusive, exclusive);
        EXPECT_TRUE(p.SetValue(11));
        EXPECT_EQ(p.value, 11);
        EXPECT_TRUE(p.SetValue(INT64_MIN));
        EXPECT_EQ(p.value, INT64_MIN);
    }
    // The check covers both loops, so it also shows that the one refused float is refused without
    // a message.
    ExpectShown({});
}

// A value stored with the checks off (an initial value) is checked later as its setter checks
// it, with the setter's message, whatever the switch says then; the value stays.
TEST_F(NumberParameterTest, OwnLimitsAreCheckedWithTheSettersMessage) {
    // Both rounds expect the same results and messages, which proves that CheckOwnLimits does not
    // depend on the switch.
    for (const bool checks : {false, true}) {
        SCOPED_TRACE(checks ? "checks on" : "checks off");
        // The values below break their limits on purpose, and the setters store them only while
        // the checks are off. The second round needs this line again, since each round ends with
        // the checks on.
        limitChecks = false;
        TpifInt low("n", 0, 10, 1, false, false);
        ASSERT_TRUE(low.SetValue(0));
        TpifInt high("n", 0, 10, 1, true, false);
        ASSERT_TRUE(high.SetValue(10));
        // The float is placed on its exclusive lower bound. A value above its inclusive upper
        // bound would not do, because the float setter refuses that even with the checks off.
        TpifFloat atBound("f", 1, 60, 0, 5, false, true);
        ASSERT_TRUE(atBound.SetValue(0));
        // The empty initial text is already shorter than the minimum of 2, so no setter call is
        // needed to bring it out of its limits.
        TpifAnsiString shortText("s", "", 5, 2, kBrowseNone);
        TpifAnsiString longText("s", "", 2, 0, kBrowseNone);
        ASSERT_TRUE(longText.SetValue("abc"));
        TpifInt inside("n", 0, 10, 1, false, false);
        ASSERT_TRUE(inside.SetValue(1));
        // From here on only CheckOwnLimits is called until the messages are compared, so the two
        // rounds differ in nothing but this switch.
        limitChecks = checks;

        EXPECT_FALSE(low.CheckOwnLimits());
        EXPECT_FALSE(high.CheckOwnLimits());
        EXPECT_FALSE(atBound.CheckOwnLimits());
        EXPECT_FALSE(shortText.CheckOwnLimits());
        EXPECT_FALSE(longText.CheckOwnLimits());
        // The value 1 equals the inclusive lower bound and is within the limits. This call adds no
        // message, so six calls leave five messages, in the order of the calls.
        EXPECT_TRUE(inside.CheckOwnLimits());
        ExpectShown({"Значение параметра 'n' должно быть больше или равно 1"_cp,
                     "Значение параметра 'n' должно быть меньше 10"_cp,
                     "Значение параметра 'f' должно быть больше 0"_cp,
                     "Длина текстового параметра s должна быть больше или равна 2"_cp,
                     "Длина текстового параметра s должна быть меньше или равна 2"_cp});
        // The check reports a value but neither corrects nor clears it, so the stored values are
        // the ones set above.
        EXPECT_EQ(low.value, 0);
        EXPECT_EQ(high.value, 10);
        EXPECT_EQ(atBound.value, 0);
        EXPECT_EQ(Bytes(longText.value), "abc");

        // The setter with the checks on says the same of the same values.
        limitChecks = true;
        // Each temporary starts from a value inside its limits, so its constructor is silent and
        // the message comes from SetValue alone.
        EXPECT_FALSE(TpifInt("n", 5, 10, 1, false, false).SetValue(0));
        EXPECT_FALSE(TpifFloat("f", 1, 60, 0, 5, false, true).SetValue(0));
        EXPECT_FALSE(TpifAnsiString("s", "ab", 5, 2, kBrowseNone).SetValue(""));
        ExpectShown({"Значение параметра 'n' должно быть больше или равно 1"_cp,
                     "Значение параметра 'f' должно быть больше 0"_cp,
                     "Длина текстового параметра s должна быть больше или равна 2"_cp});
    }
}

TEST_F(NumberParameterTest, ConstructorsFallBackToTheMiddleOfTheBoundsOnlyForFloats) {
    limitChecks = false;
    // «x = float; value <= -1»: the initial 0 lies above the inclusive bound.
    const TpifFloat inclusive("x", 0, -1, -1e307, 5, false, false);
    // The inclusive upper bound refuses 0 even with the checks off, and the constructor then takes
    // the middle of the bounds. At this size the -1 is lost in rounding, so the value is about
    // -5e306.
    EXPECT_EQ(inclusive.value, (-1e307 + -1) * 0.5);
    // «x = float; value < -1»: stored while the checks are off.
    const TpifFloat exclusive("x", 0, -1, -1e307, 5, true, false);
    // An exclusive upper bound is not enforced while the checks are off, so 0 is stored, nothing
    // is refused and no middle is taken.
    EXPECT_EQ(exclusive.value, 0);
    // «x = int; value <= -1»
    const TpifInt integer("x", 0, -1, INT64_MIN, false, false);
    EXPECT_EQ(integer.value, 0);
    ExpectShown({});

    limitChecks = true;
    const TpifFloat checked("x", 0, 10, 2, 5, false, false);
    // The initial 0 is refused with a message, and the middle (10 + 2) * 0.5 = 6 replaces it. The
    // message stays although the parameter ends up with a valid value.
    EXPECT_EQ(checked.value, 6);
    ExpectShown({"Значение параметра 'x' должно быть больше или равно 2"_cp});
    const TpifInt checkedInt("x", 0, 10, 2, false, false);
    // An integer is left at 0, below its lower bound of 2. A caller can't assume that a
    // constructed integer parameter is within its bounds.
    EXPECT_EQ(checkedInt.value, 0);  // refused, no fallback
    ExpectShown({"Значение параметра 'x' должно быть больше или равно 2"_cp});
}

TEST_F(NumberParameterTest, FloatTextsAcceptBothSeparators) {
    struct Row {
        const char* sentence;
        const char* text;
        std::int32_t line;
        double value;  // the value afterwards; 7 when refused
        std::vector<const char*> messages;
    };
    // Three stages can refuse a text. The reader's message is followed by one that quotes the
    // text, with the line if it isn't 0. A number that was read but breaks a bound gives the
    // bound's message alone, without the line. Commas become points before reading, hence '1.5x'
    // for "1,5x".
    const std::vector<Row> rows = {
        {"the locale's separator is read", "2.5", 3, 2.5, {}},
        {"the other separator is turned into the locale's one", "2,5", 3, 2.5, {}},
        {"a text from the editor is reported without a line",
         "abc",
         0,
         7,
         {kNotANumber, "Неправильное значение 'abc'"_cp}},
        {"a text from the settings file names its line",
         "abc",
         12,
         7,
         {kNotANumber, "Неправильное значение 'abc' в строке 12"_cp}},
        {"the message quotes the text with its separators changed",
         "1,5x",
         0,
         7,
         {kNotANumber, "Неправильное значение '1.5x'"_cp}},
        {"a number outside the reader's range is refused after its message",
         "1e400",
         2,
         7,
         {kBadOrder, "Неправильное значение '1e400' в строке 2"_cp}},
        {"a number beyond the upper bound gives the bound's message only",
         "100.5",
         2,
         7,
         {"Значение параметра 'Timeout' должно быть меньше или равно 100"_cp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TpifFloat p("Timeout", 7, 100, -100, 5, false, false);
        // The expected result is derived from the value, so no accepted row of this table may use
        // 7.
        EXPECT_EQ(p.FromText(row.text, row.line), row.value != 7);
        EXPECT_EQ(p.value, row.value);
        ExpectShown(row.messages);
    }
}

TEST_F(NumberParameterTest, IntegerTextsAreRoundedInSixtyFourBits) {
    struct Row {
        const char* sentence;
        const char* text;
        std::int32_t line;
        bool taken;
        std::int64_t value;  // the value afterwards; 7 when refused
        std::vector<const char*> messages;
    };
    // Halves go to the even neighbour: 3000000001.5 lies between an odd and an even number and
    // becomes 3000000002. Likewise 9223372036854775807.5 rounds up to 2^63, which is just out of
    // range. Near the limits a double is too coarse, since the greatest 64-bit value would turn
    // into 2^63, so the digits themselves must decide. Unlike floats, integers do not accept a
    // comma.
    const std::vector<Row> rows = {
        {"an exponent form is read", "1e3", 0, true, 1000, {}},
        {"a half is rounded to the even neighbour below", "2.5", 0, true, 2, {}},
        {"a half is rounded to the even neighbour above", "3.5", 0, true, 4, {}},
        {"a negative half is rounded to the even neighbour", "-2.5", 0, true, -2, {}},
        {"the other separator is not accepted",
         "2,5",
         4,
         false,
         7,
         {kNotANumber, "Неправильное значение '2,5' в строке 4"_cp}},
        {"a text from the editor is reported without a line",
         "abc",
         0,
         false,
         7,
         {kNotANumber, "Неправильное значение 'abc'"_cp}},
        {"a number beyond 32 bits keeps all its digits", "3000000000", 0, true, 3000000000, {}},
        {"a half beyond 32 bits is rounded to even in 64 bits",
         "3000000001.5",
         0,
         true,
         3000000002,
         {}},
        {"a negative number beyond 32 bits keeps its sign",
         "-5000000000",
         0,
         true,
         -5000000000,
         {}},
        {"the least 64-bit value is taken", "-9223372036854775808", 0, true, INT64_MIN, {}},
        {"the greatest double below 2^63 is taken",
         "9223372036854774784",
         0,
         true,
         9223372036854774784,
         {}},
        {"the greatest 64-bit value is taken with its own digits, not as the double 2^63",
         "9223372036854775807",
         9,
         true,
         INT64_MAX,
         {}},
        {"2^63 is refused without a reader message",
         "9223372036854775808",
         9,
         false,
         7,
         {"Неправильное значение '9223372036854775808' в строке 9"_cp}},
        {"a half above the greatest value rounds to 2^63 and is refused",
         "9223372036854775807.5",
         0,
         false,
         7,
         {"Неправильное значение '9223372036854775807.5'"_cp}},
        {"one below the least 64-bit value is refused, though its double is -2^63",
         "-9223372036854775809",
         0,
         false,
         7,
         {"Неправильное значение '-9223372036854775809'"_cp}},
        {"a number far beyond 64 bits is refused",
         "-1e19",
         0,
         false,
         7,
         {"Неправильное значение '-1e19'"_cp}},
        {"a number outside the reader's range gives the reader's message first",
         "1e400",
         0,
         false,
         7,
         {kBadOrder, "Неправильное значение '1e400'"_cp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The bounds span the full 64-bit range, so no bound message can appear; numbers that
        // don't fit are refused while the text is converted, before a bound could matter.
        TpifInt p("Count", 7, INT64_MAX, INT64_MIN, false, false);
        EXPECT_EQ(p.FromText(row.text, row.line), row.taken);
        EXPECT_EQ(p.value, row.value);
        ExpectShown(row.messages);
    }
}

TEST_F(NumberParameterTest, IntegerBeyondThirtyTwoBitsMeetsItsSixtyFourBitBounds) {
    // A 32-bit cut would turn 5000000000 into 705032704 and let it pass.
    TpifInt p("Size", 7, 4000000000, 0, false, false);
    EXPECT_FALSE(p.FromText("5000000000", 3));
    EXPECT_EQ(p.value, 7);
    ExpectShown({"Значение параметра 'Size' должно быть меньше или равно 4000000000"_cp});
    // One below the bound, yet more than a signed 32-bit integer holds, so the accepted value must
    // be stored in full width as well.
    EXPECT_TRUE(p.FromText("3999999999", 3));
    EXPECT_EQ(p.value, 3999999999);
}

TEST_F(NumberParameterTest, NumbersAreWrittenWithTheirFractionDigits) {
    struct Row {
        const char* sentence;
        std::uint8_t digits;
        double value;
        const char* text;
    };
    // The digit count is a maximum, not a fixed width: trailing zeros are dropped, and a whole
    // number loses its separator too. With 0 digits, 2.5 becomes 2 and not 3.
    const Row rows[] = {
        {"a half with two digits drops the zero", 2, 2.5, "2.5"},
        {"a whole number shows no fraction", 2, 3, "3"},
        {"no fraction digits rounds a half toward zero", 0, 2.5, "2"},
        {"five digits by default", 5, 1.234567, "1.23457"},
        {"zero is written as 0", 5, 0, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The row's value goes in through the constructor, and the wide bounds ensure that it is
        // stored unchanged rather than replaced by their middle.
        TpifFloat p("x", row.value, 1e307, -1e307, row.digits, false, false);
        EXPECT_EQ(p.kind, kKindFloat);
        EXPECT_EQ(Bytes(p.ToText()), row.text);
    }
}

TEST_F(NumberParameterTest, IntegersAreWrittenAndReadBack) {
    struct Row {
        const char* sentence;
        std::int64_t value;
        const char* text;
    };
    // The form changes at 2^30 = 1073741824, so 1073741823 is the last number written plainly. The
    // suffix e000 multiplies by 1 and leaves the digits complete, which lets the reader restore
    // the number exactly.
    const Row rows[] = {
        {"a small negative number", -5, "-5"},
        {"the greatest number without the exponent form", 1073741823, "1073741823"},
        {"2^30 and above take the exponent form with exponent 0", 1234567890, "1234567890e000"},
        {"a number beyond 32 bits", 5000000000, "5000000000e000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TpifInt p("n", row.value, INT64_MAX, INT64_MIN, false, false);
        EXPECT_EQ(p.kind, kKindInt);
        EXPECT_EQ(Bytes(p.ToText()), row.text);
        // The second parameter starts at 0, which no row uses, so an equal value at the end must
        // have come from the written text.
        TpifInt back("n", 0, INT64_MAX, INT64_MIN, false, false);
        EXPECT_TRUE(back.FromText(p.ToText(), 1));
        EXPECT_EQ(back.value, row.value);
    }
    // Checked once after the loop: neither writing nor reading back may show a message for any
    // row.
    ExpectShown({});
}

}  // namespace
