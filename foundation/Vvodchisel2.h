#pragma once
// Number writers that produce texts: integers, doubles with a chosen number of fraction digits
// (switching to an exponent form for very large and very small magnitudes), and the general
// writer beneath them. Every number the program shows or saves is written here.

#include <cstdint>

#include "foundation/Tansistring.h"

// Decimal text of n: "-" for negative values, no leading zeros, "0" for zero.
TAnsiString IntToText(std::int32_t n);

// Text of x with at most fractionDigits fraction digits, trailing zeros removed. Magnitudes from
// 2^30 (negative: from 2^33) take the exponent form with all integer digits and the exponent 0
// ("1234567890e000", stripped to "1234567890" when fraction digits were asked for); the smallest
// magnitudes take the form "1,2345e-007". A fractionDigits of 17 or more asks for every digit the
// double holds.
TAnsiString FloatToText(double x, std::int32_t fractionDigits);

// The text that FloatToText(v, 0) gives for the integer v, made from v's own digits so that an
// integer beyond 2^53, which a double does not hold exactly, keeps every digit: plain decimal
// digits ("-" for a negative v), and from 2^30 up and from -2^33 down the digits followed by
// "e000".
TAnsiString Int64ToText(std::int64_t v);
// The bytes of Int64ToText(v) written to out, which has room for kInt64TextRoom bytes; returns
// their count.
inline constexpr std::uint32_t kInt64TextRoom = 32;
std::uint32_t Int64TextInto(std::int64_t v, char* out);

// x in the exponent form with significantDigits digits in all (at least 1), rounded to the nearest,
// of which integerDigits (1 .. significantDigits) stand before the separator; the zeros that
// StripZeros removes are removed ("1,5e31", "1e031", "-2,25e-007", with all digits before the
// separator "15e030"). Unlike FloatToText it has no limit on the magnitude or on the number of
// digits that the number reader would take. Zero gives "0"; NaN and infinities the empty text.
TAnsiString FloatToExponentText(double x, std::int32_t significantDigits,
                                std::int32_t integerDigits = 1);

// x with fractionDigits digits after the separator (0 .. 40), rounded to the nearest, the zeros
// that StripZeros removes removed ("1412,17", "-0,5", "17726081865083648"). Unlike FloatToText it
// has no limit on the magnitude or on the number of digits that the number reader would take.
// NaN and infinities give the empty text.
TAnsiString FloatToFixedText(double x, std::int32_t fractionDigits);

// FormatNumber into a 100-byte buffer, then StripZeros unless keepZeros; the empty text when the
// number does not fit.
TAnsiString NumberToText(double x, std::int32_t intDigits, std::int32_t fractionDigits,
                         bool exponential, bool keepZeros);
