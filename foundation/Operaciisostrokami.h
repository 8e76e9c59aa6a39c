#pragma once
// Byte-string routines over buffers given by pointer and explicit length: search, count, replace
// and remove bytes. None of them allocates, and only StrLength looks for a NUL; the removing
// routines store a NUL at the new end when they shorten the data.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Number of bytes before the first NUL; 0 for a null pointer.
std::uint32_t StrLength(const char* s);

// Every byte equal to oldByte among the first n bytes of buf becomes newByte.
void ReplaceByte(char* buf, char newByte, char oldByte, std::uint32_t n);

// The first of the first n bytes of buf that equals b; null when there is none, buf is null or n
// is 0.
const char* FindByte(const char* buf, char b, std::uint32_t n);
char* FindByte(char* buf, char b, std::uint32_t n);

// The first of the n bytes of data that equals one of the m bytes of set; null when there is
// none, a pointer is null or a length is 0.
const char* FindAnyByte(const char* data, std::uint32_t n, const char* set, std::uint32_t m);
char* FindAnyByte(char* data, std::uint32_t n, const char* set, std::uint32_t m);

// How many of the n bytes of data equal one of the m bytes of set; 0 when a length is 0 or a
// pointer is null.
std::uint32_t CountBytes(const char* data, std::uint32_t n, const char* set, std::uint32_t m);

// Removes from the first n bytes of buf every byte that equals one of the m bytes of set, keeping
// the order of the rest, and returns the new length; stores a NUL at the new end when the data got
// shorter. Returns 0 and changes nothing when set or buf is null or m is 0.
std::uint32_t RemoveBytes(char* buf, const char* set, std::uint32_t n, std::uint32_t m);

// Removes the run of bytes equal to b at pos from the len bytes of buf and returns the new length.
// forward: the run starts at pos and goes up; otherwise it ends at pos and goes down (not below
// buf). The bytes after the run move down and a NUL is stored at the new end. Nothing changes, and
// len is returned, when a pointer is null, pos lies outside the data or the byte at pos is not b.
std::uint32_t RemoveRun(char* buf, char* pos, char b, bool forward, std::uint32_t len);

// The n bytes at data with those of value 0x20 and below cut at both ends, as TAnsiString::Trim
// cuts them; a view into data.
std::string_view TrimBytes(const char* data, std::size_t n);

// A hash of the bytes of text for the lookup tables of names and texts: every byte counts in all
// 32 bits of the result, and no byte beyond the text is read.
std::uint32_t HashBytes(std::string_view text);
