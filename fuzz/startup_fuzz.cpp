// The start-up file. The input is the file; the type description, settings and renames files are
// the fixture's. Shown flags and joins never reach the settings file: whatever loads cleanly must
// save exactly as the fixture alone does.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    fuzz::CheckInFixture(&fuzz::FileSet::startUp, data, size,
                         "the start-up file changes the saved file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    fuzz::FixtureSaved();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::RunInput(data, size, Body);
}
