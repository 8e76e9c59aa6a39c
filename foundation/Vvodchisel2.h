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

// FormatNumber into a 100-byte buffer, then StripZeros unless keepZeros; the empty text when the
// number does not fit.
TAnsiString NumberToText(double x, std::int32_t intDigits, std::int32_t fractionDigits,
                         bool exponential, bool keepZeros);
