// Tests of the load begun on a thread of its own before the session exists: the session takes
// the same tree, the same reports in the same order (held until it takes them) and the same
// knowledge of the file on disk as its own load; a load begun for other files is not taken.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SessionFiles.h"
#include "foundation/ReportError.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "session/EditingSession.h"
#include "session/LoadAhead.h"

namespace {

namespace fs = std::filesystem;
using session_test::Str;
using Outcome = EditingSession::SaveOutcome;

const char* const kTypes =
    "[Net]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n"
    "\r\n"
    "[Log]\r\n"
    "Level = int; 0 <= value <= 5\r\n";
const char* const kSettings = "[Net]\r\nPort=80\r\nHost=example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n";

// Every section path, key and value text of a loaded tree, in the tree's order.
std::vector<std::string> Rows(const EditingSession& session) {
    std::vector<std::string> rows;
    const auto walk = [&rows](const auto& self, const TGruppaParametrov* group,
                              const std::string& path) -> void {
        for (std::uint32_t i = 0; i < group->parameters.Count(); ++i) {
            const TParametrIniFayla* parameter = group->parameters.data[i];
            rows.push_back(path + "." + Str(parameter->name) + "=" + Str(parameter->ToText()));
        }
        for (std::uint32_t i = 0; i < group->subgroups.Count(); ++i) {
            const TGruppaParametrov* sub = group->subgroups.data[i];
            self(self, sub, path + "/" + Str(sub->name));
        }
    };
    if (session.Root() != nullptr) {
        walk(walk, session.Root(), "");
    }
    return rows;
}

class LoadAheadTest : public session_test::SessionFiles {
  protected:
    void SetUp() override { WriteSet(kTypes, kSettings, "[include]\r\n*\r\n"); }
};

TEST_F(LoadAheadTest, TheSessionTakesWhatItsOwnLoadWouldGiveWithTheSameReports) {
    const struct {
        const char* name;
        const char* settingsFile;
        bool sorted;
    } cases[] = {
        {"a clean file", kSettings, false},
        {"sorted by names", kSettings, true},
        // Refused values are reported and the load goes on.
        {"values refused", "[Net]\r\nPort=0\r\nHost=example\r\n\r\n[Log]\r\nLevel=9\r\n\r\n",
         false},
        // A key that no declaration knows stops the load.
        {"a load that fails", "[Net]\r\nPort=80\r\nUndeclared=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Parameters.ini", c.settingsFile);
        settings.sortByNames = c.sorted;

        EditingSession own(settings);
        const bool ownLoaded = own.Load();
        const std::vector<testing_shared::Message> ownReports = recorder.Reports();
        recorder.Clear();

        std::unique_ptr<LoadAhead> ahead = LoadAhead::Start(settings);
        ASSERT_NE(ahead, nullptr);
        EditingSession taking(settings);
        EXPECT_EQ(taking.Load(*ahead), ownLoaded);
        EXPECT_EQ(recorder.Reports(), ownReports);
        EXPECT_EQ(taking.View() == nullptr, own.View() == nullptr);
        EXPECT_EQ(Rows(taking), Rows(own));
        recorder.Clear();
    }
}

TEST_F(LoadAheadTest, ReportsWaitForTheSessionAndComeInTheirOrder) {
    Write("Parameters.ini", "[Net]\r\nPort=0\r\nHost=example\r\n\r\n[Log]\r\nLevel=9\r\n\r\n");
    std::unique_ptr<LoadAhead> ahead = LoadAhead::Start(settings);
    ASSERT_NE(ahead, nullptr);
    const LoadAhead::Result read = ahead->Finish();
    EXPECT_TRUE(read.done);
    EXPECT_TRUE(read.loaded);
    // Nothing reached the presenter from the loading thread.
    EXPECT_TRUE(recorder.Reports().empty());
    ASSERT_EQ(read.reports.size(), 2u);
    EXPECT_NE(read.reports[0].text.find("Port"), std::string::npos) << read.reports[0].text;
    EXPECT_NE(read.reports[1].text.find("Level"), std::string::npos) << read.reports[1].text;
}

TEST_F(LoadAheadTest, ALoadBegunForOtherFilesIsNotTaken) {
    LaunchSettings other = settings;
    Write("Other.ini", "[Net]\r\nPort=81\r\nHost=other\r\n\r\n[Log]\r\nLevel=1\r\n\r\n");
    other.settingsFile = (folder / "Other.ini").c_str();
    std::unique_ptr<LoadAhead> ahead = LoadAhead::Start(other);
    ASSERT_NE(ahead, nullptr);
    EditingSession session(settings);
    ASSERT_TRUE(session.Load(*ahead));
    EXPECT_EQ(Str(session_test::Parameter(session, "Net", "Port")->ToText()), "80");
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(LoadAheadTest, TheSaveKnowsTheFileAsTheLoadAheadReadIt) {
    std::unique_ptr<LoadAhead> ahead = LoadAhead::Start(settings);
    ASSERT_NE(ahead, nullptr);
    EditingSession session(settings);
    ASSERT_TRUE(session.Load(*ahead));
    ASSERT_TRUE(session.Collect(session_test::Parameter(session, "Net", "Port"), "8080"));
    // Another program saves a change of another row since the load: the save keeps it.
    Write("other.tmp", "[Net]\r\nPort=80\r\nHost=theirs\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
    fs::rename(folder / "other.tmp", folder / "Parameters.ini");
    ASSERT_EQ(session.Save(), Outcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"),
              "[Net]\r\nPort=8080\r\nHost=theirs\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(LoadAheadTest, TheCallerGoesOnWithItsOwnTextsAndReportsMeanwhile) {
    Write("Parameters.ini", "[Net]\r\nPort=0\r\nHost=example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
    std::unique_ptr<LoadAhead> ahead = LoadAhead::Start(settings);
    ASSERT_NE(ahead, nullptr);
    // What the window does while the files are read: copies of the settings and reports of its
    // own, which reach the presenter at once.
    std::vector<LaunchSettings> copies;
    for (int i = 0; i < 200; ++i) {
        copies.push_back(settings);
    }
    ReportError("caller", "Caption");
    ASSERT_EQ(recorder.Texts(), std::vector<std::string>{"caller"});
    recorder.Clear();
    EditingSession session(copies.back());
    ASSERT_TRUE(session.Load(*ahead));
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_NE(recorder.Texts()[0].find("Port"), std::string::npos);
}

}  // namespace
