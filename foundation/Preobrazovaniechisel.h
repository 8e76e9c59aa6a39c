#pragma once
// The program's own number grammar and number writing: the process-wide number format taken from
// the user's locale, the reader with its result codes and messages, and the low-level writers that
// fill a caller's buffer with fixed-point or exponent-form text.

#include <cstdint>

// The bytes that numbers are read and written with. Filled once per process from the user's
// locale on first use; read-only afterwards.
struct NumberFormat {
    char decimalSeparator;  // ',' or '.'
    char otherSeparator;    // the other one of ',' and '.'
    char exponentMark;      // 'e', lower case only
    char minusSign;         // '-'
    char zeroDigit;         // '0'
    char digits[10];        // '0' .. '9'
};

const NumberFormat& GetNumberFormat();

// Result codes of the reader.
inline constexpr std::int32_t kNumberOk = 0;
inline constexpr std::int32_t kNumberNotANumber = -1;  // not a number of the grammar
inline constexpr std::int32_t kNumberOutOfRange = -2;  // too many digits, or a failed half
inline constexpr std::int32_t kNumberBadOrder = -3;    // decimal order outside -307 .. 307

// TextToNumberN over the bytes of text before its NUL.
std::int32_t TextToNumber(double& value, const char* text, bool report, double* exponent = nullptr);

// Reads the first length bytes of text as a number: an optional '-', digits, optionally the
// decimal separator and digits, optionally 'e', an optional '-' and digits. A null text reads as 0.
// value is written on success and on kNumberBadOrder (then 0 or +-1e307). With report on, a failure
// is reported through ReportError under the caption "Ошибка". With exponent given, value receives
// the mantissa and *exponent the decimal exponent, without the range test.
std::int32_t TextToNumberN(double& value, const char* text, std::uint32_t length, bool report,
                           double* exponent = nullptr);

// Whether the first length bytes of text form a number of the reader's grammar.
bool IsNumberText(const char* text, std::uint32_t length);

// The integer nearest to the number that the first length bytes of text write, a tie going to the
// even one. It is worked out on the decimal digits themselves, so that integers beyond 2^53, which
// a double no longer holds one by one, keep every digit. False, without a message and with value
// unchanged, when the text is not of the reader's grammar or the integer lies outside the signed
// 64-bit range.
bool TextToNearestInt64(std::int64_t& value, const char* text, std::uint32_t length);

// Writes x with fractionDigits digits after the separator (clamped to 0 .. 307) and at least
// intDigits digits before it, rounded half toward zero (an exact half goes down: 2.5 gives "2").
// Digits beyond the precision of the double are written as zeros. Returns the length written, with
// a NUL after it when the buffer has room. The first digit may be a '0' kept free for a carry.
// With a null buf, returns the length that would be written; when size is too small, stores a NUL
// at buf[0] (if size > 0) and returns 0.
std::uint32_t FormatFixed(char* buf, std::uint32_t size, double x, std::int32_t intDigits,
                          std::int32_t fractionDigits);

// With exponential, writes x as a mantissa of intDigits digits before the separator and
// fractionDigits after it, followed by 'e' and a signed exponent of at least three digits (no
// exponent for zero); otherwise FormatFixed. Buffer handling as FormatFixed.
std::uint32_t FormatNumber(char* buf, std::uint32_t size, double x, std::int32_t intDigits,
                           std::int32_t fractionDigits, bool exponential);

// Whether the digits that FormatFixed finds for the non-negative a, with intLen places before the
// separator and f after it, are nothing but nines that its rounding turns into a carry out of the
// first place: the text then needs one integer place more.
bool DigitsCarryOut(double a, std::int64_t intLen, std::int64_t f);

// Removes redundant zeros from a written number of length bytes: leading zeros of a positive
// exponent (and the 'e' when nothing is left of it), trailing fraction zeros and a separator left
// last. A text without the decimal separator is left alone. Returns the new length.
std::uint32_t StripZeros(char* buf, std::uint32_t length);

// The count of decimal digits before the point that the writers work with: for a positive x the
// number of integer digits (zero or negative below 1), possibly one too low just above a power of
// ten; for a negative x the estimate from its binary exponent alone.
std::int32_t DecimalDigits(double x);
