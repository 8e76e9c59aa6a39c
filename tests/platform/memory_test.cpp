#include "platform/Memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// /proc/meminfo reports the usable memory, which never exceeds the physical memory (a container
// may show less than the machine has), so it bounds the answer from below.
TEST(Memory, TotalIsWholePagesAndAtLeastWhatTheKernelReports) {
    const std::uint64_t total = platform::TotalPhysicalMemory();
    ASSERT_GT(total, 0u);
    EXPECT_EQ(total % static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), 0u);

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib && key != "MemTotal:") {
        meminfo.ignore(256, '\n');
    }
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_GE(total, kib * 1024);
}

// The resident size of this process in KiB, from /proc/self/status.
std::uint64_t ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// The VmFlags of the mapping of /proc/self/smaps that holds address, or "" when none does.
std::string FlagsOfMappingAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const std::uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t to =
                std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

// A reserve for a large load commits no memory, and the small blocks made after it lie in memory
// advised for huge pages ("hg"), where their first touches fault 2 MiB at a time; they hold what
// is written to them. So on the main heap and in the arena of the C library that a thread of its
// own is given, whose heap holds at most 64 MiB. Under a sanitizer the heap is not the C
// library's, and nothing is reserved.
TEST(Memory, HeapReserveCommitsNothingAndAdvisesWhereSmallBlocksGo) {
#ifdef ORVANTA_SANITIZED
    GTEST_SKIP() << "the heap of a sanitizer is not reserved";
#endif
    const auto reserveAndFill = [](std::uint64_t reserve) {
        const std::uint64_t before = ResidentKib();
        platform::ReserveHeap(reserve);
        const std::uint64_t after = ResidentKib();
        ASSERT_GT(before, 0u);
        EXPECT_LT(after, before + 8 * 1024) << "the reserve touched its memory";

        std::vector<char*> blocks;
        for (int i = 0; i < 100000; ++i) {
            auto* block = static_cast<char*>(std::malloc(100));
            ASSERT_NE(block, nullptr);
            std::memset(block, i % 251, 100);
            blocks.push_back(block);
        }
        const std::string flags = FlagsOfMappingAt(blocks[blocks.size() / 2]);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
        for (int i = 0; i < 100000; ++i) {
            EXPECT_EQ(blocks[i][0], static_cast<char>(i % 251));
            EXPECT_EQ(blocks[i][99], static_cast<char>(i % 251));
            std::free(blocks[i]);
        }
        platform::EndHeapReserve();
    };
    {
        SCOPED_TRACE("the main heap");
        reserveAndFill(std::uint64_t{256} << 20);
    }
    {
        SCOPED_TRACE("a thread's own arena");
        std::thread thread([&reserveAndFill] { reserveAndFill(std::uint64_t{32} << 20); });
        thread.join();
    }
}

// Pages of a region are faulted in ahead of its owner's front, never further than a few MiB
// beyond it, and every byte the owner wrote while that went on stays as written. A region
// replaced by the next one is left as it is.
TEST(Memory, PagesAreFaultedInAheadOfTheFrontWithoutChangingABit) {
    std::unique_ptr<platform::PageFaulter> faulter = platform::PageFaulter::Start();
    if (!faulter) {
        GTEST_SKIP() << "pages cannot be populated ahead here";
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = std::size_t{64} << 20;
    void* mapped =
        mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const first = static_cast<char*>(mapped);
    char* const second = first + bytes;
    const auto resident = [&](const char* from, std::size_t n) {
        std::vector<unsigned char> present(n / page);
        EXPECT_EQ(mincore(const_cast<char*>(from), n, present.data()), 0);
        std::size_t count = 0;
        for (const unsigned char p : present) {
            count += p & 1u;
        }
        return count * page;
    };
    // Waits until the n bytes at from are present; false after a generous while.
    const auto waitForPages = [&](const char* from, std::size_t n) {
        for (int i = 0; i < 5000; ++i) {
            if (resident(from, n) == n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };

    faulter->Region(first, first + bytes);
    // The owner fills the first half of the region while pages ahead come in.
    const std::size_t filled = bytes / 2;
    for (std::size_t at = 0; at < filled; at += page / 2) {
        first[at] = static_cast<char>(at / page % 251 + 1);
        faulter->Front(first + at);
    }
    faulter->Front(first + filled);
    EXPECT_TRUE(waitForPages(first + filled, std::size_t{2} << 20)) << "nothing ahead came in";
    // Far beyond the front nothing was touched.
    EXPECT_EQ(resident(first + filled + (std::size_t{16} << 20), std::size_t{8} << 20), 0u);

    faulter->Region(second, second + bytes);
    faulter->Front(second + bytes);
    EXPECT_TRUE(waitForPages(second, bytes)) << "the new region did not come in";
    faulter.reset();
    EXPECT_EQ(resident(first + filled + (std::size_t{16} << 20), std::size_t{8} << 20), 0u);

    for (std::size_t at = 0; at < filled; at += page / 2) {
        ASSERT_EQ(first[at], static_cast<char>(at / page % 251 + 1)) << at;
    }
    for (std::size_t at = 0; at < bytes; at += page) {
        ASSERT_EQ(second[at], 0) << at;
    }
    munmap(mapped, 2 * bytes);
}

}  // namespace
