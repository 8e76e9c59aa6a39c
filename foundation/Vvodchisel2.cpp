#include "foundation/Vvodchisel2.h"

#include <cmath>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Preobrazovaniechisel.h"

namespace {

constexpr std::uint32_t kTextBufferSize = 100;

// Below this many integer digits (and above this many zero digits after the point) a double is
// written in fixed point.
constexpr std::int32_t kMostFixedDigits = 9;
constexpr std::int32_t kFewestFixedDigits = -5;

// The number of significant digits a double holds, as far as the writers go.
constexpr std::int32_t kFullPrecision = 17;

}  // namespace

TAnsiString IntToText(std::int32_t n) {
    return NumberToText(n, 1, 0, false, true);
}

TAnsiString FloatToText(double x, std::int32_t fractionDigits) {
    const std::int32_t d = DecimalDigits(x);
    const bool exponential = d > kMostFixedDigits || d < kFewestFixedDigits;
    if (fractionDigits >= kFullPrecision) {
        fractionDigits = kFullPrecision - d;
    }
    // A large magnitude is written with all its integer digits before the separator and the
    // exponent 0. d alone can be one short (always for a negative x, and just above a power of
    // ten), which would move the last integer digit into the exponent and round it away.
    std::int32_t intDigits = d;
    if (exponential && d > 0) {
        const double a = std::fabs(x);
        intDigits = DecimalDigits(a);
        if (a >= Power(10.0, intDigits)) {
            ++intDigits;
        }
    }
    return NumberToText(x, intDigits, fractionDigits, exponential, false);
}

TAnsiString NumberToText(double x, std::int32_t intDigits, std::int32_t fractionDigits,
                         bool exponential, bool keepZeros) {
    // One spare byte keeps a text of exactly kTextBufferSize bytes NUL-terminated.
    char buf[kTextBufferSize + 1];
    std::uint32_t length =
        FormatNumber(buf, kTextBufferSize, x, intDigits, fractionDigits, exponential);
    if (length == 0) {
        return TAnsiString();
    }
    if (!keepZeros) {
        length = StripZeros(buf, length);
    }
    buf[length] = '\0';
    return TAnsiString(buf);
}
