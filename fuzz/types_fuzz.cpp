// The type description file. The input is the file; the settings and start-up files are empty,
// so every declared parameter is saved with its initial value and read back against its limits.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    fuzz::FileSet files;
    files.types.assign(reinterpret_cast<const char*>(data), size);
    fuzz::CheckRoundTrip(files);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunInput(data, size, Body);
}
