// The listener that orvanta-check --strict installs in the readers: it hears each declaration,
// settings header and key line, start-up section and mask with its line and outcome, and a load
// with it reads, reports and saves exactly what a load without it does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/ReadingDiagnostics.h"
#include "foundation/ScopedValue.h"
#include "launch/Zagruzka.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"

namespace {

using tools_test::Contents;
using tools_test::WriteFile;

// An empty text becomes an empty string without its data pointer being used, since a TAnsiString
// without bytes has no buffer.
std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data(), text.Length());
}

// Turns each callback into one line of text in a single list, so a comparison of that list checks
// the order across the different callbacks as well as their arguments. The texts are copied, so
// the list stays usable after the groups and parameters of the load are gone.
class Recorder : public ReadingDiagnostics {
  public:
    std::vector<std::string> heard;

    void Declaration(TGruppaParametrov* group, const TAnsiString& name, std::uint8_t kind,
                     std::string_view valueText, std::int32_t line) override {
        Hear(line, "declaration " + Str(group->name) + "." + Str(name) + " kind " +
                       std::to_string(kind) + " '" + std::string(valueText) + "'");
    }
    void SettingsHeaderLine(const TAnsiString& text, std::int32_t line) override {
        Hear(line, "header '" + Str(text) + "'");
    }
    void SettingsKey(TGruppaParametrov* group, TParametrIniFayla* parameter, std::int32_t line,
                     bool taken) override {
        Hear(line, "key " + Str(group->name) + "." + Str(parameter->name) +
                       (taken ? " taken" : " refused"));
    }
    void StartUpSection(const TAnsiString& text, StartUpSectionKind kind,
                        std::int32_t line) override {
        Hear(line, "section '" + Str(text) + "' kind " + std::to_string(static_cast<int>(kind)));
    }
    // The suffix appears only when the root handed over has a parent. No expected line carries it,
    // so a mask heard with a group below the top would fail the comparison.
    void StartUpMask(const TGruppaParametrov* root, const TAnsiString& mask,
                     StartUpSectionKind section, std::int32_t line, bool reached) override {
        Hear(line, "mask '" + Str(mask) + "' in " + std::to_string(static_cast<int>(section)) +
                       (reached ? " reached" : " reached nothing") +
                       (root->parent == nullptr ? "" : " below a group"));
    }

  private:
    void Hear(std::int32_t line, const std::string& what) {
        heard.push_back(std::to_string(line) + ": " + what);
    }
};

TEST(ReadingListenerTest, HearsEveryLineItExplainsAndChangesNothingOfTheLoad) {
    struct Case {
        const char* name;
        std::string startUp;
        bool loads;
        std::vector<std::string> startUpHeard;
    };
    // Both cases load the same types and settings files, so these lines are common to them. Line
    // numbers start again at 1 with the settings file, and the blank line before its first section
    // is heard as an empty header. Host=a and Host=b are expected as taken, which fits the first
    // declaration of Host, ansistring, and not the later int.
    const std::vector<std::string> typesAndSettingsHeard = {
        "2: declaration Main.Port kind 3 'int; 1 <= value <= 65535'",
        "3: declaration Main.Host kind 1 'ansistring'",
        // The same text again is taken from what the reader kept, and still heard.
        "4: declaration Main.Port kind 3 'int; 1 <= value <= 65535'",
        "5: declaration Main.Host kind 3 'int'",
        "1: header '; written by the host'",
        "2: header ''",
        "4: key Main.Port refused",
        "5: key Main.Host taken",
        "6: key Main.Host taken",
    };
    const Case cases[] = {
        {"every section and mask of a start-up file that loads",
         "[include]\r\n*\r\n[join]\r\nPage = Main\r\n[shown]\r\n",
         true,
         {"1: section '[include]' kind 1", "2: mask '*' in 1 reached", "3: section '[join]' kind 3",
          "4: mask 'Main' in 3 reached", "5: section '[shown]' kind 0"}},
        {"a mask that reaches nothing is heard before the reading stops",
         "[exclude]\r\nMain.*\r\nMain\r\n",
         false,
         {"1: section '[exclude]' kind 2", "2: mask 'Main.*' in 2 reached nothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_shared::ScratchFolder folder("orvanta_listener_");
        ASSERT_FALSE(folder.Path().empty());
        WriteFile(folder / "Values.ini",
                  "[Main]\r\nPort = int; 1 <= value <= 65535\r\nHost = ansistring\r\n"
                  "Port = int; 1 <= value <= 65535\r\nHost = int\r\n");
        // Port=0 lies below the lower limit of 1, so its key is refused, yet the first case still
        // expects the load to succeed.
        WriteFile(folder / "Parameters.ini",
                  "; written by the host\r\n\r\n[Main]\r\nPort=0\r\nHost=a\r\nHost=b\r\n");
        WriteFile(folder / "StartUp.ini", c.startUp);
        LaunchSettings settings;
        settings.typesFile = TAnsiString((folder / "Values.ini").c_str());
        settings.settingsFile = TAnsiString((folder / "Parameters.ini").c_str());
        settings.startUpFile = TAnsiString((folder / "StartUp.ini").c_str());

        // The same load twice, the second one heard: the same outcome, reports and saved bytes.
        std::vector<std::string> saved;
        std::vector<std::vector<testing_shared::Message>> reports;
        Recorder recorder;
        // The casts give both list elements one type, which the braced list needs. The pass
        // without a listener comes first and is the baseline for the second.
        for (ReadingDiagnostics* listener : {static_cast<ReadingDiagnostics*>(nullptr),
                                             static_cast<ReadingDiagnostics*>(&recorder)}) {
            // Recorder and state are new in each pass, so neither reports nor loaded values carry
            // over from the first load to the second.
            const testing_shared::ReportRecorder recorded;
            ReadingState state;
            bool loaded = false;
            {
                // The listener is installed for this block only; the save below runs after the
                // earlier value is back.
                const ScopedValue<ReadingDiagnostics*> listening(readingDiagnostics, listener);
                loaded = LoadFiles(state, settings);
            }
            EXPECT_EQ(loaded, c.loads);
            const std::string copy = folder / "Saved.ini";
            // The save is also made after a load that failed, so the second case compares what
            // such a load leaves behind. Both passes write to the same path, hence the contents
            // are read before the next pass.
            ASSERT_TRUE(SaveSettingsFile(state.rootGroup.get(), TAnsiString(copy.c_str())));
            saved.push_back(Contents(copy));
            reports.push_back(recorded.Reports());
        }
        EXPECT_EQ(readingDiagnostics, nullptr);
        EXPECT_EQ(saved[0], saved[1]);
        EXPECT_EQ(reports[0], reports[1]);
        // Joining the lists in this order also demands that types are read first, then settings,
        // then the start-up file.
        std::vector<std::string> expected = typesAndSettingsHeard;
        expected.insert(expected.end(), c.startUpHeard.begin(), c.startUpHeard.end());
        EXPECT_EQ(recorder.heard, expected);
    }
}

}  // namespace
