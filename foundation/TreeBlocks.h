#pragma once
// The allocator of what a loaded tree keeps: blocks from the arena current on this thread (see
// Arena.h), or from the heap when none is.

#include <cstddef>

// A block from the current arena, or from the heap when there is none; null when memory runs out.
void* AllocateTreeBlock(std::size_t bytes) noexcept;
// Frees a block of AllocateTreeBlock, wherever it came from; bytes is its size when known, else 0.
void FreeTreeBlock(void* block, std::size_t bytes) noexcept;
