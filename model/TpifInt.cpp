#include "model/TpifInt.h"

#include <charconv>
#include <utility>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

// -2^63 and 2^63 as doubles: the doubles in [kLowest, kBeyond) are exactly the ones whose nearest
// integer fits a signed 64-bit value (no double lies within half a unit outside the range).
constexpr double kLowest = -9223372036854775808.0;
constexpr double kBeyond = 9223372036854775808.0;

// The number of a text that is only decimal digits, with one "-" before them allowed, when it
// has at most 15 digits: the number reader gives such a text its exact integer value (every
// partial sum of its digits is exact in a double), so it is read here directly. False for any
// other text, which goes to the reader.
bool ReadPlainInteger(const char* text, double& value) {
    if (text == nullptr) {
        return false;
    }
    const bool negative = text[0] == '-';
    const char* p = negative ? text + 1 : text;
    std::int64_t number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 15) {
            return false;
        }
        number = number * 10 + (*p - '0');
    }
    if (*p != '\0' || digits == 0) {
        return false;
    }
    // "-0" is read as 0, not as -0.
    value = static_cast<double>(negative ? -number : number);
    return true;
}

// Below this magnitude the number writer gives an integer its plain decimal digits, with "-" for
// a negative one (from 2^30 on it takes the exponent form).
constexpr std::int64_t kPlainDigitsBelow = 1000000000;

}  // namespace

TpifInt::TpifInt(TAnsiString parameterName, std::int64_t initial, std::int64_t upperBound,
                 std::int64_t lowerBound, bool upperIsExclusive, bool lowerIsExclusive)
    : TParametrIniFayla(std::move(parameterName), kKindInt),
      upperExclusive(upperIsExclusive),
      lowerExclusive(lowerIsExclusive),
      upper(upperBound),
      lower(lowerBound) {
    SetValue(initial);
}

TpifInt::~TpifInt() = default;

bool TpifInt::SetValue(std::int64_t v) {
    // Only one bound is reported for a value, the upper one first; with the checks off every
    // value is stored. Bounds are shown through their double, like every number of the program.
    if (limitChecks) {
        if (!upperExclusive && v > upper) {
            ReportBound("меньше или равно"_cp, static_cast<double>(upper));
            return false;
        }
        if (upperExclusive && v >= upper) {
            ReportBound("меньше"_cp, static_cast<double>(upper));
            return false;
        }
        if (!lowerExclusive && v < lower) {
            ReportBound("больше или равно"_cp, static_cast<double>(lower));
            return false;
        }
        if (lowerExclusive && v <= lower) {
            ReportBound("больше"_cp, static_cast<double>(lower));
            return false;
        }
    }
    value = v;
    return true;
}

TAnsiString TpifInt::ToText() const {
    // Saving a large file writes many integers: where the writer's text is known to be the plain
    // decimal form, it is made directly.
    if (value > -kPlainDigitsBelow && value < kPlainDigitsBelow) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return TAnsiString(digits, static_cast<std::uint32_t>(end - digits));
    }
    return FloatToText(static_cast<double>(value), 0);
}

bool TpifInt::FromText(TAnsiString text, std::int32_t lineNumber) {
    // Only the locale's decimal separator is accepted in a fraction.
    double x = 0;
    if (!ReadPlainInteger(text.Data(), x) && TextToNumber(x, text.Data(), true) != kNumberOk) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    // The value is rounded in 64 bits, so that numbers beyond 32 bits meet the 64-bit bounds
    // instead of being cut; a number that no 64-bit value can hold is refused.
    if (!(x >= kLowest && x < kBeyond)) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    return SetValue(RoundToInt64(x));
}
