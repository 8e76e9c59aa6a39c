// Input files whose size alone used to break the loading step: one long line, many sections and a
// deep section path load, save back byte for byte and are destroyed, on a small stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "files/Faylnastroek.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"
#include "shared/FileBytes.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "shared/SmallStack.h"

namespace {

using testing_shared::Contents;

// Joins depth components with dots, so depth 3 gives "a.a.a" and the text is 2 * depth - 1 bytes
// long. A depth of 0 still gives "a".
std::string DeepPath(std::uint32_t depth) {
    std::string path = "a";
    for (std::uint32_t i = 1; i < depth; ++i) {
        path += ".a";
    }
    return path;
}

class SizesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here also keeps the test body from running, so nothing is written under
        // an empty folder path.
        ASSERT_FALSE(folder.Path().empty());
        settings.typesFile = (folder / "Values.ini").c_str();
        settings.settingsFile = (folder / "Parameters.ini").c_str();
        settings.startUpFile = (folder / "StartUp.ini").c_str();
    }

    // Binary mode keeps "\r\n" and "\n" exactly as given, which the byte comparison depends on.
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it.
    void Write(const TAnsiString& name, const std::string& bytes) const {
        std::ofstream(name.Data(), std::ios::binary) << bytes;
    }

    testing_shared::ScratchFolder folder{"orvanta_sizes_"};
    LaunchSettings settings;
    testing_shared::ReportRecorder recorder;
};

// Each settings file is written as the writer writes it, so the save must give back its bytes.
TEST_F(SizesTest, LargeInputsLoadAndSaveBackByteForByte) {
    struct Case {
        const char* name;
        std::string types;
        std::string settings;
    };
    std::string sectionTypes;
    std::string sectionSettings;
    // Each section gets its own value, such as "[S7]" with Key=7, so sections that are lost,
    // swapped or reordered change the saved bytes.
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "S" + std::to_string(i);
        sectionTypes += "[" + name + "]\nKey = int\n";
        sectionSettings += "[" + name + "]\r\nKey=" + std::to_string(i) + "\r\n\r\n";
    }
    std::string deepTypes;
    std::string deepSettings;
    std::string path;
    // Every ancestor gets a section of its own, though only level 2000 holds a key, because the
    // save writes the empty levels too. The paths alone add up to 2000 * 2000 = 4,000,000 bytes.
    for (int level = 1; level <= 2000; ++level) {
        path += level == 1 ? "a" : ".a";
        deepSettings += "[" + path + "]\r\n" + (level == 2000 ? "Key=7\r\n" : "") + "\r\n";
    }
    deepTypes = "[" + path + "]\nKey = int\n";
    std::string line(3000000, 'v');
    // Scattered letters break up the run of 'v' (offset 0 gets 'a', offset 4093 gets 'l'), so a
    // block that is dropped or moved can be noticed.
    for (std::size_t i = 0; i < line.size(); i += 4093) {
        line[i] = static_cast<char>('a' + i % 26);
    }
    const Case cases[] = {
        {"a value of 3,000,000 bytes", "[T]\nValue = ansistring\n",
         "[T]\r\nValue=" + line + "\r\n\r\n"},
        {"20,000 sections", sectionTypes, sectionSettings},
        {"a path of 2,000 levels", deepTypes, deepSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(settings.typesFile, c.types);
        Write(settings.settingsFile, c.settings);
        Write(settings.startUpFile, "[include]\r\n*\r\n");
        const TAnsiString saved = (folder / "Saved.ini").c_str();
        // The state lives inside the lambda, so its destruction is tested there as well. A failed
        // ASSERT leaves only the lambda, and the checks below still run.
        testing_shared::RunOnSmallStack([&] {
            ReadingState state;
            ASSERT_TRUE(LoadFiles(state, settings)) << recorder.Readable();
            EXPECT_TRUE(SaveSettingsFile(state.rootGroup.get(), saved));
        });
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
        EXPECT_TRUE(Contents(saved.Data()) == c.settings);
        EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
    }
}

// 100,000 levels: loaded twice (the second load destroys the first tree) and destroyed, with the
// value at the bottom read and every level shown by the start-up file's "*".
TEST_F(SizesTest, APathOfAHundredThousandLevelsLoadsAndIsDestroyed) {
    constexpr std::uint32_t kDepth = 100000;
    const std::string path = DeepPath(kDepth);
    Write(settings.typesFile, "[" + path + "]\nKey = int\n");
    // Only the deepest section is written. A save would list every level, with about 10 billion
    // bytes of paths, so this test does not save.
    Write(settings.settingsFile, "[" + path + "]\r\nKey=42\r\n");
    Write(settings.startUpFile, "[include]\r\n*\r\n[join]\r\nAll = *\r\n");
    testing_shared::RunOnSmallStack([&] {
        ReadingState state;
        ASSERT_TRUE(LoadFiles(state, settings)) << recorder.Readable();
        ASSERT_TRUE(LoadFiles(state, settings)) << recorder.Readable();
        // The lookup consumes its argument, and an empty rest means that the whole path was
        // matched.
        TAnsiString rest = path.c_str();
        TGruppaParametrov* deepest = FindGroupByPath(state.rootGroup.get(), rest);
        ASSERT_NE(deepest, nullptr);
        EXPECT_TRUE(rest.IsEmpty());
        ASSERT_EQ(deepest->parameters.count, 1u);
        EXPECT_EQ(deepest->parameters.data[0]->ToText(), TAnsiString("42"));
        TAnsiString all = "All";
        TGruppaParametrov* joined = FindGroupByPath(state.rootGroup.get(), all);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->parameters.count, 1u);
        EXPECT_TRUE(HasShownSubgroups(state.rootGroup.get()));
        // Cleared first, so that the state holds no pointer into the tree while it is destroyed.
        state.currentGroup = nullptr;
        state.rootGroup.reset();
    });
    EXPECT_TRUE(recorder.Reports().empty()) << recorder.Readable();
}

}  // namespace
