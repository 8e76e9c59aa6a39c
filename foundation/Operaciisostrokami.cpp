#include "foundation/Operaciisostrokami.h"

#include <cstring>

namespace {

// A 256-entry membership table of a byte set, so that scanning data is one lookup per byte.
struct ByteSet {
    bool member[256] = {};

    ByteSet(const char* set, std::uint32_t m) {
        for (std::uint32_t i = 0; i < m; ++i) {
            // char may be signed; without the cast, bytes from 0x80 up would give negative
            // indexes.
            member[static_cast<unsigned char>(set[i])] = true;
        }
    }

    bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

}  // namespace

std::uint32_t StrLength(const char* s) {
    return s == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(s));
}

void ReplaceByte(char* buf, char newByte, char oldByte, std::uint32_t n) {
    if (buf == nullptr) {
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (buf[i] == oldByte) {
            buf[i] = newByte;
        }
    }
}

const char* FindByte(const char* buf, char b, std::uint32_t n) {
    if (buf == nullptr || n == 0) {
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(buf, static_cast<unsigned char>(b), n));
}

char* FindByte(char* buf, char b, std::uint32_t n) {
    return const_cast<char*>(FindByte(static_cast<const char*>(buf), b, n));
}

const char* FindAnyByte(const char* data, std::uint32_t n, const char* set, std::uint32_t m) {
    if (data == nullptr || set == nullptr || n == 0 || m == 0) {
        return nullptr;
    }
    if (m == 1) {
        return FindByte(data, set[0], n);
    }
    const ByteSet members(set, m);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (members.Has(data[i])) {
            return data + i;
        }
    }
    return nullptr;
}

char* FindAnyByte(char* data, std::uint32_t n, const char* set, std::uint32_t m) {
    return const_cast<char*>(FindAnyByte(static_cast<const char*>(data), n, set, m));
}

std::uint32_t CountBytes(const char* data, std::uint32_t n, const char* set, std::uint32_t m) {
    if (data == nullptr || set == nullptr || n == 0 || m == 0) {
        return 0;
    }
    const ByteSet members(set, m);
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        count += members.Has(data[i]) ? 1 : 0;
    }
    return count;
}

std::uint32_t RemoveBytes(char* buf, const char* set, std::uint32_t n, std::uint32_t m) {
    if (buf == nullptr || set == nullptr || m == 0) {
        return 0;
    }
    // Folding every member onto the first one lets a single pass remove one byte value.
    for (std::uint32_t i = 1; i < m; ++i) {
        ReplaceByte(buf, set[0], set[i], n);
    }
    // With the set "ab", "xaby" has become "xaay" by now, and the pass below leaves "xy" and
    // returns 2.
    const char removed = set[0];
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (buf[i] != removed) {
            buf[kept++] = buf[i];
        }
    }
    // When nothing was removed, a terminator would land behind the n bytes of the buffer.
    if (kept < n) {
        buf[kept] = '\0';
    }
    return kept;
}

std::uint32_t RemoveRun(char* buf, char* pos, char b, bool forward, std::uint32_t len) {
    if (buf == nullptr || pos == nullptr || pos < buf || pos >= buf + len || *pos != b) {
        return len;
    }
    char* const end = buf + len;
    char* first = pos;  // first byte of the run
    char* after = pos;  // first byte after the run
    // Forward takes the run from pos to the right, backward the one that ends at pos. In "aaab"
    // with pos at the first byte, forward leaves "b" and backward "aab".
    if (forward) {
        while (after < end && *after == b) {
            ++after;
        }
    } else {
        ++after;
        while (first > buf && first[-1] == b) {
            --first;
        }
    }
    std::memmove(first, after, static_cast<std::size_t>(end - after));
    const std::uint32_t result = len - static_cast<std::uint32_t>(after - first);
    // At least the byte at pos has gone, so the terminator falls within the old length.
    buf[result] = '\0';
    return result;
}

std::string_view TrimBytes(const char* data, std::size_t n) {
    // Compared as signed chars, bytes from 0x80 up would be negative and be trimmed like blanks.
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    std::size_t first = 0;
    std::size_t end = n;
    while (first < end && b[first] <= 0x20) {
        ++first;
    }
    // If all bytes were blank, first has already reached end and the view is empty.
    while (end > first && b[end - 1] <= 0x20) {
        --end;
    }
    return std::string_view(data + first, end - first);
}

namespace {

std::uint64_t Load64(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t Load32(const char* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

}  // namespace

// Eight bytes at a time: the texts hashed are short, and every search of a table hashes one.
// The last word is read ending at the last byte (overlapping the word before it), and texts of
// fewer than eight bytes are read as two overlapping halves or three single bytes, so that no
// byte beyond the text is read. The final mix spreads every byte over all 32 bits, high and low.
std::uint32_t HashBytes(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t n = text.size();
    std::uint64_t hash = Mix(0, n);
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            hash = Mix(hash, Load64(bytes + i));
        }
        hash = Mix(hash, Load64(bytes + n - 8));
    } else if (n >= 4) {
        hash = Mix(hash, Load32(bytes) | (Load32(bytes + n - 4) << 32));
    } else if (n > 0) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]));
        };
        hash = Mix(hash, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}
