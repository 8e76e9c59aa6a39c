// Section paths and keys through the writer and back through the readers: every name that a type
// description and a settings file load without a message is written so that the saved file loads
// again without a message into the same groups and parameters, and saves to the same bytes. Names
// that no form of the file can hold are refused where they are declared.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/Fayltipov.h"
#include "files/ReadingState.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"
#include "shared/FileBytes.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Contents;
using testing_shared::WriteFile;

class NamesRoundTripTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
    void TearDown() override { limitChecks = true; }

    // Reads the type description and then the settings file into a fresh tree, as the loading
    // step does. False when either reader stopped.
    bool Load(const std::string& types, const std::string& settingsName) {
        WriteFile(folder / "Values.ini", types);
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        state.currentGroup = nullptr;
        state.lineCounter = 0;
        TTekstoviyFayl typeReader((folder / "Values.ini").c_str());
        typeReader.SetLineHandler(OnTypesLine, &state);
        limitChecks = false;
        const bool typesRead = typeReader.Read();
        limitChecks = true;
        if (!typesRead) {
            return false;
        }
        state.currentGroup = nullptr;
        state.lineCounter = 0;
        TTekstoviyFayl settingsReader((folder / settingsName).c_str());
        settingsReader.SetLineHandler(OnSettingsLine, &state);
        return settingsReader.Read();
    }

    // Loads, saves to savedName and gives the saved bytes.
    std::string LoadAndSave(const std::string& types, const std::string& settingsName,
                            const std::string& savedName) {
        EXPECT_TRUE(Load(types, settingsName));
        EXPECT_TRUE(SaveSettingsFile(state.rootGroup.get(), (folder / savedName).c_str()));
        EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{})
            << recorder.Readable();
        recorder.Clear();
        return Contents(folder / savedName);
    }

    testing_shared::ScratchFolder folder{"orvanta_names_"};
    testing_shared::ReportRecorder recorder;
    ReadingState state;
};

TEST_F(NamesRoundTripTest, EveryNameThatLoadsIsWrittenSoThatItReadsBack) {
    struct Row {
        const char* why;
        std::string types;
        std::string settings;
        std::string saved;
    };
    const Row rows[] = {
        // The empty first name used to vanish: «[x]» names another group, whose key is undeclared.
        {"a path that begins with an empty name", "[.x]\r\nk = int\r\n", "[.x]\r\nk=5\r\n",
         "[ .x]\r\nk=5\r\n\r\n"},
        {"an empty name inside a path", "[a. .b]\r\nk = int\r\n", "[a. .b]\r\nk=5\r\n",
         "[a]\r\n\r\n[a. .b]\r\nk=5\r\n\r\n"},
        // «[.....]» used to be one group «..».
        {"a name of one dot below another", "[.. . ..]\r\nk = int\r\n", "[.. . ..]\r\nk=5\r\n",
         "[..]\r\n\r\n[... ..]\r\nk=5\r\n\r\n"},
        {"a name that begins with a dot below another", "[x. ..y]\r\nk = int\r\n",
         "[x. ..y]\r\nk=5\r\n", "[x]\r\n\r\n[x. ..y]\r\nk=5\r\n\r\n"},
        // A key line «=0» has no key, and «[=0» is a section line.
        {"an empty key and a key that begins with «[»", "[S]\r\n = int\r\n [ = bool\r\n",
         "[S]\r\n = 5\r\n [ = 1\r\n", "[S]\r\n =5\r\n [=1\r\n\r\n"},
        // Names that read back already keep their bytes.
        {"a name that ends with a dot below another", "[x... y]\r\nk = int\r\n",
         "[x... y]\r\nk=5\r\n", "[x..]\r\n\r\n[x...y]\r\nk=5\r\n\r\n"},
        {"a first name that begins with a dot", "[..x]\r\nk = int\r\n", "[..x]\r\nk=5\r\n",
         "[..x]\r\nk=5\r\n\r\n"},
        {"a name that holds a dot", "[A..B.C]\r\nk = int\r\n", "[A..B.C]\r\nk=5\r\n",
         "[A..B]\r\n\r\n[A..B.C]\r\nk=5\r\n\r\n"},
        {"a key with «[» inside and a section with «]» inside", "[a]]\r\nx[ = int\r\n",
         "[a]]\r\nx[=5\r\n", "[a]]\r\nx[=5\r\n\r\n"},
        // The reader cuts a leading «[» and the last byte off the rest of a path after a group
        // that it has just made. A group without a name is made by the line of the first block
        // below it, unless the type description made it.
        {"a name that begins with «[» below a new group without a name", "[A]\r\nx = bool\r\n",
         "[A]\r\nx=1\r\n[.[[y]]\r\n[.[[z]]\r\n[.q]\r\n[.q.[r]\r\n",
         "[A]\r\nx=1\r\n\r\n[ .[[y]]\r\n\r\n[ .[[z]]\r\n\r\n[ .q]\r\n\r\n[ .q.[r]\r\n\r\n"},
        {"a name that begins with «[» below a declared group without a name",
         "[.[[x]]\r\nk = int\r\n", "[ .[x]\r\nk=5\r\n", "[ .[x]\r\nk=5\r\n\r\n"},
        {"a name that is «[» below a declared group without a name deeper down",
         "[a. .[[]]\r\nk = int\r\n", "[a. .[]\r\nk=5\r\n", "[a]\r\n\r\n[a. .[]\r\nk=5\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WriteFile(folder / "Parameters.ini", row.settings);
        const std::string first = LoadAndSave(row.types, "Parameters.ini", "First.ini");
        EXPECT_EQ(first, row.saved);
        EXPECT_EQ(LoadAndSave(row.types, "First.ini", "Second.ini"), first);
    }
}

TEST_F(NamesRoundTripTest, ATypeHeaderThatNamesAGroupWithoutANameIsRefused) {
    // The writer gives such a group no section line, so it would be gone after a save, with every
    // parameter declared in it. The header opens no section, as an empty header does: the reader
    // stops without a line message, and the loading step reports the file. In the settings file
    // the same header loads (the loading step's tests show it).
    struct Row {
        const char* why;
        std::string types;
        std::string settings;
    };
    const Row rows[] = {
        {"under the root, in the type description", "[.]\r\nk = int\r\n", ""},
        {"deeper down, in the type description", "[A]\r\nx = bool\r\n[A. .]\r\n", ""},
        {"an unclosed header that ends in a dot", "[.[\r\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WriteFile(folder / "Parameters.ini", row.settings);
        EXPECT_FALSE(Load(row.types, "Parameters.ini"));
        EXPECT_EQ(recorder.Reports(), std::vector<testing_shared::Message>{})
            << recorder.Readable();
        EXPECT_EQ(state.currentGroup, nullptr);
    }
}

}  // namespace
