#pragma once
// The machine's memory as the arrays need it for their size limit, and the heap prepared for a
// load that makes millions of small blocks.

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

// Total physical memory in bytes.
std::uint64_t TotalPhysicalMemory();

// Prepares the heap for about `bytes` of small blocks to come: the heap that serves the calling
// thread (the main heap, or a thread's own arena of up to 64 MiB) grows by that much in one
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

// Faults in the pages of a region that its owner fills from the start, a few MiB ahead of the
// owner's front, on a thread of its own: the owner then finds its pages present instead of
// stopping at every first touch while the kernel clears a page. The pages are populated as if
// written, without any change to their bytes, so the owner may write anywhere at any time.
class PageFaulter {
  public:
    // Null where pages cannot be populated ahead (a kernel older than Linux 5.14, the allocator
    // of AddressSanitizer or MemorySanitizer) or no thread can be started.
    static std::unique_ptr<PageFaulter> Start() noexcept;
    // Stops the thread and waits for it.
    ~PageFaulter();
    PageFaulter(const PageFaulter&) = delete;
    PageFaulter& operator=(const PageFaulter&) = delete;

    // The region now being filled, [begin, end); the front starts at begin. The region must stay
    // mapped until the next call or the faulter's end.
    void Region(char* begin, char* end);
    // How far the owner has filled the region.
    void Front(char* at) { front.store(at, std::memory_order_relaxed); }

  private:
    // The thread and the region it is told of under its lock; only the front, which the owner
    // moves at every allocation, stays out here, so that its store costs no call.
    struct Worker;

    PageFaulter();
    void Run();

    std::atomic<char*> front{nullptr};
    std::unique_ptr<Worker> worker;
};

}  // namespace platform
