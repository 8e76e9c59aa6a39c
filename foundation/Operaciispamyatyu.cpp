#include "foundation/Operaciispamyatyu.h"

#include <cstring>

namespace {

// Word-by-word copies for the one case memmove cannot reproduce: overlapping ranges copied in the
// direction that reads bytes already overwritten. Each word is read whole before it is written.
void CopyWordsUp(unsigned char* dst, const unsigned char* src, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, src + i, 4);
        std::memcpy(dst + i, &word, 4);
    }
    for (; i < n; ++i) {
        dst[i] = src[i];
    }
}

void CopyWordsDown(unsigned char* dst, const unsigned char* src, std::uint32_t n) {
    std::uint32_t i = n;
    for (; i >= 4; i -= 4) {
        std::uint32_t word;
        std::memcpy(&word, src + i - 4, 4);
        std::memcpy(dst + i - 4, &word, 4);
    }
    while (i > 0) {
        --i;
        dst[i] = src[i];
    }
}

}  // namespace

void CopyBytes(void* dst, const void* src, std::uint32_t n, bool forward) {
    if (n == 0 || dst == src) {
        return;
    }
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    // The copy equals memmove unless the ranges overlap and the direction reads bytes that the
    // copy has already written.
    const bool overlapping = d < s + n && s < d + n;
    const bool harmful = overlapping && (forward ? d > s : d < s);
    if (!harmful) {
        std::memmove(d, s, n);
    } else if (forward) {
        CopyWordsUp(d, s, n);
    } else {
        CopyWordsDown(d, s, n);
    }
}

void ZeroBytes(void* dst, std::uint32_t n) {
    if (n != 0) {
        std::memset(dst, 0, n);
    }
}

bool SameBytes(const void* a, const void* b, std::uint32_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}
