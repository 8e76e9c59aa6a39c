#pragma once
// The round trip of the settings file through the library: load, save, load what was saved, save
// again. The second save must give the bytes of the first, whatever the first made of the input;
// input already in the writer's form must come back unchanged. Shared by the tests of both
// locales.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/Faylnastroek.h"
#include "launch/Zagruzka.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"

namespace tools_test {

struct RoundTripCase {
    const char* name;
    std::string types;
    std::string settings;
    std::string startUp;
    std::string renames;    // empty: no renames file
    std::string firstSave;  // the bytes the first save must give
};

// Loads the files of folder with settingsName as the settings file and saves the tree to
// savedName. Messages of either step fail the test.
inline void LoadAndSave(const testing_shared::ScratchFolder& folder,
                        const std::string& settingsName, const std::string& savedName,
                        bool withRenames) {
    const testing_shared::ReportRecorder recorder;
    LaunchSettings settings;
    settings.typesFile = (folder / "Values.ini").c_str();
    settings.settingsFile = (folder / settingsName).c_str();
    settings.startUpFile = (folder / "StartUp.ini").c_str();
    if (withRenames) {
        settings.renamesFile = (folder / "Descriptions.ini").c_str();
    }
    ReadingState state;
    const bool loaded = LoadFiles(state, settings);
    const bool saved =
        loaded && SaveSettingsFile(state.rootGroup.get(), (folder / savedName).c_str());
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{});
}

inline void CheckRoundTrip(const RoundTripCase& c) {
    SCOPED_TRACE(c.name);
    const testing_shared::ScratchFolder folder("orvanta_tools_");
    ASSERT_FALSE(folder.Path().empty());
    WriteFile(folder / "Values.ini", c.types);
    WriteFile(folder / "Parameters.ini", c.settings);
    WriteFile(folder / "StartUp.ini", c.startUp);
    WriteFile(folder / "Descriptions.ini", c.renames);
    const bool withRenames = !c.renames.empty();

    LoadAndSave(folder, "Parameters.ini", "First.ini", withRenames);
    LoadAndSave(folder, "First.ini", "Second.ini", withRenames);
    EXPECT_EQ(Contents(folder / "First.ini"), c.firstSave);
    EXPECT_EQ(Contents(folder / "Second.ini"), Contents(folder / "First.ini"));
}

inline RoundTripCase ExamplesCase() {
    const std::filesystem::path examples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
    const std::string settings = Contents(examples / "Parameters.ini");
    return {"the shipped examples come back byte for byte",
            Contents(examples / "Values.ini"),
            settings,
            Contents(examples / "StartUp.ini"),
            Contents(examples / "Descriptions.ini"),
            settings};
}

// Every kind with values that the writer gives another form: blanks around "=", the "" of an
// empty text, a number in the other decimal separator, more fraction digits than declared, list
// names for a coded list, names of a masked list out of order, a flag beyond 1, an empty section
// the types do not declare, and the last line without a line end.
inline const char* const kLooseTypes =
    "[Main]\r\n"
    "Name = ansistring\r\n"
    "Empty = ansistring\r\n"
    "Ratio = float; fractionalpartlength <= 2\r\n"
    "Count = int; 0 <= value <= 1000\r\n"
    "On = bool\r\n"
    "Mode = enum coded; Off = 0; On = 1; Auto = 5\r\n"
    "Rights = enum masked; Read = 1; Write = 2; Delete = 4\r\n"
    "\r\n"
    "[Main.Deep]\r\n"
    "Path = ansistring\r\n";
inline const char* const kLooseStartUp = "[include]\r\n*\r\n";

// separator is the locale's decimal separator, which the writer uses.
inline RoundTripCase LooseCase(char separator) {
    const std::string settings = std::string(
        "[Main]\r\n"
        "Name =  Шлюз \"x\" \r\n"_cp
        "Empty=\"\"\r\n"
        "Ratio = 2,456\r\n"
        "Count = 0042\r\n"
        "On = 2\r\n"
        "Mode = Auto\r\n"
        "Rights = Write | Read\r\n"
        "[Extra]\r\n"
        "[Main.Deep]\r\n"
        "Path = /var/x");
    const std::string saved = std::string(
                                  "[Main]\r\n"
                                  "Name=Шлюз \"x\"\r\n"_cp) +
                              "Empty=\r\n"
                              "Ratio=2" +
                              separator +
                              "46\r\n"
                              "Count=42\r\n"
                              "On=2\r\n"
                              "Mode=5\r\n"
                              "Rights=Read | Write\r\n"
                              "\r\n"
                              "[Main.Deep]\r\n"
                              "Path=/var/x\r\n"
                              "\r\n"
                              "[Extra]\r\n"
                              "\r\n";
    return {"values in other forms settle after the first save",
            kLooseTypes,
            settings,
            kLooseStartUp,
            "",
            saved};
}

}  // namespace tools_test
