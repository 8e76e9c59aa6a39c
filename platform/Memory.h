#pragma once
// The machine's memory as the arrays need it for their size limit, and the heap prepared for a
// load that makes millions of small blocks.

#include <cstdint>

namespace platform {

// Total physical memory in bytes.
std::uint64_t TotalPhysicalMemory();

// Prepares the heap for about `bytes` of small blocks to come: the heap grows by that much in one
// step, and the new part is advised to use transparent huge pages, so that the first touches of
// the memory fault 2 MiB at a time rather than 4 KiB (a load of a million parameters otherwise
// spends a third of its time in page faults). Nothing is committed before it is touched. Does
// nothing for less than a few huge pages, or where the heap is not the C library's own (a
// sanitizer's allocator). Until EndHeapReserve, the heap grows in steps of that size.
void ReserveHeap(std::uint64_t bytes);
// Later growth of the heap goes back to the C library's usual steps.
void EndHeapReserve();

// Advises transparent huge pages for the whole 2 MiB pages within [block, block + bytes): a block
// that will be filled from its start faults 2 MiB at a time. Advice only; nothing for a block
// smaller than a few huge pages, or under a sanitizer's allocator.
void AdviseHugePages(void* block, std::uint64_t bytes);

}  // namespace platform
