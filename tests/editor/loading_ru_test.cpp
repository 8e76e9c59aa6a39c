// The shipped examples under a locale with "," as the decimal separator: they load without a
// message and save to the same bytes, as under the C locale.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "editor/Zagruzka.h"
#include "launch/ReportError.h"
#include "tree/Faylnastroek.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing file differs from every
// expected text that is not empty.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LoadingRuTest, TheShippedExamplesLoadAndSaveUnchangedWithACommaLocale) {
    // mkdtemp replaces the six X in place, so the name has to be a writable array.
    char pattern[] = "/tmp/orvanta_loading_ru_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path examples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
    // The program gets copies; the originals stay as the reference for the comparison at the end.
    for (const char* name : {"Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini"}) {
        std::filesystem::copy_file(examples / name, folder / name);
    }
    std::vector<std::pair<std::string, std::string>> messages;
    // The lambda refers to the local messages, so the previous presenter has to be back before
    // this function ends.
    const ErrorPresenter previous =
        SetErrorPresenter([&messages](const char* text, const char* caption) {
            messages.emplace_back(text, caption);
        });

    LaunchSettings settings;
    settings.typesFile = (folder / "Values.ini").c_str();
    settings.settingsFile = (folder / "Parameters.ini").c_str();
    settings.startUpFile = (folder / "StartUp.ini").c_str();
    settings.renamesFile = (folder / "Descriptions.ini").c_str();
    ReadingState state;
    const bool loaded = LoadFiles(state, settings);
    // After a failed load the short circuit skips the save, so no incomplete tree is written.
    const bool saved =
        loaded && SaveSettingsFile(state.rootGroup.get(), (folder / "Saved.ini").c_str());
    SetErrorPresenter(previous);

    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(messages.empty());
    // The comparison is by bytes, so a fraction saved with a decimal comma would already fail it.
    EXPECT_EQ(Contents(folder / "Saved.ini"), Contents(examples / "Parameters.ini"));
    std::filesystem::remove_all(folder);
}

}  // namespace
