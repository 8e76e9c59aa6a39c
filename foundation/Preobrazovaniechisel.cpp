#include "foundation/Preobrazovaniechisel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Matematicheskieoperacii.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/ReportError.h"
#include "platform/Codepage.h"
#include "platform/Locale.h"

namespace {

constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;

// The largest magnitude the writers print, and the decimal orders the reader accepts.
constexpr double kLargestPrinted = 1e307;
constexpr int kMaxOrder = 307;

// At most this many bytes before the separator (a minus sign included) and digits after it.
constexpr std::int64_t kMaxLeadingPower = 30;
constexpr std::int64_t kMaxFractionDigits = 30;

std::int32_t Fail(std::int32_t code, bool report) {
    if (report) {
        const char* text = nullptr;
        switch (code) {
            case kNumberNotANumber:
                text = "Строка не содержит цифр между разделителями."_cp;
                break;
            case kNumberOutOfRange:
                text = "Число выходит за допустимый диапазон значений."_cp;
                break;
            default:
                text =
                    "Порядок числа.\n Должен быть больше или равен -307 и меньше или равен 307."_cp;
                break;
        }
        ReportError(text, "Ошибка"_cp);
    }
    return code;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when [begin, end) holds at least one digit and nothing else, allowing one leading '-'
// where minusAllowed.
bool DigitsOnly(const char* begin, const char* end, bool minusAllowed) {
    if (minusAllowed && begin < end && *begin == '-') {
        ++begin;
    }
    if (begin == end) {
        return false;
    }
    return std::all_of(begin, end, IsDigit);
}

// Integers of this many decimal digits lie below 2^53.
constexpr std::int64_t kExactIntegerDigits = 15;

// Sums the digits of a number without an exponent, most significant first, each place value a
// power of ten and each partial sum rounded to double. False when the text has too many digits.
bool SumDigits(const char* text, std::uint32_t length, char separator, double& sum) {
    const char* s = FindByte(text, separator, length);
    const std::int64_t sepIndex = s != nullptr ? s - text : -1;
    std::int64_t c = s != nullptr ? sepIndex - 1 : static_cast<std::int64_t>(length) - 1;
    if (c > kMaxLeadingPower ||
        (s != nullptr && static_cast<std::int64_t>(length) - sepIndex - 1 > kMaxFractionDigits)) {
        return false;
    }
    std::uint32_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative) {
        i = 1;
        --c;
    }
    double acc = 0.0;
    // An integer part of at most 15 digits is summed as an integer: every partial sum of the
    // digits below is such an integer, which a double holds exactly, so the sum comes out the same.
    if (c < kExactIntegerDigits) {
        const std::uint32_t integerEnd =
            s != nullptr ? static_cast<std::uint32_t>(sepIndex) : length;
        std::int64_t whole = 0;
        for (; i < integerEnd; ++i) {
            whole = whole * 10 + (text[i] - '0');
            --c;
        }
        acc = static_cast<double>(whole);
    }
    for (; i < length; ++i) {
        if (text[i] == separator) {
            continue;
        }
        const long double digit = text[i] - '0';
        acc = static_cast<double>(acc + digit * Power(10.0, static_cast<double>(c)));
        --c;
    }
    sum = negative ? -acc : acc;
    return true;
}

// 10^n in extended precision, for the writers' comparisons.
long double TenTo(std::int64_t n) {
    return Power(10.0, static_cast<double>(n));
}

std::uint32_t Refuse(char* buf, std::uint32_t size) {
    if (size > 0) {
        buf[0] = '\0';
    }
    return 0;
}

}  // namespace

const NumberFormat& GetNumberFormat() {
    static const NumberFormat format = [] {
        NumberFormat f{};
        // A comma, or a locale that cannot be asked, gives ","; any other separator gives ".".
        const char asked = platform::UserDecimalSeparator();
        f.decimalSeparator = (asked == ',' || asked == '\0') ? ',' : '.';
        f.otherSeparator = f.decimalSeparator == ',' ? '.' : ',';
        f.exponentMark = 'e';
        f.minusSign = '-';
        f.zeroDigit = '0';
        for (int i = 0; i < 10; ++i) {
            f.digits[i] = static_cast<char>('0' + i);
        }
        return f;
    }();
    return format;
}

bool IsNumberText(const char* text, std::uint32_t length) {
    if (text == nullptr) {
        return false;
    }
    const NumberFormat& nf = GetNumberFormat();
    const char* end = text + length;
    const char* p = FindByte(text, nf.decimalSeparator, length);
    const char* e = FindByte(text, nf.exponentMark, length);
    if (p != nullptr && e != nullptr && p > e) {
        return false;
    }
    const char* integerEnd = p != nullptr ? p : (e != nullptr ? e : end);
    const char* fractionEnd = e != nullptr ? e : end;
    return DigitsOnly(text, integerEnd, true) &&
           (p == nullptr || DigitsOnly(p + 1, fractionEnd, false)) &&
           (e == nullptr || DigitsOnly(e + 1, end, true));
}

bool TextToNearestInt64(std::int64_t& value, const char* text, std::uint32_t length) {
    if (!IsNumberText(text, length)) {
        return false;
    }
    const NumberFormat& nf = GetNumberFormat();
    const char* end = text + length;
    const bool negative = text[0] == '-';
    const char* mark = FindByte(text, nf.exponentMark, length);
    const char* mantissaEnd = mark != nullptr ? mark : end;
    // The exponent saturates far beyond any order that can still give a 64-bit integer.
    std::int64_t order = 0;
    if (mark != nullptr) {
        const bool negativeOrder = mark[1] == '-';
        for (const char* p = mark + (negativeOrder ? 2 : 1); p < end; ++p) {
            order = std::min<std::int64_t>(order * 10 + (*p - '0'), std::int64_t{kMaxOrder} * 10);
        }
        if (negativeOrder) {
            order = -order;
        }
    }
    // The mantissa's digits without sign and separator, leading zeros dropped, with point the
    // number of them that lie before the decimal point once the exponent is applied.
    std::string digits;
    std::int64_t point = 0;
    bool beforeSeparator = true;
    for (const char* p = negative ? text + 1 : text; p < mantissaEnd; ++p) {
        if (*p == nf.decimalSeparator) {
            beforeSeparator = false;
            continue;
        }
        if (digits.empty() && *p == '0') {
            if (!beforeSeparator) {
                --point;
            }
            continue;
        }
        digits += *p;
        if (beforeSeparator) {
            ++point;
        }
    }
    point += order;
    if (digits.empty() || point < 0) {
        value = 0;  // below 0.1 in magnitude
        return true;
    }
    // Twenty digits or more lie beyond 2^64; nineteen fit an unsigned 64-bit integer.
    if (point > 19) {
        return false;
    }
    std::uint64_t magnitude = 0;
    for (std::int64_t i = 0; i < point; ++i) {
        const auto at = static_cast<std::size_t>(i);
        magnitude =
            magnitude * 10 + static_cast<std::uint64_t>(at < digits.size() ? digits[at] - '0' : 0);
    }
    const auto first = static_cast<std::size_t>(point);
    if (first < digits.size()) {
        const char next = digits[first];
        const bool beyondHalf = digits.find_first_not_of('0', first + 1) != std::string::npos;
        if (next > '5' || (next == '5' && (beyondHalf || magnitude % 2 != 0))) {
            if (magnitude == UINT64_MAX) {
                return false;
            }
            ++magnitude;
        }
    }
    constexpr std::uint64_t kLargest = INT64_MAX;
    if (negative) {
        if (magnitude > kLargest + 1) {
            return false;
        }
        value = magnitude == kLargest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > kLargest) {
            return false;
        }
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

std::int32_t TextToNumber(double& value, const char* text, bool report, double* exponent) {
    return TextToNumberN(value, text, StrLength(text), report, exponent);
}

std::int32_t TextToNumberN(double& value, const char* text, std::uint32_t length, bool report,
                           double* exponent) {
    if (text == nullptr) {
        value = 0.0;
        return kNumberOk;
    }
    if (!IsNumberText(text, length)) {
        return Fail(kNumberNotANumber, report);
    }
    const NumberFormat& nf = GetNumberFormat();
    double mantissa = 0.0;
    double order = 0.0;
    if (const char* e = FindByte(text, nf.exponentMark, length)) {
        // Both halves are numbers of the grammar on their own; they are read silently and any
        // failure of theirs counts as a range failure of the whole.
        const auto markIndex = static_cast<std::uint32_t>(e - text);
        if (TextToNumberN(mantissa, text, markIndex, false) != kNumberOk ||
            TextToNumberN(order, e + 1, length - markIndex - 1, false) != kNumberOk) {
            return Fail(kNumberOutOfRange, report);
        }
    } else if (!SumDigits(text, length, nf.decimalSeparator, mantissa)) {
        return Fail(kNumberOutOfRange, report);
    }
    if (exponent != nullptr) {
        value = mantissa;
        *exponent = order;
        return kNumberOk;
    }
    if (mantissa == 0.0) {
        value = 0.0;
        return kNumberOk;
    }
    const long double decimalOrder = BinaryExponent(mantissa) * kLog10Of2 + order;
    if (decimalOrder < -kMaxOrder || decimalOrder > kMaxOrder) {
        value = decimalOrder <= 0 ? 0.0 : std::copysign(kLargestPrinted, mantissa);
        return Fail(kNumberBadOrder, report);
    }
    const double power = Power(10.0, order);
    if (std::isinf(power) || power == 0.0) {
        // The number is within range while its power of ten alone is not («0.003e309»): the
        // power is taken in the wider type, where it is neither infinite nor 0.
        value = static_cast<double>(std::pow(10.0L, static_cast<long double>(order)) *
                                    static_cast<long double>(mantissa));
        return kNumberOk;
    }
    value = static_cast<double>(power * static_cast<long double>(mantissa));
    return kNumberOk;
}

bool DigitsCarryOut(double a, std::int64_t intLen, std::int64_t f) {
    // Where the double runs out of precision before the last place asked for, the rounding goes
    // at that coarser place, which the carry tests on the unit of the last place do not see.
    double acc = 0.0;
    std::int64_t place = intLen - 1;
    for (std::int64_t i = 0; i < intLen + f; ++i, --place) {
        const double u = Power(10.0, static_cast<double>(place));
        if (acc + u == acc) {
            break;
        }
        // The digit is 9 exactly when FormatFixed's search stops at once.
        if (!(acc + 9.0L * u < a)) {
            return false;
        }
        acc = static_cast<double>(acc + 9.0L * u);
    }
    return acc + 5.0L * Power(10.0, static_cast<double>(place)) < a;
}

std::int32_t DecimalDigits(double x) {
    // The estimate goes through single precision on purpose: the writers' layout depends on
    // exactly this estimate, including where it comes out one too low.
    const auto t = static_cast<float>(BinaryExponent(x) * kLog10Of2);
    std::int32_t r = Floor(t);
    if (static_cast<long double>(t) - r > 0.9L) {
        ++r;
    }
    const std::int32_t e = r + 1;
    return Power(10.0, e - 1) > x ? e - 1 : e;
}

std::uint32_t FormatFixed(char* buf, std::uint32_t size, double x, std::int32_t intDigits,
                          std::int32_t fractionDigits) {
    bool negative = std::signbit(x);
    double a = std::fabs(x);
    std::int64_t k = DecimalDigits(a);
    const std::int64_t f = std::clamp(fractionDigits, 0, kMaxOrder);
    const long double halfUnit = 0.5L * TenTo(-f);
    if (!(a < kLargestPrinted)) {
        a = kLargestPrinted;
    } else if (a < halfUnit) {
        a = 0.0;
        negative = false;
    }
    // Room for a carry out of the first digit, which also mends an estimate one too low.
    if (k > 0 && (halfUnit + a >= TenTo(k) || DigitsCarryOut(a, k, f))) {
        ++k;
    }
    const std::int64_t intLen = std::max<std::int64_t>(k, 1);
    const std::int64_t zeros = intDigits > k ? std::max<std::int64_t>(intDigits - intLen, 0) : 0;
    const std::int64_t body = intLen + f + (f > 0 ? 1 : 0);
    const std::int64_t total = (negative ? 1 : 0) + zeros + body;
    if (buf == nullptr) {
        return static_cast<std::uint32_t>(total);
    }
    if (size < total) {
        return Refuse(buf, size);
    }
    char* p = buf;
    if (negative) {
        *p++ = '-';
    }
    std::memset(p, '0', static_cast<std::size_t>(zeros + body));
    char* const bodyStart = p + zeros;
    if (size > total) {
        buf[total] = '\0';
    }
    const char separator = GetNumberFormat().decimalSeparator;
    if (f > 0) {
        bodyStart[intLen] = separator;
    }

    // Each digit is the largest that keeps the running sum below the value, so an exact value
    // first comes out as ...999 and is set right by the rounding step below.
    double acc = 0.0;
    char* digit = bodyStart;
    std::int64_t place = intLen - 1;
    for (std::int64_t i = 0; i < intLen + f; ++i, ++digit, --place) {
        if (i == intLen) {
            ++digit;  // the separator
        }
        // Where the double holds no more digits the remaining positions stay zeros. Ending the
        // text here instead would drop integer places (1e20 would read back as about 1e16).
        if (acc + Power(10.0, static_cast<double>(place)) == acc) {
            break;
        }
        const double u = Power(10.0, static_cast<double>(place));
        int d = 9;
        while (d > 0 && !(acc + static_cast<long double>(d) * u < a)) {
            --d;
        }
        *digit = static_cast<char>('0' + d);
        acc = static_cast<double>(acc + static_cast<long double>(d) * u);
    }
    // Round half toward zero at the first position not written. This also runs when the double
    // ran out of precision, so that 0.1 with 17 digits does not end in ...09999999999999999.
    const double u = Power(10.0, static_cast<double>(place));
    if (acc + 5.0L * u < a) {
        for (char* q = digit - 1; q >= bodyStart; --q) {
            if (*q == separator) {
                continue;
            }
            if (*q != '9') {
                ++*q;
                break;
            }
            *q = '0';
        }
    }
    return static_cast<std::uint32_t>(total);
}

std::uint32_t FormatNumber(char* buf, std::uint32_t size, double x, std::int32_t intDigits,
                           std::int32_t fractionDigits, bool exponential) {
    if (!exponential) {
        return FormatFixed(buf, size, x, intDigits, fractionDigits);
    }
    std::int64_t w = std::max(intDigits, 1);
    std::int64_t f = std::max(fractionDigits, 0);
    bool negative = std::signbit(x);
    double a = std::fabs(x);
    if (!(a <= kLargestPrinted)) {
        a = kLargestPrinted;
    }
    std::int64_t k = DecimalDigits(a);
    std::int64_t shift = w - k;
    std::int64_t e = k - w;
    // The last printed digit must not lie below 10^-307.
    if (e - f < -kMaxOrder) {
        if (e >= -kMaxOrder) {
            f = e + kMaxOrder;
        } else if (w + e - 1 < -kMaxOrder) {
            a = 0.0;
            negative = false;
            k = w;
            shift = 0;
            e = 0;
        } else {
            w = 1;
            shift = 1 - k;
            e = k - 1;
            f = e + kMaxOrder;
        }
    }
    // Rounding at the last digit can carry into a new leading digit.
    if (0.5L * TenTo(e - f) + a >= TenTo(k) || DigitsCarryOut(a, k, w + f - k)) {
        ++k;
        ++e;
        --shift;
    }
    const std::int64_t total = (negative ? 1 : 0) + w + (f > 0 ? 1 : 0) + f + (a != 0.0 ? 5 : 0);
    if (buf == nullptr) {
        return static_cast<std::uint32_t>(total);
    }
    if (size < total) {
        return Refuse(buf, size);
    }
    const auto scaled = static_cast<double>(a * TenTo(shift));
    std::uint32_t length = FormatFixed(buf, size, negative ? -scaled : scaled,
                                       static_cast<std::int32_t>(w), static_cast<std::int32_t>(f));
    if (length > total) {
        return Refuse(buf, size);
    }
    if (a != 0.0) {
        // length <= total - 5 in every layout the checks above allow; a mantissa that came out
        // longer leaves no room for the exponent, and the whole text is refused.
        if (length + 1 >= size) {
            return Refuse(buf, size);
        }
        buf[length] = GetNumberFormat().exponentMark;
        const std::uint32_t exponentLength =
            FormatFixed(buf + length + 1, size - length - 1, static_cast<double>(e), 3, 0);
        length += 1 + exponentLength;
        if (exponentLength == 0 || length > total) {
            return Refuse(buf, size);
        }
    }
    return length;
}

std::uint32_t StripZeros(char* buf, std::uint32_t length) {
    const NumberFormat& nf = GetNumberFormat();
    if (FindByte(buf, nf.decimalSeparator, length) == nullptr) {
        return length;
    }
    // A run of zeros right after 'e' is a positive exponent's padding; a '-' there stops the run,
    // so negative exponents keep their three digits.
    if (char* e = FindByte(buf, nf.exponentMark, length)) {
        length = RemoveRun(buf, e + 1, nf.zeroDigit, true, length);
        if (e == buf + length - 1) {
            length = RemoveRun(buf, e, nf.exponentMark, true, length);
        }
    }
    const auto mantissaEnd = [&]() -> char* {
        const char* e = FindByte(buf, nf.exponentMark, length);
        const std::uint32_t end = e != nullptr ? static_cast<std::uint32_t>(e - buf) : length;
        return end > 0 ? buf + end - 1 : nullptr;
    };
    length = RemoveRun(buf, mantissaEnd(), nf.zeroDigit, false, length);
    length = RemoveRun(buf, mantissaEnd(), nf.decimalSeparator, false, length);
    return length;
}
