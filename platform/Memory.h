#pragma once
// The machine's memory as the arrays need it for their size limit.

#include <cstdint>

namespace platform {

// Total physical memory in bytes.
std::uint64_t TotalPhysicalMemory();

}  // namespace platform
