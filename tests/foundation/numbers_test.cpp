// Number reading and writing under the C locale, where "." is the decimal separator, plus power,
// rounding and digit counting, which do not depend on the locale.

#include "foundation/number_cases.inc"

namespace {

TEST(NumberFormatRecord, TakesThePointOfTheCLocale) {
    EXPECT_EQ(GetNumberFormat().decimalSeparator, '.');
    EXPECT_EQ(GetNumberFormat().otherSeparator, ',');
}

TEST(Power, PowersOfTenAreCorrectlyRounded) {
    // strtod rounds "1eN" correctly, subnormal results and overflow included.
    for (int n = -330; n <= 330; ++n) {
        SCOPED_TRACE(n);
        const std::string text = "1e" + std::to_string(n);
        // The comparison is exact, so a result one unit off in the last place fails. The loop runs
        // past both ends of double: 1e-330 reads as 0 and 1e309 as infinity.
        EXPECT_EQ(Power(10.0, n), std::strtod(text.c_str(), nullptr));
    }
}

TEST(Power, TheTableComesOutTheSameFromEstimatesOfAnyPrecision) {
    // Where long double has only the bits of double (valgrind, some platforms), the table's
    // set-up must still end, with the same powers; single precision stands for estimates that
    // are far off, infinite or zero. Each table is then read through as the number reader uses it.
    const char* const texts[] = {"65535",     "0.1",    "3.1410000000059268",
                                 "1e-300",    "-2.5e2", "9999999999999998000",
                                 "0.003e-300"};
    std::vector<double> expected;
    for (const char* text : texts) {
        double value = 0;
        ASSERT_EQ(TextToNumber(value, text, false), kNumberOk) << text;
        expected.push_back(value);
    }
    struct Row {
        const char* why;
        PowerEstimate precision;
    };
    const Row rows[] = {
        {"double", PowerEstimate::Double},
        {"single", PowerEstimate::Single},
        {"long double", PowerEstimate::LongDouble},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RebuildPowersOfTen(row.precision);
        for (int n = -330; n <= 330; ++n) {
            const std::string text = "1e" + std::to_string(n);
            ASSERT_EQ(Power(10.0, n), std::strtod(text.c_str(), nullptr)) << n;
        }
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            double value = 0;
            ASSERT_EQ(TextToNumber(value, texts[i], false), kNumberOk) << texts[i];
            EXPECT_EQ(value, expected[i]) << texts[i];
        }
    }
}

TEST(Power, OtherArguments) {
    // Base 0 is a case of its own: std::pow would give 1 here and infinity for exponent -2, while
    // Power gives 0 for both.
    EXPECT_EQ(Power(0.0, 0.0), 0.0) << "base 0 gives 0 even for exponent 0";
    EXPECT_EQ(Power(0.0, -2.0), 0.0);
    EXPECT_EQ(Power(2.0, 10.0), 1024.0);
    EXPECT_EQ(Power(2.0, -2.0), 0.25);
    EXPECT_EQ(Power(10.0, -0.0), 1.0);
    // An exponent that is not whole gets EXPECT_DOUBLE_EQ, which allows 4 units in the last place,
    // where the whole powers of 2 above must match exactly.
    EXPECT_DOUBLE_EQ(Power(10.0, 0.5), std::sqrt(10.0));
    EXPECT_DOUBLE_EQ(Power(1.5, 3.0), 3.375);
}

TEST(Rounding, RoundToIntGoesToTheNearestEvenOnATie) {
    struct Row {
        double x;
        std::int32_t expected;
    };
    // The fifth and sixth rows rule out adding 0.5 and taking the floor: 0.49999999999999994 is
    // the largest double below 0.5, and its sum with 0.5 rounds to 1.0, which would give 1 instead
    // of 0.
    const Row rows[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {-0.5, 0},
        {0.49999999999999994, 0},
        {1.5000000000000002, 2},
        {2147483647.4, 2147483647},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(RoundToInt(row.x), row.expected);
    }
}

TEST(Rounding, ValuesOutsideTheRangeGiveTheSmallestInteger) {
    // The smallest integer is also the true result for -2147483648.0, so the result alone does not
    // tell a caller that the input was NaN or out of range.
    constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value is a tie between 2147483647 and 2147483648; the even one wins and is one past the
    // largest int32.
    EXPECT_EQ(RoundToInt(2147483647.5), kMin32) << "rounds to 2^31";
    EXPECT_EQ(RoundToInt(-3e9), kMin32);
    EXPECT_EQ(RoundToInt(nan), kMin32);
    EXPECT_EQ(Floor(3e9), kMin32);
    EXPECT_EQ(Floor(nan), kMin32);
    EXPECT_EQ(RoundToInt64(9223372036854775808.0), kMin64) << "2^63";
    EXPECT_EQ(RoundToInt64(nan), kMin64);
}

TEST(Rounding, RoundToInt64CoversTheWholeDoubleIntegerRange) {
    struct Row {
        double x;
        std::int64_t expected;
    };
    // Ties above 2^32 are still exact in a double: 4294967296.5 goes down to the even 4294967296,
    // 4294967297.5 up to the even 4294967298.
    const Row rows[] = {
        {2.5, 2},
        {3.5, 4},
        {-4.5, -4},
        {4294967296.5, 4294967296},
        {4294967297.5, 4294967298},
        {9007199254740991.0, 9007199254740991},
        {-1e18, -1000000000000000000},
        {4611686018427387904.0, 4611686018427387904},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(RoundToInt64(row.x), row.expected);
    }
}

TEST(Rounding, FloorGoesDown) {
    EXPECT_EQ(Floor(2.9), 2);
    // A plain cast cuts toward zero and would give 0 here.
    EXPECT_EQ(Floor(-0.5), -1);
    EXPECT_EQ(Floor(-2.0), -2);
    EXPECT_EQ(Floor(-2147483648.0), std::numeric_limits<std::int32_t>::min());
}

TEST(DecimalDigits, CountsIntegerDigitsWithTheDocumentedEstimate) {
    struct Row {
        const char* why;
        double x;
        std::int32_t expected;
    };
    // The result is an estimate that can be one low: 1000 and 1020 have four digits but give 3,
    // and 1073741823 has ten but gives 9. Zero gives -308, so a caller that sizes text by this
    // count must handle it apart.
    const Row rows[] = {
        {"one digit", 1.0, 1},
        {"still one digit", 9.99, 1},
        {"two digits", 10.0, 2},
        {"three digits", 999.0, 3},
        {"just above a power of ten the estimate is one too low", 1000.0, 3},
        {"and stays low up to the next binary order", 1020.0, 3},
        {"1024 has the next binary order", 1024.0, 4},
        {"below 1 the count is zero", 0.5, 0},
        {"and negative further down", 0.05, -1},
        {"2^30 has ten digits", 1073741824.0, 10},
        {"2^30 - 1 has nine by the estimate", 1073741823.0, 9},
        {"a negative value gives the estimate alone: -2^33", -8589934592.0, 10},
        {"a negative value gives the estimate alone: -(2^33 - 1)", -8589934591.0, 9},
        {"zero counts as the smallest order", 0.0, -308},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(DecimalDigits(row.x), row.expected);
    }
}

// The result is the 11-bit exponent field minus 1023, with the sign bit ignored: -1024 is -1.0 *
// 2^10 and gives 10, 0.75 is 1.5 * 2^-1 and gives -1. Zero has field 0, hence -1023; infinity has
// field 2047, hence 1024.
TEST(BinaryExponent, IsTheUnbiasedExponentField) {
    EXPECT_EQ(BinaryExponent(1.0), 0);
    EXPECT_EQ(BinaryExponent(-1024.0), 10);
    EXPECT_EQ(BinaryExponent(0.75), -1);
    EXPECT_EQ(BinaryExponent(0.0), -1023);
    EXPECT_EQ(BinaryExponent(std::numeric_limits<double>::infinity()), 1024);
}

}  // namespace

namespace {

TEST(FloatToText, ACarryOutOfDigitsBeyondThePrecisionKeepsItsIntegerDigit) {
    // The writer's digits of these values are nines up to where the double runs out of
    // precision, and rounding there carries into a new first digit.
    struct Row {
        double x;
        std::int32_t fractionDigits;
        const char* expected;
    };
    const Row rows[] = {
        {9999999999999998000.0, 17, "10000000000000000000e000"},
        {9999999999999998000.0, 0, "10000000000000000000e000"},
        {9999999999999998000.0, 2, "10000000000000000000"},
        {-9999999999999998000.0, 3, "-10000000000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        SCOPED_TRACE(row.fractionDigits);
        EXPECT_EQ(std::string(FloatToText(row.x, row.fractionDigits).Data()), row.expected);
    }
}

TEST(FloatToText, NoTextBelowAPowerOfTenLosesItsFirstDigit) {
    // Just below each power of ten, for every precision asked: the text reads back within half a
    // unit of its last place or the double's own precision, never a tenth of the value or nothing.
    for (int n = 1; n <= 29; ++n) {  // the reader takes 31 bytes before the point
        const double top = Power(10.0, n);
        double x = top;
        for (int step = 0; step < 8; ++step) {
            x = std::nextafter(x, 0.0);
            for (const std::int32_t f : {0, 2, 9, 17, 20}) {
                for (const double signedX : {x, -x}) {
                    SCOPED_TRACE(testing::Message()
                                 << n << " " << step << " " << f << " " << signedX);
                    const TAnsiString text = FloatToText(signedX, f);
                    ASSERT_FALSE(text.IsEmpty());
                    double back = 0;
                    ASSERT_EQ(TextToNumber(back, text.Data(), false), kNumberOk) << text.Data();
                    const double unit = f < 17 ? std::pow(10.0, -f) : 0.0;
                    EXPECT_LE(std::fabs(back - signedX), 0.5 * unit + 2e-15 * std::fabs(signedX))
                        << text.Data();
                }
            }
        }
    }
}

}  // namespace
