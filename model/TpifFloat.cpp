#include "model/TpifFloat.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr std::uint64_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

// The text that FloatToText(x, digits) gives, made directly where it is certain to be the same;
// false where it is not, and the caller asks the writer. The writer finds the digits one by one
// and rounds half toward zero at the last place asked for; a value within a thousandth of a unit
// of that place from a number N of such units (and far from a half) always comes out as N, with
// trailing zeros of the fraction and a bare separator dropped. The bounds keep every such value
// in the writer's fixed-point form (magnitudes from 10^-4 to below 10^8) and its rounding errors
// far below a unit (below 10^12 units).
// The bytes go to out, which has room for kQuickTextRoom; returns their count, 0 where the form
// is not certain.
constexpr std::uint32_t kQuickTextRoom = 40;
std::uint32_t QuickTextInto(double x, std::uint8_t digits, char* out) {
    if (digits >= std::size(kPowersOfTen)) {
        return 0;
    }
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-4 && magnitude < 1e8)) {
        return 0;
    }
    const double scaled = magnitude * kPowersOfTen[digits];
    const double units = std::round(scaled);
    if (!(scaled < 1e12) || units == 0 || std::fabs(scaled - units) > 1e-3) {
        return 0;
    }
    const auto n = static_cast<std::uint64_t>(units);
    const std::uint64_t unit = kIntegerPowersOfTen[digits];
    std::uint64_t fraction = n % unit;
    std::uint64_t whole = n / unit;

    int fractionLength = digits;
    while (fractionLength > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --fractionLength;
    }
    // The length first, so that the digits go straight to their places, last one first.
    std::uint32_t wholeLength = 1;
    for (std::uint64_t rest = whole / 10; rest != 0; rest /= 10) {
        ++wholeLength;
    }
    const auto length = static_cast<std::uint32_t>(std::signbit(x) ? 1 : 0) + wholeLength +
                        (fractionLength > 0 ? 1 + fractionLength : 0);
    char* p = out + length;
    for (int i = 0; i < fractionLength; ++i) {
        *--p = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    if (fractionLength > 0) {
        *--p = GetNumberFormat().decimalSeparator;
    }
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(x)) {
        *--p = '-';
    }
    return length;
}

bool QuickText(double x, std::uint8_t digits, TAnsiString& text) {
    char bytes[kQuickTextRoom];
    const std::uint32_t length = QuickTextInto(x, digits, bytes);
    if (length == 0) {
        return false;
    }
    text = TAnsiString(bytes, length);
    return true;
}

// Whether the quick text of x, which reads back as x's own number of units, stays within the
// bounds on reading back: only a bound within one unit of its last digit can refuse it.
bool ClearOfBounds(double x, std::uint8_t digits, double lower, double upper) {
    const double unit = 1.0 / kPowersOfTen[digits];
    return x - lower > unit && upper - x > unit;
}

// The text FloatToText(x, digits) gives: made directly where that is certain, else the writer's.
TAnsiString WrittenText(double x, std::uint8_t digits) {
    TAnsiString text;
    if (QuickText(x, digits, text)) {
        return text;
    }
    return FloatToText(x, digits);
}

bool ReadSilently(const TAnsiString& text, double& x) {
    return TextToNumber(x, text.Data(), false) == kNumberOk;
}

// How far a value may be moved, in units of its last binary place, to reach one that a text reads
// back as exactly: the nearest such value lies within a few dozen units.
constexpr int kFurthestStep = 64;

// The number of significant digits up to which the exponent form is tried: the reader takes 30
// fraction digits, and in trials over random doubles no value needed more than 22.
constexpr std::int32_t kMostTriedDigits = 24;

// Digits of an integer mantissa: beyond 19 its sum is no longer exact in any case.
constexpr std::int32_t kMostIntegerMantissaDigits = 19;

// The fraction digits beyond which FloatToText asks for the full precision of the double.
constexpr int kFullPrecisionDigits = 17;

// The reader takes 30 digits after the separator, and 31 bytes before it with the sign: a fixed
// point text is no longer than this, and has no more fraction digits.
constexpr std::int32_t kMostFixedDigits = 30;
constexpr std::uint32_t kLongestFixedText = 31 + 1 + 30;

// x moved by steps units of its last binary place, toward +infinity for positive steps.
double Stepped(double x, int steps) {
    const double toward = steps > 0 ? HUGE_VAL : -HUGE_VAL;
    for (int i = 0; i < std::abs(steps); ++i) {
        x = std::nextafter(x, toward);
    }
    return x;
}

}  // namespace

TpifFloat::TpifFloat(TAnsiString parameterName, double initial, double upperBound,
                     double lowerBound, std::uint8_t digits, bool upperIsExclusive,
                     bool lowerIsExclusive)
    : TParametrIniFayla(std::move(parameterName), kKindFloat),
      fractionDigits(digits),
      upperExclusive(upperIsExclusive),
      lowerExclusive(lowerIsExclusive),
      upper(upperBound),
      lower(lowerBound) {
    if (!SetValue(initial)) {
        SetValue((lower + upper) * 0.5);
    }
}

TpifFloat::~TpifFloat() = default;

bool TpifFloat::WithinBounds(double x) const {
    // Only one bound is reported for a value, the upper one first.
    if (!upperExclusive && x > upper) {
        ReportBound("меньше или равно"_cp, upper);
        return false;
    }
    if (upperExclusive && x >= upper) {
        ReportBound("меньше"_cp, upper);
        return false;
    }
    if (!lowerExclusive && x < lower) {
        ReportBound("больше или равно"_cp, lower);
        return false;
    }
    if (lowerExclusive && x <= lower) {
        ReportBound("больше"_cp, lower);
        return false;
    }
    return true;
}

bool TpifFloat::SetValue(double x) {
    // With the checks off, a value above an inclusive upper bound is still refused (silently);
    // everything else is stored.
    if (limitChecks ? !WithinBounds(x) : !upperExclusive && x > upper) {
        return false;
    }
    value = x;
    return true;
}

bool TpifFloat::CheckOwnLimits() const {
    return WithinBounds(value);
}

bool TpifFloat::Accepts(double x) const {
    return !(upperExclusive ? x >= upper : x > upper) && !(lowerExclusive ? x <= lower : x < lower);
}

bool TpifFloat::Settles(const TAnsiString& text, double x) const {
    // The empty text, which the writer gives when its buffer is too small, reads as 0.
    if (text.IsEmpty() && x != 0) {
        return false;
    }
    // At the full precision of the double no other value stands for x: its text must read back
    // as x itself.
    double back = 0;
    return ReadSilently(text, back) && Accepts(back) &&
           (fractionDigits < kFullPrecisionDigits || back == x) &&
           WrittenText(back, fractionDigits) == text;
}

bool TpifFloat::DeclaredText(double x, TAnsiString& text) const {
    if (QuickText(x, fractionDigits, text)) {
        // A text of the quick form always reads back to a value with the same text.
        if (ClearOfBounds(x, fractionDigits, lower, upper)) {
            return true;
        }
    } else {
        text = FloatToText(x, fractionDigits);
    }
    if (Settles(text, x)) {
        return true;
    }
    // A text that reads back, but as a value written otherwise ("-0", a leading "0" kept free for
    // a carry, a last digit beyond the double's precision): the text of that value keeps the
    // declared precision.
    // That value must still be x at the declared precision: a carry that the writer lost
    // («9.99e29» written as zeros) reads back as another number, which is no text of x at all.
    // At the full precision of the double only x itself is.
    double back = 0;
    const double within = fractionDigits < kFullPrecisionDigits
                              ? 0.5 * std::pow(10.0, -fractionDigits) + std::fabs(x) * 1e-15
                              : 0.0;
    if ((!text.IsEmpty() || x == 0) && ReadSilently(text, back) && Accepts(back) &&
        std::fabs(back - x) <= within) {
        TAnsiString again = WrittenText(back, fractionDigits);
        if (Settles(again, back)) {
            text = again;
            return true;
        }
    }
    return false;
}

bool TpifFloat::ExactText(double x, TAnsiString& text) const {
    double back = 0;
    const auto exact = [&](const TAnsiString& candidate) {
        if (ReadSilently(candidate, back) && back == x) {
            text = candidate;
            return true;
        }
        return false;
    };
    for (int digits = fractionDigits + 1; digits <= kFullPrecisionDigits; ++digits) {
        const TAnsiString candidate = FloatToText(x, digits);
        // More digits only make a text longer: once the reader refuses one, it refuses the rest.
        if (candidate.IsEmpty() || !ReadSilently(candidate, back)) {
            break;
        }
        if (exact(candidate)) {
            return true;
        }
    }
    for (std::int32_t digits = 0; digits <= kMostFixedDigits; ++digits) {
        const TAnsiString candidate = FloatToFixedText(x, digits);
        if (candidate.Length() > kLongestFixedText) {
            break;
        }
        if (exact(candidate)) {
            return true;
        }
    }
    for (std::int32_t digits = 1; digits <= kMostTriedDigits; ++digits) {
        if (exact(FloatToExponentText(x, digits))) {
            return true;
        }
    }
    // The reader sums the digits of an integer mantissa exactly and rounds only once more, so
    // this form reaches most of the values that the one above misses.
    for (std::int32_t digits = 1; digits <= kMostIntegerMantissaDigits; ++digits) {
        if (exact(FloatToExponentText(x, digits, digits))) {
            return true;
        }
    }
    return false;
}

TAnsiString TpifFloat::ToText() const {
    TAnsiString text;
    // A value outside the limits (a declared start value) reads back refused whatever its text.
    if (DeclaredText(value, text) || !Accepts(value)) {
        return text;
    }
    // The value itself, or else the nearest value that a text reads back as exactly, or that has a
    // declared text of its own; the number reader does not round correctly, so some doubles are
    // the exact reading of no text at all. Either text is what the next save writes again.
    for (int i = 0; i <= 2 * kFurthestStep; ++i) {
        const int steps = (i + 1) / 2 * (i % 2 != 0 ? 1 : -1);
        const double x = Stepped(value, steps);
        if (steps != 0 && !Accepts(x)) {
            continue;
        }
        TAnsiString found;
        if ((steps != 0 && DeclaredText(x, found)) || ExactText(x, found)) {
            return found;
        }
    }
    return text;
}

std::uint32_t TpifFloat::TextInto(char* out, std::uint32_t room) const {
    // The first text that ToText tries, where it is taken at once.
    if (room < kQuickTextRoom) {
        return kTextNotWritten;
    }
    const std::uint32_t length = QuickTextInto(value, fractionDigits, out);
    return length > 0 && ClearOfBounds(value, fractionDigits, lower, upper) ? length
                                                                            : kTextNotWritten;
}

bool TpifFloat::FromText(TAnsiString text, std::int32_t lineNumber) {
    // Both "," and "." are accepted: the other separator becomes the locale's one first, and the
    // message quotes the text as changed.
    const NumberFormat& format = GetNumberFormat();
    if (char* bytes = text.CStr()) {
        ReplaceByte(bytes, format.decimalSeparator, format.otherSeparator, text.Length());
    }
    double x = 0;
    if (TextToNumber(x, text.Data(), true) != kNumberOk) {
        ReportBadValue(text, lineNumber);
        return false;
    }
    return SetValue(x);
}
