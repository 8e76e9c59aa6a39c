#include "foundation/Vvodchisel2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"

namespace {

constexpr std::uint32_t kTextBufferSize = 100;

// Below this many integer digits (and above this many zero digits after the point) a double is
// written in fixed point.
constexpr std::int32_t kMostFixedDigits = 9;
constexpr std::int32_t kFewestFixedDigits = -5;

// The number of significant digits a double holds, as far as the writers go.
constexpr std::int32_t kFullPrecision = 17;

// From these magnitudes on, positive and negative, FloatToText writes an integer in the exponent
// form with the exponent 0.
constexpr std::int64_t kPositiveExponentFormFrom = std::int64_t{1} << 30;
constexpr std::int64_t kNegativeExponentFormFrom = -(std::int64_t{1} << 33);

// More significant digits than this the exponent writer does not make: far beyond what a double
// holds, and well within the 30 fraction digits that the reader takes.
constexpr std::int32_t kMostExponentDigits = 40;

}  // namespace

TAnsiString IntToText(std::int32_t n) {
    return NumberToText(n, 1, 0, false, true);
}

std::uint32_t Int64TextInto(std::int64_t v, char* out) {
    char* end = std::to_chars(out, out + kInt64TextRoom, v).ptr;
    if (v >= kPositiveExponentFormFrom || v <= kNegativeExponentFormFrom) {
        // The text's length is the result: it has no NUL to keep.
        std::memcpy(end, "e000", 4);  // NOLINT(bugprone-not-null-terminated-result)
        end += 4;
    }
    return static_cast<std::uint32_t>(end - out);
}

TAnsiString Int64ToText(std::int64_t v) {
    char text[kInt64TextRoom];
    return TAnsiString(text, Int64TextInto(v, text));
}

TAnsiString FloatToExponentText(double x, std::int32_t significantDigits,
                                std::int32_t integerDigits) {
    if (!std::isfinite(x)) {
        return TAnsiString();
    }
    if (x == 0.0) {
        return TAnsiString("0");
    }
    const std::int32_t digits = std::clamp(significantDigits, 1, kMostExponentDigits);
    const std::int32_t whole = std::clamp(integerDigits, 1, digits);
    // The standard conversion gives the correctly rounded digits as "d.ddde+NN", independent of
    // the C library's locale; they are then laid out as FormatNumber lays out its exponent form.
    char scientific[64];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, x,
                                    std::chars_format::scientific, digits - 1)
                          .ptr;
    const char* mark = static_cast<const char*>(std::memchr(scientific, 'e', end - scientific));
    if (mark == nullptr) {
        return TAnsiString();
    }
    const NumberFormat& nf = GetNumberFormat();
    char text[96];
    std::uint32_t length = 0;
    std::int32_t placed = 0;
    for (const char* p = scientific; p < mark; ++p) {
        if (*p == '-') {
            text[length++] = nf.minusSign;
            continue;
        }
        if (*p == '.') {
            continue;
        }
        if (placed == whole) {
            text[length++] = nf.decimalSeparator;
        }
        text[length++] = *p;
        ++placed;
    }
    int order = 0;
    std::from_chars(mark[1] == '+' ? mark + 2 : mark + 1, end, order);
    order -= whole - 1;
    length += static_cast<std::uint32_t>(std::snprintf(text + length, sizeof text - length,
                                                       "%c%s%03d", nf.exponentMark,
                                                       order < 0 ? "-" : "", std::abs(order)));
    length = StripZeros(text, length);
    return TAnsiString(text, length);
}

TAnsiString FloatToFixedText(double x, std::int32_t fractionDigits) {
    if (!std::isfinite(x)) {
        return TAnsiString();
    }
    // 309 integer digits at most, a sign, a separator and the fraction digits.
    char text[320 + kMostExponentDigits];
    const std::int32_t digits = std::clamp(fractionDigits, 0, kMostExponentDigits);
    char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, digits).ptr;
    const auto length = static_cast<std::uint32_t>(end - text);
    ReplaceByte(text, GetNumberFormat().decimalSeparator, '.', length);
    return TAnsiString(text, StripZeros(text, length));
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
        if (a >= Power(10.0, intDigits) ||
            DigitsCarryOut(a, intDigits, std::max(fractionDigits, 0))) {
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
