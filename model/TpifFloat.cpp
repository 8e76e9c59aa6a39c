#include "model/TpifFloat.h"

#include <utility>

#include "foundation/Operaciisostrokami.h"
#include "foundation/Preobrazovaniechisel.h"
#include "foundation/Vvodchisel2.h"
#include "platform/Codepage.h"

TpifFloat::TpifFloat(TAnsiString parameterName, double initial, double upperBound,
                     double lowerBound, std::uint8_t digits, bool upperIsExclusive,
                     bool lowerIsExclusive)
    : TParametrIniFayla(std::move(parameterName), kKindFloat),
      upper(upperBound),
      lower(lowerBound),
      fractionDigits(digits),
      upperExclusive(upperIsExclusive),
      lowerExclusive(lowerIsExclusive) {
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
