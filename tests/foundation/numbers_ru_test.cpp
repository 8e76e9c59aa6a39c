// Number reading and writing under a Russian locale, where "," is the decimal separator.

#include "foundation/number_cases.inc"

namespace {

TEST(NumberFormatRecord, TakesTheCommaOfARussianLocale) {
    EXPECT_EQ(GetNumberFormat().decimalSeparator, ',');
    EXPECT_EQ(GetNumberFormat().otherSeparator, '.');
}

}  // namespace
