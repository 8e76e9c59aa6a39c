// The renames file. The input is the file; the type description, settings and start-up files are
// the fixture's. Captions never reach the settings file: whatever loads cleanly must save exactly
// as the fixture alone does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    fuzz::FileSet files;
    files.types = fuzz::FixtureTypes();
    files.settings = fuzz::FixtureSettings();
    files.startUp = fuzz::FixtureStartUp();
    files.renames.assign(reinterpret_cast<const char*>(data), size);
    files.withRenames = true;
    const std::optional<std::string> saved = fuzz::CheckRoundTrip(files);
    if (saved && *saved != fuzz::FixtureSaved()) {
        fuzz::Broken("the renames file changes the saved file",
                     "the renames file changes the saved file",
                     "  saved:\n" + fuzz::Readable(*saved));
    }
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
