#pragma once
// Power, rounding and floor for the number reader and writers. Powers of ten with an integer
// exponent are exact to the last bit, so that reading and writing a number never depends on the
// accuracy of the C library's pow.

#include <cstdint>

// base raised to exponent; 0 when base is 0. For base 10 and an integer exponent the result is
// 10^exponent correctly rounded to double (0 below 10^-323, infinity above 10^308); other
// arguments are evaluated in extended precision and rounded to double.
double Power(double base, double exponent);

// The nearest 32-bit integer, a tie going to the even integer. NaN and values outside the 32-bit
// range give INT32_MIN, as the processor's conversion does.
std::int32_t RoundToInt(double x);

// The nearest 64-bit integer, a tie going to the even integer; for integers beyond 32 bits. NaN and
// values outside [-2^63, 2^63) give INT64_MIN.
std::int64_t RoundToInt64(double x);

// The largest 32-bit integer not above x. NaN and results outside the 32-bit range give INT32_MIN.
std::int32_t Floor(double x);

// The unbiased binary exponent of x: its 11-bit exponent field minus 1023, the sign ignored
// (-1023 for zero and subnormals, 1024 for infinities and NaN).
std::int32_t BinaryExponent(double x);
