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

// Sign of (the midpoint of the adjacent non-negative doubles lo < hi) minus 10^n, exactly;
// fivePower is 5^|n|.
int CompareMidpointWithPowerOfTen(double lo, double hi, int n, const Natural& fivePower) {
    // Two adjacent doubles sum to at most 54 significant bits, so the long double midpoint is
    // exact; it splits into a 64-bit integer m and a power of two.
    const long double mid = (static_cast<long double>(lo) + hi) / 2;
    int e = 0;
    const long double fraction = std::frexp(mid, &e);
    const Natural m(static_cast<std::uint64_t>(std::ldexp(fraction, 64)));
    // Compare m * 2^(e - 64) with 5^n * 2^n. For a negative n both sides are multiplied by 5^-n,
    // which leaves 2^n alone on the right.
    Natural left = n >= 0 ? m : m * fivePower;
    Natural right = n >= 0 ? fivePower : Natural(1);
    const int shift = (e - 64) - n;
    if (shift >= 0) {
        left.ShiftLeft(shift);
    } else {
        right.ShiftLeft(-shift);
    }
    return Compare(left, right);
}

bool OddMantissa(double x) {
    return (std::bit_cast<std::uint64_t>(x) & 1) != 0;
}

// 10^n rounded to the nearest double, ties to even. The long double estimate can be a unit off
// (powl misses 10^126, for one); exact comparisons with the midpoints to the neighbours settle the
// last bit.
double CorrectlyRoundedPowerOfTen(int n, const Natural& fivePower) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double c = static_cast<double>(std::pow(10.0L, static_cast<long double>(n)));
    for (;;) {
        const double up = std::nextafter(c, kInfinity);
        const int above = CompareMidpointWithPowerOfTen(c, up, n, fivePower);
        if (above < 0 || (above == 0 && OddMantissa(c))) {
            c = up;
            continue;
        }
        const double down = std::nextafter(c, 0.0);
        const int below = CompareMidpointWithPowerOfTen(down, c, n, fivePower);
        if (below > 0 || (below == 0 && OddMantissa(c))) {
            c = down;
            continue;
        }
        return c;
    }
}

const std::array<double, kMaxTenExponent - kMinTenExponent + 1>& PowersOfTen() {
    static const auto table = [] {
        std::array<double, kMaxTenExponent - kMinTenExponent + 1> powers{};
        const auto slot = [](int n) { return static_cast<std::size_t>(n - kMinTenExponent); };
        Natural five(1);
        for (int n = 0; n <= kMaxTenExponent; ++n, five.MultiplyBy(5)) {
            powers[slot(n)] = CorrectlyRoundedPowerOfTen(n, five);
        }
        five = Natural(5);
        for (int n = -1; n >= kMinTenExponent; --n, five.MultiplyBy(5)) {
            powers[slot(n)] = CorrectlyRoundedPowerOfTen(n, five);
        }
        return powers;
    }();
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
