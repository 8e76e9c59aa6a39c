// Tests of the number-holding parameters under a Russian locale, where "," is the decimal
// separator: which separators each kind accepts, and how values and bounds are written.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

const char* const kNotANumber = "Строка не содержит цифр между разделителями."_cp;

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// Records every message and restores the previous presenter and the limit-check switch.
class CommaLocaleTest : public ::testing::Test {
  protected:
    void TearDown() override { limitChecks = true; }

    // The messages shown since the last call, byte for byte and in order, each under "Ошибка".
    void ExpectShown(const std::vector<const char*>& expected) {
        recorder.ExpectTexts(expected, "Ошибка"_cp);
    }

    testing_shared::ReportRecorder recorder;
};

TEST_F(CommaLocaleTest, FloatsTakeBothSeparatorsAndShowTheComma) {
    for (const char* text : {"2,5", "2.5"}) {
        SCOPED_TRACE(text);
        TpifFloat p("Ratio", 0, 1e307, -1e307, 2, false, false);
        EXPECT_TRUE(p.FromText(text, 1));
        EXPECT_EQ(p.value, 2.5);
        EXPECT_EQ(Bytes(p.ToText()), "2,5");
    }
    TpifFloat p("Ratio", 1, 1e307, -1e307, 5, false, false);
    EXPECT_FALSE(p.FromText("1.5x", 0));
    EXPECT_EQ(p.value, 1);
    ExpectShown({kNotANumber, "Неправильное значение '1,5x'"_cp});
}

TEST_F(CommaLocaleTest, IntegersTakeOnlyTheComma) {
    struct Row {
        const char* sentence;
        const char* text;
        bool taken;
        std::int64_t value;  // afterwards; 7 when refused
    };
    const Row rows[] = {
        {"a comma fraction is rounded down", "2,5", true, 2},
        {"a comma fraction is rounded to even", "3,5", true, 4},
        {"a point is not a separator here", "2.5", false, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TpifInt p("Count", 7, INT64_MAX, INT64_MIN, false, false);
        EXPECT_EQ(p.FromText(row.text, 6), row.taken);
        EXPECT_EQ(p.value, row.value);
    }
    ExpectShown({kNotANumber, "Неправильное значение '2.5' в строке 6"_cp});
}

TEST_F(CommaLocaleTest, BoundsAreWrittenWithTheComma) {
    TpifFloat half("Share", 0.75, 1, 0.5, 5, false, false);
    EXPECT_FALSE(half.SetValue(0.25));
    TpifFloat fine("Share", 2, 3, 1.234567, 5, false, true);
    EXPECT_FALSE(fine.FromText("1", 0));
    TpifInt whole("Port", 80, 60, 0, false, false);
    EXPECT_EQ(whole.value, 0);  // 80 was refused by the constructor
    ExpectShown({"Значение параметра 'Share' должно быть больше или равно 0,5"_cp,
                 "Значение параметра 'Share' должно быть больше 1,23457"_cp,
                 "Значение параметра 'Port' должно быть меньше или равно 60"_cp});
}

TEST_F(CommaLocaleTest, FlagsAndListsReadCommaFractions) {
    const struct {
        const char* text;
        std::uint8_t value;
    } flags[] = {{"0,5", 0}, {"0,6", 1}, {"1,5", 2}};
    for (const auto& row : flags) {
        SCOPED_TRACE(row.text);
        TpifBool p("On", 9);
        EXPECT_TRUE(p.FromText(row.text, 0));
        EXPECT_EQ(p.value, row.value);
    }

    TpifEnumValueList list;
    list.SetCount(1);
    list.data[0]->name = "4.9";
    list.data[0]->number = 1;
    TpifEnum choice("Mode", 0, 0, 0, list);
    EXPECT_TRUE(choice.FromText("4,9", 0));
    EXPECT_EQ(choice.value, 4u);  // a number, truncated toward zero
    EXPECT_TRUE(choice.FromText("4.9", 0));
    EXPECT_EQ(choice.value, 1u);  // not a number here: the element's name
    ExpectShown({});
}

}  // namespace
