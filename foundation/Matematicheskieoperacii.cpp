#include "foundation/Matematicheskieoperacii.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// 10^n for these n is a finite non-zero double; outside, the rounded power is 0 or infinity.
constexpr int kMinTenExponent = -323;
constexpr int kMaxTenExponent = 308;

// A natural number of any size in little-endian 32-bit limbs, with just the arithmetic needed to
// compare a dyadic number with a power of ten exactly.
class Natural {
  public:
    explicit Natural(std::uint64_t v) {
        limbs_.push_back(static_cast<std::uint32_t>(v));
        limbs_.push_back(static_cast<std::uint32_t>(v >> 32));
        Trim();
    }

    void MultiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    friend Natural operator*(const Natural& a, const Natural& b) {
        Natural product(0);
        product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
                const std::uint64_t t = static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] +
                                        product.limbs_[i + j] + carry;
                product.limbs_[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            product.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
        }
        product.Trim();
        return product;
    }

    void ShiftLeft(int bits) {
        const int part = bits % 32;
        if (part != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry != 0) {
                limbs_.push_back(carry);
            }
        }
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
    }

    friend int Compare(const Natural& a, const Natural& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

  private:
    std::vector<std::uint32_t> limbs_;

    void Trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }
};

// The bits of a non-negative finite double as an integer: adjacent doubles have adjacent patterns,
// zero is 0, and the order of the patterns is the order of the values.
std::int64_t Pattern(double x) {
    return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(x));
}

double FromPattern(std::int64_t bits) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(bits));
}

// Whether 10^n, rounded to the nearest double with ties to even, lies above the double with the
// pattern bits: whether the midpoint between that double and the next one up lies below 10^n (or
// on it, when the double's last bit is odd). fivePower is 5^|n|. Exact in integers, so that it
// does not depend on the precision of any floating-point type.
bool RoundsAbove(std::int64_t bits, int n, const Natural& fivePower) {
    // A double of pattern b is M * 2^E with M its 52 fraction bits, plus 2^52 unless it is
    // subnormal; the next one up is at most one binary order above it.
    const auto split = [](std::int64_t b, std::uint64_t& m, int& e) {
        const auto u = static_cast<std::uint64_t>(b);
        const int field = static_cast<int>(u >> 52);
        m = u & ((std::uint64_t{1} << 52) - 1);
        if (field != 0) {
            m |= std::uint64_t{1} << 52;
        }
        e = (field != 0 ? field : 1) - 1075;
    };
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    int lowExponent = 0;
    int highExponent = 0;
    split(bits, low, lowExponent);
    split(bits + 1, high, highExponent);
    // The midpoint is (low + high') * 2^(lowExponent - 1), high' being high in low's units.
    const Natural sum(low + (high << (highExponent - lowExponent)));
    // Compare sum * 2^(lowExponent - 1) with 5^n * 2^n. For a negative n both sides are
    // multiplied by 5^-n, which leaves 2^n alone on the right.
    Natural left = n >= 0 ? sum : sum * fivePower;
    Natural right = n >= 0 ? fivePower : Natural(1);
    const int shift = (lowExponent - 1) - n;
    if (shift >= 0) {
        left.ShiftLeft(shift);
    } else {
        right.ShiftLeft(-shift);
    }
    const int sign = Compare(left, right);
    return sign < 0 || (sign == 0 && (bits & 1) != 0);
}

// 10^n rounded to the nearest double, ties to even, for kMinTenExponent <= n <= kMaxTenExponent,
// searched from a first estimate. The answer is the smallest pattern that does not round above;
// from the estimate the search strides out in doubling steps until it has the answer between two
// patterns, then halves that interval. Both loops are bounded by the 63 bits of a pattern, however
// far off the estimate is, and a good estimate costs two comparisons.
double CorrectlyRoundedPowerOfTen(int n, const Natural& fivePower, double estimate) {
    // The answer is a positive finite double: every pattern below 0 rounds above, and the
    // largest finite double does not.
    std::int64_t below = -1;
    std::int64_t notBelow = Pattern(std::numeric_limits<double>::max());
    const std::int64_t start =
        std::isfinite(estimate) && estimate > 0.0 ? Pattern(estimate) : notBelow / 2;
    if (RoundsAbove(start, n, fivePower)) {
        below = start;
        for (std::int64_t step = 1; notBelow - below > step; step *= 2) {
            if (!RoundsAbove(below + step, n, fivePower)) {
                notBelow = below + step;
                break;
            }
            below += step;
        }
    } else {
        notBelow = start;
        for (std::int64_t step = 1; notBelow - below > step; step *= 2) {
            if (RoundsAbove(notBelow - step, n, fivePower)) {
                below = notBelow - step;
                break;
            }
            notBelow -= step;
        }
    }
    while (notBelow - below > 1) {
        const std::int64_t middle = below + (notBelow - below) / 2;
        if (RoundsAbove(middle, n, fivePower)) {
            below = middle;
        } else {
            notBelow = middle;
        }
    }
    return FromPattern(notBelow);
}

using PowersOfTenTable = std::array<double, kMaxTenExponent - kMinTenExponent + 1>;

double Estimate(int n, PowerEstimate precision) {
    switch (precision) {
        case PowerEstimate::Double:
            return std::pow(10.0, static_cast<double>(n));
        case PowerEstimate::Single:
            return static_cast<double>(std::pow(10.0F, static_cast<float>(n)));
        case PowerEstimate::LongDouble:
            break;
    }
    return static_cast<double>(std::pow(10.0L, static_cast<long double>(n)));
}

PowersOfTenTable BuildPowersOfTen(PowerEstimate precision) {
    PowersOfTenTable powers{};
    const auto slot = [](int n) { return static_cast<std::size_t>(n - kMinTenExponent); };
    Natural five(1);
    for (int n = 0; n <= kMaxTenExponent; ++n, five.MultiplyBy(5)) {
        powers[slot(n)] = CorrectlyRoundedPowerOfTen(n, five, Estimate(n, precision));
    }
    five = Natural(5);
    for (int n = -1; n >= kMinTenExponent; --n, five.MultiplyBy(5)) {
        powers[slot(n)] = CorrectlyRoundedPowerOfTen(n, five, Estimate(n, precision));
    }
    return powers;
}

PowersOfTenTable& PowersOfTen() {
    static PowersOfTenTable table = BuildPowersOfTen(PowerEstimate::LongDouble);
    return table;
}

// x rounded to the nearest integer, ties to even, independent of the floating-point environment.
double RoundHalfEven(double x) {
    const double lower = std::floor(x);
    const double rest = x - lower;  // exact for every finite double
    if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        return lower + 1.0;
    }
    return lower;
}

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

void RebuildPowersOfTen(PowerEstimate precision) {
    PowersOfTen() = BuildPowersOfTen(precision);
}

double Power(double base, double exponent) {
    if (base == 0.0) {
        return 0.0;
    }
    if (base == 10.0 && std::trunc(exponent) == exponent) {
        if (exponent < kMinTenExponent) {
            return 0.0;
        }
        if (exponent > kMaxTenExponent) {
            return std::numeric_limits<double>::infinity();
        }
        return PowersOfTen()[static_cast<std::size_t>(static_cast<int>(exponent) -
                                                      kMinTenExponent)];
    }
    return static_cast<double>(
        std::pow(static_cast<long double>(base), static_cast<long double>(exponent)));
}

std::int32_t RoundToInt(double x) {
    const double r = RoundHalfEven(x);
    if (!(r >= -kTwo31 && r < kTwo31)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(r);
}

std::int64_t RoundToInt64(double x) {
    const double r = RoundHalfEven(x);
    if (!(r >= -kTwo63 && r < kTwo63)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(r);
}

std::int32_t Floor(double x) {
    const double r = std::floor(x);
    if (!(r >= -kTwo31 && r < kTwo31)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(r);
}

std::int32_t BinaryExponent(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return static_cast<std::int32_t>((bits >> 52) & 0x7FF) - 1023;
}
