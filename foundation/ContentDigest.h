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
            while (n > 0 && held < 8) {
                tail[held++] = *p++;
                --n;
            }
            if (held < 8) {
                return;
            }
            Mix(Word(tail));
            held = 0;
        }
        for (; n >= 8; n -= 8, p += 8) {
            Mix(Word(p));
        }
        while (n > 0) {
            tail[held++] = *p++;
            --n;
        }
    }

    // The fingerprint of everything added so far; more may be added afterwards.
    std::uint64_t Hash() const {
        std::uint64_t h = state;
        if (held > 0) {
            unsigned char last[8] = {};
            std::memcpy(last, tail, held);
            h = Step(h, Word(last));
        }
        return Finish(h ^ count);
    }
    std::uint64_t Count() const { return count; }

    bool operator==(const ContentDigest& other) const {
        return count == other.count && Hash() == other.Hash();
    }

  private:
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
    void Mix(std::uint64_t w) { state = Step(state, w); }

    std::uint64_t state = 0x243F6A8885A308D3ULL;
    std::uint64_t count = 0;
    unsigned char tail[8] = {};
    std::size_t held = 0;
};
