#pragma once
// Memory routines over raw byte ranges: copying in a chosen direction, zero filling and
// comparison. No other module calls them: the arrays and the text string move their contents
// with the C library's memcpy, memmove and memset.

#include <cstdint>

// Copies n bytes from src to dst in 4-byte words and then single bytes. forward copies from the
// lowest address up; otherwise from the highest address down. For overlapping ranges the caller
// picks the direction: backward when dst lies above src, forward when it lies below; the other
// direction repeats bytes exactly as a word-by-word copy would.
void CopyBytes(void* dst, const void* src, std::uint32_t n, bool forward);

// Sets n bytes at dst to 0.
void ZeroBytes(void* dst, std::uint32_t n);

// True when the n bytes at a and b are equal; true for n = 0 whatever the pointers.
bool SameBytes(const void* a, const void* b, std::uint32_t n);
