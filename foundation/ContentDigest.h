#pragma once
// A fingerprint of a file's bytes, made as they stream past in pieces of any size: the count and
// a 64-bit hash that does not depend on where the pieces were cut. It tells whether a file still
// holds the bytes that were read or written earlier; it is no protection against someone who
// forges a collision on purpose.

#include <cstddef>
#include <cstdint>
#include <cstring>

class ContentDigest {
  public:
    void Add(const void* bytes, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        count += n;
        if (held > 0) {
            const std::size_t taken = n < kBlock - held ? n : kBlock - held;
            std::memcpy(tail + held, p, taken);
            held += taken;
            p += taken;
            n -= taken;
            if (held < kBlock) {
                return;
            }
            Mix(tail);
            held = 0;
        }
        for (; n >= kBlock; n -= kBlock, p += kBlock) {
            Mix(p);
        }
        std::memcpy(tail, p, n);
        held = n;
    }

    // The fingerprint of everything added so far; more may be added afterwards.
    std::uint64_t Hash() const {
        std::uint64_t lanes[kLanes];
        std::memcpy(lanes, state, sizeof lanes);
        if (held > 0) {
            unsigned char last[kBlock] = {};
            std::memcpy(last, tail, held);
            for (std::size_t i = 0; i < kLanes; ++i) {
                lanes[i] = Step(lanes[i], Word(last + 8 * i));
            }
        }
        std::uint64_t h = count;
        for (const std::uint64_t lane : lanes) {
            h = Finish(h ^ lane);
        }
        return h;
    }
    std::uint64_t Count() const { return count; }

    bool operator==(const ContentDigest& other) const {
        return count == other.count && Hash() == other.Hash();
    }

  private:
    // Four lanes of eight bytes each take the words of a block side by side, so that the
    // multiplications of one block do not wait for each other.
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kBlock = 8 * kLanes;
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

    static std::uint64_t Word(const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::uint64_t Step(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * kMultiplier;
        return h ^ (h >> 31);
    }
    static std::uint64_t Finish(std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    }
    void Mix(const unsigned char* block) {
        for (std::size_t i = 0; i < kLanes; ++i) {
            state[i] = Step(state[i], Word(block + 8 * i));
        }
    }

    std::uint64_t state[kLanes] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL,
                                   0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    std::uint64_t count = 0;
    unsigned char tail[kBlock] = {};
    std::size_t held = 0;
};
