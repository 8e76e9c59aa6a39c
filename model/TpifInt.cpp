#include "model/TpifInt.h"

#include <cmath>
#include <utility>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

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

// Below this magnitude a value is the nearest integer of the double that the number reader gives;
// from here on a double no longer holds every integer, and the digits of the text are rounded
// instead.
constexpr double kExactInDouble = 9007199254740992.0;  // 2^53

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

bool TpifInt::WithinBounds(std::int64_t v) const {
    // Only one bound is reported for a value, the upper one first. Bounds are shown through
    // their double, like every number of the program.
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
    return true;
}

bool TpifInt::SetValue(std::int64_t v) {
    // With the checks off every value is stored.
    if (limitChecks && !WithinBounds(v)) {
        return false;
    }
    value = v;
    return true;
}

bool TpifInt::CheckOwnLimits() const {
    return WithinBounds(value);
}

TAnsiString TpifInt::ToText() const {
    // The number writer's text of the value converted to double, but with the value's own digits:
    // beyond 2^53 the double would change them.
    return Int64ToText(value);
}

std::uint32_t TpifInt::TextInto(char* out, std::uint32_t room) const {
    return room >= kInt64TextRoom ? Int64TextInto(value, out) : kTextNotWritten;
}

bool TpifInt::FromText(TAnsiString text, std::int32_t lineNumber) {
    // Only the locale's decimal separator is accepted in a fraction.
    double x = 0;
    if (!ReadPlainInteger(text.Data(), x) && TextToNumber(x, text.Data(), true) != kNumberOk) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    // The value is rounded in 64 bits, so that numbers beyond 32 bits meet the 64-bit bounds
    // instead of being cut; a number that no 64-bit value can hold is refused. Beyond 2^53 the
    // digits of the text are rounded instead of the double, which has lost some of them.
    std::int64_t v = 0;
    if (std::fabs(x) < kExactInDouble) {
        v = RoundToInt64(x);
    } else if (!TextToNearestInt64(v, text.Data(), StrLength(text.Data()))) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    return SetValue(v);
}
