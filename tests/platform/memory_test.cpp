#include "platform/Memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

}  // namespace
