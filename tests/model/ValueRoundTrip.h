#pragma once
// Values that the settings file holds must come back from it: the text a parameter writes while
// the file is saved is read back by a fresh parameter of the same declaration without a message,
// to the same value, and that parameter writes the same text again. Shared by the test programs of
// both locales; every decimal text is written with "," and turned into the locale's form by Loc.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace model_round_trip {

inline std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// The case text with the locale's separators: "," is the decimal separator, "." the other one.
inline std::string Loc(std::string_view text) {
    std::string s(text);
    if (GetNumberFormat().decimalSeparator == '.') {
        for (char& c : s) {
            c = c == ',' ? '.' : c == '.' ? ',' : c;
        }
    }
    return s;
}

// A small deterministic generator, so that every run checks the same cases.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::uint64_t x = state;
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDu;
        x ^= x >> 33;
        return x;
    }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

  private:
    std::uint64_t state;
};

// The text of p that the writer of the settings file takes: the bytes that TextInto makes in place
// where it makes them, which must be ToText's, else ToText's. Counts the texts made in place.
inline int madeInPlace = 0;
inline TAnsiString SavedText(const TParametrIniFayla& p) {
    const TAnsiString text = p.ToText();
    char bytes[256];
    const std::uint32_t n = p.TextInto(bytes, sizeof bytes);
    if (n != kTextNotWritten) {
        ++madeInPlace;
        EXPECT_EQ(std::string(bytes, n), Bytes(text));
    }
    return text;
}

// Saves, reads back and saves again under savingFlag; the fixture restores both switches.
class ValueRoundTripTest : public ::testing::Test {
  protected:
    void SetUp() override { savingFlag = true; }
    void TearDown() override {
        savingFlag = false;
        limitChecks = true;
    }

    testing_shared::ReportRecorder recorder;
};

struct FloatDeclaration {
    std::uint8_t digits = 5;
    double upper = 1e307;
    double lower = -1e307;
    bool upperExclusive = false;
    bool lowerExclusive = false;

    // Made as the type description file makes it, with the limit checks off.
    std::unique_ptr<TpifFloat> Make(double value) const {
        limitChecks = false;
        auto p = std::make_unique<TpifFloat>("x", 0, upper, lower, digits, upperExclusive,
                                             lowerExclusive);
        limitChecks = true;
        p->value = value;
        return p;
    }
};

// The writer's own text of value where it reads back, inside the bounds, to a value with the same
// text (with 17 digits or more, to value itself): such a value round-trips as it is and its text
// must not change.
inline bool WritersTextSettles(const FloatDeclaration& d, double value) {
    const TAnsiString text = FloatToText(value, d.digits);
    if (text.IsEmpty() && value != 0) {
        return false;
    }
    double back = 0;
    if (TextToNumber(back, text.Data(), false) != kNumberOk) {
        return false;
    }
    const bool inside = !(d.upperExclusive ? back >= d.upper : back > d.upper) &&
                        !(d.lowerExclusive ? back <= d.lower : back < d.lower);
    // With every digit asked for, only the value itself is the reading of its text.
    const bool itself = d.digits < 17 || back == value;
    return inside && itself && FloatToText(back, d.digits) == text;
}

// Writes value, reads the text into a fresh parameter and writes that: no message, the same text,
// and a value within half a unit of the last declared digit (or a few units of the last binary
// place, for magnitudes whose every digit is written). Returns the text written.
inline std::string ExpectFloatRoundTrip(const FloatDeclaration& d, double value,
                                        testing_shared::ReportRecorder& recorder) {
    const TAnsiString text = SavedText(*d.Make(value));
    const auto reread = d.Make(0);
    EXPECT_TRUE(reread->FromText(text, 1)) << Bytes(text);
    EXPECT_EQ(Bytes(SavedText(*reread)), Bytes(text)) << "the second save differs";
    const double tolerance = 0.5 * std::pow(10.0, -d.digits) * 1.001 + std::fabs(value) * 1e-13;
    EXPECT_LE(std::fabs(reread->value - value), tolerance) << Bytes(text);
    EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{})
        << Bytes(text) << recorder.Readable();
    recorder.Clear();
    return Bytes(text);
}

inline void FloatsThatTheWriterCouldNotExpressReadBack(testing_shared::ReportRecorder& recorder) {
    struct Row {
        const char* why;
        double value;
        FloatDeclaration declaration;
        const char* expected;
    };
    const FloatDeclaration plain;
    FloatDeclaration full;
    full.digits = 17;
    FloatDeclaration wide;
    wide.digits = 99;
    FloatDeclaration belowMinusOne;  // «value <= -1»: the start value is the middle of the bounds
    belowMinusOne.upper = -1;
    FloatDeclaration beyondDefault;
    beyondDefault.upper = 2e307;
    beyondDefault.lower = -2e307;
    FloatDeclaration positive;  // «fractionalpartlength <= 1; 0 < value»
    positive.digits = 1;
    positive.lower = 0;
    positive.lowerExclusive = true;
    FloatDeclaration belowOne;  // «fractionalpartlength <= 3; value < 1»
    belowOne.digits = 3;
    belowOne.upper = 1;
    belowOne.upperExclusive = true;
    FloatDeclaration whole;
    whole.digits = 0;
    FloatDeclaration cents;
    cents.digits = 2;
    const Row rows[] = {
        // 32 integer digits, one more than the reader takes
        {"1e31 takes the exponent form", 1e31, plain, "1e031"},
        // a minus sign and 31 digits
        {"so does -1e30", -1e30, plain, "-1e030"},
        {"a value with digits of its own keeps them", 1.2345e40, cents, "1,2345e40"},
        // 90 integer digits and 5 fraction digits do not fit the writer's buffer
        {"1e89 is no longer the empty text", 1e89, plain, "1e089"},
        {"nor is 1e-100 with the full precision", 1e-100, full, "1e-100"},
        {"nor is 1,5 with 99 fraction digits", 1.5, wide, "1,5"},
        {"the start value of «value <= -1» reads back", (-1e307 + -1) * 0.5, belowMinusOne,
         "-5e306"},
        {"a value beyond 1e307 is not capped", 1.5e307, beyondDefault, "1,5e307"},
        {"the default upper bound itself", 1e307, plain, "1e307"},
        {"the default lower bound itself", -1e307, plain, "-1e307"},
        // rounded to one digit it would be 0, which «0 < value» refuses
        {"a rounding that would cross a bound takes more digits", 0.01, positive, "0,01"},
        {"also at an exclusive upper bound", 0.99999, belowOne, "0,99999"},
        // the writer gives «-0», which reads back as 0 and is then written «0»
        {"a negative value that rounds to zero", -0.5, whole, "0"},
        // the writer keeps a leading zero free for a carry that did not happen: «099,99»
        {"a value just below a carry", 99.995, cents, "99,99"},
        // values that round-trip already keep their bytes
        {"a plain fraction", 2.5, cents, "2,5"},
        {"an integer in the e000 form", 1234567890, whole, "1234567890e000"},
        {"a small value in the exponent form", 0.00000012345, FloatDeclaration{10}, "1,2345e-007"},
        {"an integer with zeros beyond the double's precision", 1e20, whole,
         "100000000000000000000e000"},
        {"zero with 99 fraction digits stays the empty text, which reads as 0", 0.0, wide, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ExpectFloatRoundTrip(row.declaration, row.value, recorder), Loc(row.expected));
    }
}

// With 17 fraction digits or more the writer is asked for every digit the double holds: the text
// must read back as the value itself, not as a neighbour that merely writes the same text.
inline void FullPrecisionFloatsReadBackAsThemselves(testing_shared::ReportRecorder& recorder) {
    const char* const texts[] = {
        "3,1410000000059265358979", "3,1410000000059268",      "0,30000000000000004",
        "123456789,12345678",       "-2,7182818284590451",     "9,8765432109876543e-200",
        "1,7976931348623157e300",   "0,000012345678901234567",
    };
    for (const std::uint8_t digits : {17, 19, 20, 255}) {
        FloatDeclaration d;
        d.digits = digits;
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << text << " with " << int{digits} << " digits");
            double value = 0;
            ASSERT_EQ(TextToNumber(value, Loc(text).c_str(), false), kNumberOk);
            const std::string written = ExpectFloatRoundTrip(d, value, recorder);
            const auto reread = d.Make(0);
            ASSERT_TRUE(reread->FromText(TAnsiString(written.c_str()), 1));
            EXPECT_EQ(reread->value, value) << written;
        }
    }
}

// A decimal text as people write them: up to 18 digits, maybe a fraction, maybe an exponent.
inline std::string DecimalText(Random& random) {
    std::string text = random.Below(4) == 0 ? "-" : "";
    text += static_cast<char>('0' + random.Below(10));
    for (std::uint32_t i = random.Below(18); i > 0; --i) {
        text += static_cast<char>('0' + random.Below(10));
    }
    if (random.Below(2) == 0) {
        text += GetNumberFormat().decimalSeparator;
        for (std::uint32_t i = 1 + random.Below(12); i > 0; --i) {
            text += static_cast<char>('0' + random.Below(10));
        }
    }
    if (random.Below(2) == 0) {
        text += 'e' + std::to_string(static_cast<int>(random.Below(600)) - 300);
    }
    return text;
}

inline void RandomFloatsRoundTrip(testing_shared::ReportRecorder& recorder) {
    Random random(20240611);
    const std::uint8_t digitChoices[] = {0, 1, 2, 3, 5, 8, 10, 16, 17, 20, 99, 255};
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        FloatDeclaration d;
        d.digits = digitChoices[random.Below(std::size(digitChoices))];
        double value = 0;
        if (i % 2 == 0) {
            // A value read from a text, and now and then a bound read from the same text.
            const std::string text = DecimalText(random);
            if (TextToNumber(value, text.c_str(), false) != kNumberOk) {
                continue;
            }
            if (random.Below(4) == 0) {
                (value < 0 ? d.lower : d.upper) = value;
            }
        } else {
            // Any double the reader can give, the middle of two bounds among them.
            const std::uint64_t bits = random.Next();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value) || std::fabs(value) < 1e-307 || std::fabs(value) > 1e307) {
                continue;
            }
        }
        ++checked;
        SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << value << std::defaultfloat
                                        << " with " << int{d.digits} << " digits");
        const std::string text = ExpectFloatRoundTrip(d, value, recorder);
        if (WritersTextSettles(d, value)) {
            ASSERT_EQ(text, Bytes(FloatToText(value, d.digits)))
                << "a value that round-trips keeps the writer's bytes";
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_GT(checked, 3000);
}

inline void IntegersKeepEveryDigit(testing_shared::ReportRecorder& recorder) {
    struct Row {
        const char* why;
        std::int64_t value;
        const char* expected;
    };
    const Row rows[] = {
        {"an integer beyond 2^53 was written through a double", 123456789012345678,
         "123456789012345678e000"},
        {"the default upper bound", INT64_MAX, "9223372036854775807e000"},
        {"the default lower bound", INT64_MIN, "-9223372036854775808e000"},
        {"2^53 + 1", 9007199254740993, "9007199254740993e000"},
        {"below 2^30 the plain digits stay", 1073741823, "1073741823"},
        {"from -2^33 on the e000 form", -8589934592, "-8589934592e000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const TpifInt written("n", row.value, INT64_MAX, INT64_MIN, false, false);
        EXPECT_EQ(Bytes(SavedText(written)), row.expected);
        TpifInt reread("n", 0, INT64_MAX, INT64_MIN, false, false);
        EXPECT_TRUE(reread.FromText(written.ToText(), 1));
        EXPECT_EQ(reread.value, row.value);
    }
    Random random(77);
    for (int i = 0; i < 4000; ++i) {
        const int bits = static_cast<int>(random.Below(64));
        auto v = static_cast<std::int64_t>(random.Next() >> (63 - bits));
        if (random.Below(2) == 0) {
            v = -v;
        }
        const TpifInt written("n", v, INT64_MAX, INT64_MIN, false, false);
        TpifInt reread("n", 0, INT64_MAX, INT64_MIN, false, false);
        ASSERT_TRUE(reread.FromText(written.ToText(), 1)) << v;
        ASSERT_EQ(reread.value, v);
        ASSERT_EQ(Bytes(reread.ToText()), Bytes(SavedText(written)));
    }
    EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{}) << recorder.Readable();
}

using Elements = std::vector<std::pair<std::string, std::uint32_t>>;

inline TpifEnum MakeList(const Elements& elements, bool masked, std::uint32_t value) {
    TpifEnumValueList list;
    list.SetCount(static_cast<std::uint32_t>(elements.size()));
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        list.data[i]->name = TAnsiString(elements[i].first.data(),
                                         static_cast<std::uint32_t>(elements[i].first.size()));
        list.data[i]->number = elements[i].second;
    }
    return TpifEnum("Mode", value, masked ? 1 : 0, 0, list);
}

// The saved text of the list with value, read back by the same list.
inline std::string ExpectListRoundTrip(const Elements& elements, bool masked, std::uint32_t value,
                                       testing_shared::ReportRecorder& recorder) {
    const TpifEnum written = MakeList(elements, masked, value);
    const TAnsiString text = SavedText(written);
    TpifEnum reread = MakeList(elements, masked, 12345);
    EXPECT_TRUE(reread.FromText(text, 1)) << Bytes(text);
    EXPECT_EQ(reread.value, value) << Bytes(text);
    EXPECT_EQ(Bytes(reread.ToText()), Bytes(text));
    EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{}) << recorder.Readable();
    recorder.Clear();
    return Bytes(text);
}

inline void ListValuesReadBackAsTheSameNumber(testing_shared::ReportRecorder& recorder) {
    struct Row {
        const char* why;
        Elements elements;
        bool masked;
        std::uint32_t value;
        const char* saved;
    };
    const Elements baud = {{"9600", 0}, {"19200", 1}, {"115200", 2}};
    const Elements modes = {{"Off", 0}, {"On", 1}, {"Auto", 5}};
    const Elements rights = {{"None", 0}, {"Read", 1}, {"Write", 2}, {"Delete", 4}};
    const Row rows[] = {
        // «Baud=19200» reads as the number 19200, which no element carries: it was saved empty
        {"a number that names an element by its name", baud, false, 19200, "19200"},
        // the name «19200» would read back as the number 19200
        {"an element whose name is another number", baud, false, 1, "1"},
        {"a number that no element carries", modes, false, 7, "7"},
        {"bits that no element of a masked list names", rights, true, 8, "8"},
        {"a name holding «|» has it doubled", {{"A|B", 1}, {"C", 2}}, false, 1, "A||B"},
        {"«|» at either end of names in a masked list",
         {{"|x", 1}, {"y|", 2}},
         true,
         3,
         "||x | y||"},
        {"an element without a name", {{"", 3}, {"A", 1}}, false, 3, "3"},
        {"a number beyond 31 bits, as a coded list writes it", modes, false, 4294967295u, "-1"},
        // texts that read back already keep their bytes
        {"a plain name", modes, false, 5, "Auto"},
        {"the names of a masked list", rights, true, 5, "None | Read | Delete"},
        {"names that are numbers but read back as names joined",
         {{"1", 1}, {"2", 2}},
         true,
         3,
         "1 | 2"},
        {"a name that is its own number", {{"5", 5}}, false, 5, "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ExpectListRoundTrip(row.elements, row.masked, row.value, recorder), row.saved);
    }
    // The editor still shows the names alone; only the saved text changes.
    savingFlag = false;
    EXPECT_EQ(Bytes(MakeList(modes, false, 7).ToText()), "");
    EXPECT_EQ(Bytes(MakeList({{"A|B", 1}}, false, 1).ToText()), "A|B");
    savingFlag = true;
}

inline void RandomListsRoundTrip(testing_shared::ReportRecorder& recorder) {
    Random random(4242);
    const char* const pieces[] = {"",  "A",  "b",   "|", "||",      "0",
                                  "7", "-1", "1e3", " ", "Авто"_cp, "x|y"};
    for (int i = 0; i < 3000; ++i) {
        Elements elements;
        std::uint32_t next = 0;
        for (std::uint32_t k = 1 + random.Below(5); k > 0; --k) {
            std::string name;
            for (std::uint32_t p = random.Below(3); p > 0; --p) {
                name += pieces[random.Below(std::size(pieces))];
            }
            // Declared names are trimmed, and so are the names a text is cut into.
            while (!name.empty() && name.back() == ' ') {
                name.pop_back();
            }
            while (!name.empty() && name.front() == ' ') {
                name.erase(0, 1);
            }
            next = random.Below(3) == 0 ? random.Below(16) : next + 1;
            elements.emplace_back(name, next);
        }
        const bool masked = random.Below(2) == 0;
        const std::uint32_t value =
            random.Below(4) == 0 ? static_cast<std::uint32_t>(random.Next()) : random.Below(20);
        SCOPED_TRACE(testing::Message() << "case " << i << ", value " << value);
        ExpectListRoundTrip(elements, masked, value, recorder);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// The writer takes most values as TextInto makes them in place, and the rest from ToText; both
// ways give the same bytes. Each row says which way its value goes.
inline void TextsMadeInPlaceAreTheSavedTexts() {
    const auto list = [](const Elements& elements, bool masked, bool coded, std::uint32_t value) {
        TpifEnumValueList values;
        values.SetCount(static_cast<std::uint32_t>(elements.size()));
        for (std::uint32_t i = 0; i < values.Count(); ++i) {
            values.data[i]->name = elements[i].first.c_str();
            values.data[i]->number = elements[i].second;
        }
        return std::make_unique<TpifEnum>("Mode", value, masked ? 1 : 0, coded ? 1 : 0, values);
    };
    const auto number = [](std::int64_t value) {
        return std::make_unique<TpifInt>("n", value, INT64_MAX, INT64_MIN, false, false);
    };
    const auto decimal = [](double value, double lower, double upper, std::uint8_t digits) {
        limitChecks = false;
        auto p = std::make_unique<TpifFloat>("x", value, upper, lower, digits, false, false);
        limitChecks = true;
        return p;
    };
    const Elements modes = {{"Off", 0}, {"On", 1}, {"Auto", 5}};
    const Elements rights = {{"None", 0}, {"Read", 1}, {"Write", 2}, {"Delete", 4}};
    struct Row {
        const char* why;
        std::unique_ptr<TParametrIniFayla> parameter;
        bool inPlace;
        std::string text;  // "," stands for the decimal separator
    };
    Row rows[] = {
        {"an integer", number(-4711), true, "-4711"},
        {"an integer in the e000 form", number(std::int64_t{1} << 30), true, "1073741824e000"},
        {"the smallest integer", number(INT64_MIN), true, "-9223372036854775808e000"},
        {"a flag", std::make_unique<TpifBool>("f", 255), true, "255"},
        {"a decimal", decimal(-12.5, -1e6, 1e6, 2), true, "-12,5"},
        {"a decimal with no fraction left", decimal(3, -1e6, 1e6, 2), true, "3"},
        {"a decimal within a unit of its bound", decimal(0.99, 0, 0.995, 2), false, "0,99"},
        {"a decimal too large for the quick form", decimal(1e9, -1e307, 1e307, 2), false,
         "1000000000"},
        {"a list's name", list(modes, false, false, 5), true, "Auto"},
        {"a masked list's names, 0 always among them", list(rights, true, false, 5), true,
         "None | Read | Delete"},
        {"a coded list's number", list(modes, false, true, 5), true, "5"},
        {"a coded list's negative number", list(modes, false, true, 0xFFFFFFFFu), true, "-1"},
        {"a value that no element names", list(modes, false, false, 3), false, "3"},
        {"a name that reads as a number", list({{"7", 2}}, false, false, 2), false, "2"},
        {"a name with a bar", list({{"A|B", 1}}, false, false, 1), false, "A||B"},
        {"a name with a blank at its end", list({{"On ", 1}, {"On", 3}}, true, false, 1), false,
         "On "},
        {"an earlier element of the same name", list({{"X", 1}, {"X", 2}}, false, false, 2), false,
         "2"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.why);
        char bytes[256];
        const std::uint32_t n = row.parameter->TextInto(bytes, sizeof bytes);
        EXPECT_EQ(n != kTextNotWritten, row.inPlace);
        EXPECT_EQ(Bytes(SavedText(*row.parameter)), Loc(row.text));
        // Without room every text is left to ToText.
        EXPECT_EQ(row.parameter->TextInto(bytes, 0), kTextNotWritten);
    }
    // The editor's form of a list is never made in place.
    savingFlag = false;
    char bytes[256];
    EXPECT_EQ(list(modes, false, true, 5)->TextInto(bytes, sizeof bytes), kTextNotWritten);
    savingFlag = true;
}

}  // namespace model_round_trip
