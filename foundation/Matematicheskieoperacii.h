#pragma once
// Power, rounding and floor for the number reader and writers. Powers of ten with an integer
// exponent are exact to the last bit, so that reading and writing a number never depends on the
// accuracy of the C library's pow.

#include <cstdint>

// base raised to exponent; 0 when base is 0. For base 10 and an integer exponent the result is
// 10^exponent correctly rounded to double (0 below 10^-323, infinity above 10^308); other
// arguments are evaluated in extended precision and rounded to double.
double Power(double base, double exponent);

// The precision of the first estimates from which the table of powers of ten behind Power is
// searched out. The search is exact in integers, so the table comes out the same from any of them.
enum class PowerEstimate { LongDouble, Double, Single };

// Builds the table of powers of ten anew from estimates of the given precision and uses it from
// then on; the table is built from long double estimates on first use. For tests that stand in
// for a platform or a tool whose long double has no more precision than double.
void RebuildPowersOfTen(PowerEstimate precision);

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
