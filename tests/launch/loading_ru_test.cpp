// The shipped examples under a locale with "," as the decimal separator: they load without a
// message and save to the same bytes, as under the C locale.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/Faylnastroek.h"
#include "launch/Zagruzka.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

// Binary mode keeps CR LF pairs as they are, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string and no error.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body sets no locale itself, so the comma locale has to be in force before the test starts.
TEST(LoadingRuTest, TheShippedExamplesLoadAndSaveUnchangedWithACommaLocale) {
    const testing_shared::ScratchFolder folder("orvanta_loading_ru_");
    ASSERT_FALSE(folder.Path().empty());
    const std::filesystem::path examples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
    for (const char* name : {"Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini"}) {
        std::filesystem::copy_file(examples / name, folder / name);
    }
    // Installed before the load, so that messages from both loading and saving are caught.
    const testing_shared::ReportRecorder recorder;

    LaunchSettings settings;
    settings.typesFile = (folder / "Values.ini").c_str();
    settings.settingsFile = (folder / "Parameters.ini").c_str();
    settings.startUpFile = (folder / "StartUp.ini").c_str();
    settings.renamesFile = (folder / "Descriptions.ini").c_str();
    ReadingState state;
    const bool loaded = LoadFiles(state, settings);
    // A failed load skips the save, since the tree may then be incomplete.
    const bool saved =
        loaded && SaveSettingsFile(state.rootGroup.get(), (folder / "Saved.ini").c_str());

    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(recorder.Reports().empty());
    // The copy is compared with the original in the source tree. A number printed with the
    // locale's comma in place of the point would show up as a changed byte.
    EXPECT_EQ(Contents(folder / "Saved.ini"), Contents(examples / "Parameters.ini"));
}

}  // namespace
