#include "model/TpifInt.h"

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

}  // namespace

TpifInt::TpifInt(TAnsiString parameterName, std::int64_t initial, std::int64_t upperBound,
                 std::int64_t lowerBound, bool upperIsExclusive, bool lowerIsExclusive)
    : TParametrIniFayla(std::move(parameterName), kKindInt),
      upper(upperBound),
      lower(lowerBound),
      upperExclusive(upperIsExclusive),
      lowerExclusive(lowerIsExclusive) {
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
    return FloatToText(static_cast<double>(value), 0);
}

bool TpifInt::FromText(TAnsiString text, std::int32_t lineNumber) {
    // Only the locale's decimal separator is accepted in a fraction.
    double x = 0;
    if (TextToNumber(x, text.Data(), true) != kNumberOk) {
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
