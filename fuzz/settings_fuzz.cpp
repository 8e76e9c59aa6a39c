// The settings file. The input is the file; the type description, start-up and renames files are
// the fixture's, which declares a parameter of every kind.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    fuzz::FileSet files;
    files.types = fuzz::FixtureTypes();
    files.settings.assign(reinterpret_cast<const char*>(data), size);
    files.startUp = fuzz::FixtureStartUp();
    files.renames = fuzz::FixtureRenames();
    files.withRenames = true;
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
