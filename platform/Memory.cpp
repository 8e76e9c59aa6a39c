#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// A sanitizer's allocator stands in for the C library's heap.
#ifdef ORVANTA_SANITIZED
#define ORVANTA_FOREIGN_HEAP 1
#endif

namespace platform {

namespace {

constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
// The C library's defaults, restored after a reserve.
constexpr int kDefaultTopPad = 128 * 1024;
constexpr int kDefaultMmapMax = 65536;

}  // namespace

std::uint64_t TotalPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void ReserveHeap(std::uint64_t bytes) {
#ifdef ORVANTA_FOREIGN_HEAP
    (void)bytes;
#else
    bytes = std::min<std::uint64_t>(bytes, TotalPhysicalMemory() / 4);
    bytes = std::min<std::uint64_t>(bytes, std::uint64_t{1} << 30);  // mallopt takes an int
    if (bytes < 4 * kHugePage) {
        return;
    }
    const auto pad = static_cast<int>(bytes);
    if (mallopt(M_TOP_PAD, pad) == 0) {
        return;
    }
    // One block of that size, taken from the heap rather than mapped on its own, grows the heap
    // by it and the pad; freed, it joins the free top of the heap, of which the pad stays.
    mallopt(M_MMAP_MAX, 0);
    void* block = std::malloc(static_cast<std::size_t>(bytes));
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    if (block == nullptr) {
        return;
    }
    // The block lies right below the break when it came from the heap's top, as asked; on an
    // allocator of another kind (its memory elsewhere), nothing is advised.
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto grown = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const bool fromTop =
        grown != static_cast<std::uintptr_t>(-1) && at < grown && grown - at > bytes;
    if (!fromTop) {
        // A thread's own arena of the C library: the block lies in that arena's heap, which
        // keeps it mapped as its free top when it is freed (the pad), so it is advised as it
        // stands. A block that was mapped on its own instead goes with the free.
        AdviseHugePages(block, bytes);
    }
    std::free(block);
    // Freeing gave back what the top held beyond the pad: the break moved down.
    const struct mallinfo2 info = mallinfo2();
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (!fromTop || end == static_cast<std::uintptr_t>(-1) || info.keepcost < bytes ||
        info.keepcost > end) {
        return;
    }
    const std::uintptr_t from = (end - info.keepcost + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t to = end / kHugePage * kHugePage;
    if (from < to) {
        // Advice only: where huge pages are off, the memory is the same, in small pages.
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
}

void EndHeapReserve() {
#ifndef ORVANTA_FOREIGN_HEAP
    mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
}

void AdviseHugePages(void* block, std::uint64_t bytes) {
#ifdef ORVANTA_FOREIGN_HEAP
    (void)block;
    (void)bytes;
#else
    if (bytes < 2 * kHugePage) {
        return;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (at + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t to = (at + bytes) / kHugePage * kHugePage;
    if (from < to) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
}

namespace {

// How far ahead of the front pages are populated: a few huge pages, so that the owner never
// waits, while a region filled only in part gains little memory that it does not use.
constexpr std::uintptr_t kFaultAhead = 2 * kHugePage;
constexpr std::uintptr_t kSmallPage = 4096;

}  // namespace

struct PageFaulter::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    char* regionBegin = nullptr;  // guarded by mutex
    char* regionEnd = nullptr;
    std::uint64_t regionNumber = 0;
    bool stop = false;
    std::thread thread;
};

PageFaulter::PageFaulter() : worker(new Worker) {}

std::unique_ptr<PageFaulter> PageFaulter::Start() noexcept {
    // ThreadSanitizer's build is the one that checks this thread, so there it runs all the same.
#if (defined(ORVANTA_FOREIGN_HEAP) && !defined(ORVANTA_THREAD_SANITIZED)) || \
    !defined(MADV_POPULATE_WRITE)
    return nullptr;
#else
    // The kernel knows the advice when it accepts it for an empty range.
    if (madvise(nullptr, 0, MADV_POPULATE_WRITE) != 0) {
        return nullptr;
    }
    try {
        std::unique_ptr<PageFaulter> faulter(new PageFaulter());
        faulter->worker->thread = std::thread([f = faulter.get()] { f->Run(); });
        return faulter;
    } catch (...) {
        return nullptr;
    }
#endif
}

PageFaulter::~PageFaulter() {
    {
        const std::lock_guard<std::mutex> lock(worker->mutex);
        worker->stop = true;
    }
    worker->wake.notify_one();
    if (worker->thread.joinable()) {
        worker->thread.join();
    }
}

void PageFaulter::Region(char* begin, char* end) {
    {
        const std::lock_guard<std::mutex> lock(worker->mutex);
        worker->regionBegin = begin;
        worker->regionEnd = end;
        ++worker->regionNumber;
        front.store(begin, std::memory_order_relaxed);
    }
    worker->wake.notify_one();
}

void PageFaulter::Run() {
#ifdef MADV_POPULATE_WRITE
    std::uint64_t number = 0;
    std::uintptr_t done = 0;  // pages below this address of the region are present
    std::uintptr_t end = 0;
    Worker& w = *worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        if (w.stop) {
            return;
        }
        if (number != w.regionNumber) {
            number = w.regionNumber;
            // The page that holds the region's start is the owner's already.
            done = (reinterpret_cast<std::uintptr_t>(w.regionBegin) + kSmallPage - 1) / kSmallPage *
                   kSmallPage;
            end = reinterpret_cast<std::uintptr_t>(w.regionEnd) / kSmallPage * kSmallPage;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(front.load(std::memory_order_relaxed));
        // Whole huge pages at a time (the last one of the region may be cut short), each once
        // the front has come within reach of its end.
        const std::uintptr_t to = std::min(end, (done / kHugePage + 1) * kHugePage);
        if (done >= end || to > at + kFaultAhead) {
            // The region is done, or the owner is not close enough yet.
            w.wake.wait_for(lock, std::chrono::milliseconds(1));
            continue;
        }
        // The region stays mapped while this is unlocked: its owner unmaps it only after the
        // faulter has ended.
        const std::uint64_t working = number;
        lock.unlock();
        const bool populated =
            madvise(reinterpret_cast<void*>(done), to - done, MADV_POPULATE_WRITE) == 0;
        lock.lock();
        if (!populated) {
            return;
        }
        if (working == w.regionNumber) {
            done = to;
        }
    }
#endif
}

}  // namespace platform
