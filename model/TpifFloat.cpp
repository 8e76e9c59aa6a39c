#include "model/TpifFloat.h"

#include <cmath>
#include <cstdint>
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
bool QuickText(double x, std::uint8_t digits, TAnsiString& text) {
    if (digits >= std::size(kPowersOfTen)) {
        return false;
    }
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-4 && magnitude < 1e8)) {
        return false;
    }
    const double scaled = magnitude * kPowersOfTen[digits];
    const double units = std::round(scaled);
    if (!(scaled < 1e12) || units == 0 || std::fabs(scaled - units) > 1e-3) {
        return false;
    }
    const auto n = static_cast<std::uint64_t>(units);
    const std::uint64_t unit = kIntegerPowersOfTen[digits];
    std::uint64_t fraction = n % unit;
    std::uint64_t whole = n / unit;

    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    int fractionLength = digits;
    while (fractionLength > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --fractionLength;
    }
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
    text = TAnsiString(p, static_cast<std::uint32_t>(end - p));
    return true;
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

bool TpifFloat::SetValue(double x) {
    // Only one bound is reported for a value, the upper one first. With the checks off, a value
    // above an inclusive upper bound is still refused (silently); everything else is stored.
    if (!upperExclusive && x > upper) {
        if (limitChecks) {
            ReportBound("меньше или равно"_cp, upper);
        }
        return false;
    }
    if (limitChecks) {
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
    }
    value = x;
    return true;
}

TAnsiString TpifFloat::ToText() const {
    TAnsiString text;
    if (QuickText(value, fractionDigits, text)) {
        return text;
    }
    return FloatToText(value, fractionDigits);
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
