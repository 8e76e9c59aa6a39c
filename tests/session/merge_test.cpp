// Tests of the save when another program wrote the settings file after this run loaded it: the
// merge row by row, the conflicts and their answers, a file that no longer loads, one deleted or
// replaced, a name swapped for a link, and two savers of one file at once.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SessionFiles.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"

namespace {

namespace fs = std::filesystem;
using Outcome = EditingSession::SaveOutcome;
using Answer = EditingSession::ConflictAnswer;

using session_test::Str;

const char* const kTypes =
    "[Net]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n"
    "Mode = enum; Fast; Safe; Slow\r\n"
    "Flags = enum masked; A = 1; B = 2; C = 4\r\n"
    "Ratio = float; fractionalpartlength <= 2; 0 <= value <= 100\r\n"
    "\r\n"
    "[Log]\r\n"
    "Level = int\r\n";
// The file as the writer writes it, so that a save of nothing changed gives the same bytes.
const char* const kSettings =
    "[Net]\r\nPort=80\r\nHost=example\r\nMode=Fast\r\nFlags=A\r\nRatio=1.5\r\n\r\n"
    "[Log]\r\nLevel=3\r\n\r\n";
// Net and Log on one page: the joined rows are links to the parameters of Log.
const char* const kStartUp = "[include]\r\n*\r\n\r\n[join]\r\nNet = Log\r\n";

class MergeTest : public session_test::SessionFiles {
  protected:
    void SetUp() override { WriteSet(kTypes, kSettings, kStartUp); }

    // Another program's save: a new file renamed over the name, as careful programs save.
    void WriteByRename(const std::string& bytes) const {
        Write("other.tmp", bytes);
        fs::rename(folder / "other.tmp", folder / "Parameters.ini");
    }

    static TParametrIniFayla* Parameter(EditingSession& session, const char* path,
                                        const char* name) {
        return session_test::Parameter(session, path, name);
    }
    // The values of a fresh load of the file.
    std::map<std::string, std::string> OnDisk() {
        EditingSession fresh(settings);
        EXPECT_TRUE(fresh.Load());
        std::map<std::string, std::string> values;
        for (const char* key : {"Port", "Host", "Mode", "Flags", "Ratio"}) {
            values[key] = Str(Parameter(fresh, "Net", key)->ToText());
        }
        values["Level"] = Str(Parameter(fresh, "Log", "Level")->ToText());
        return values;
    }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Each row: what this run changes, what the other program writes, and what the file holds
// after the save.
TEST_F(MergeTest, EachRowTakesTheSideThatChangedIt) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> mine;  // key of Net (or Level) -> typed text
        std::vector<std::pair<std::string, std::string>> theirs;  // line -> line in the file
        std::map<std::string, std::string> expected;              // key -> value after the save
        std::vector<std::string> fromDisk;  // keys that the save took from the file
    };
    const Case cases[] = {
        {"only the file changed a row: its value is taken",
         {{"Host", "mine"}},
         {{"Port=80", "Port=9090"}},
         {{"Port", "9090"}, {"Host", "mine"}},
         {"Port"}},
        {"only this run changed a row: its value stays",
         {{"Port", "8080"}},
         {{"Host=example", "Host=other"}},
         {{"Port", "8080"}, {"Host", "other"}},
         {"Host"}},
        {"both changed a row to the same value: no conflict",
         {{"Port", "8080"}},
         {{"Port=80", "Port=8080"}},
         {{"Port", "8080"}},
         {}},
        {"a float written otherwise with the same value is no change",
         {{"Ratio", "2"}},
         {{"Ratio=1.5", "Ratio=1.50"}},
         {{"Ratio", "2"}},
         {}},
        {"lists and masked lists merge by their values",
         {{"Mode", "Safe"}},
         {{"Flags=A", "Flags=A | C"}},
         {{"Mode", "Safe"}, {"Flags", "A | C"}},
         {"Flags"}},
        {"a row reached through a link of a joined page merges as itself",
         {{"Level", "7"}},
         {{"Port=80", "Port=81"}},
         {{"Level", "7"}, {"Port", "81"}},
         {"Port"}},
        {"a row the file changed and this run changed back is the file's",
         {{"Port", "80"}},
         {{"Port=80", "Port=99"}},
         {{"Port", "99"}},
         {"Port"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Parameters.ini", kSettings);
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        std::vector<std::string> taken;
        session.SetValueListener(
            [&taken](TParametrIniFayla* parameter, EditingSession::ValueChange why) {
                if (why == EditingSession::ValueChange::FromDisk) {
                    taken.push_back(Str(parameter->name));
                }
            });
        for (const auto& [key, text] : c.mine) {
            TParametrIniFayla* parameter = key == "Level" ? Parameter(session, "Log", "Level")
                                                          : Parameter(session, "Net", key.c_str());
            ASSERT_TRUE(session.Collect(parameter, text.c_str()));
        }
        std::string theirs = kSettings;
        for (const auto& [from, to] : c.theirs) {
            theirs = Replaced(theirs, from, to);
        }
        WriteByRename(theirs);

        ASSERT_EQ(session.Save(), Outcome::Saved);
        EXPECT_TRUE(session.Conflicts().empty());
        EXPECT_EQ(taken, c.fromDisk);
        const std::map<std::string, std::string> disk = OnDisk();
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(disk.at(key), value) << key;
        }
        // What the file holds now is what this run counts as saved.
        for (const char* key : {"Port", "Host", "Mode", "Flags", "Ratio"}) {
            EXPECT_FALSE(session.Changed(Parameter(session, "Net", key))) << key;
        }
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(MergeTest, TheLinesBeforeTheFirstSectionAreTheFilesAsItIsNow) {
    const std::string blocks = Replaced(kSettings, "Port=80", "Port=8080");
    const struct {
        const char* name;
        std::string loaded;  // the lines before the first section when this run loads
        std::string theirs;  // ... when another program has saved since
    } cases[] = {
        {"the other program writes a header", "", "# theirs\r\n"},
        {"the other program changes the header", "# ours\r\n", "# theirs\r\n\r\n"},
        {"the other program drops the header", "# ours\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Parameters.ini", c.loaded + kSettings);
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        ASSERT_TRUE(session.Collect(Parameter(session, "Net", "Port"), "8080"));
        WriteByRename(c.theirs + kSettings);
        ASSERT_EQ(session.Save(), Outcome::Saved);
        EXPECT_EQ(Read("Parameters.ini"), c.theirs + blocks);
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(MergeTest, AConflictSavesNothingUntilAnsweredAndEachAnswerDoesWhatItSays) {
    const std::string theirs =
        Replaced(Replaced(kSettings, "Port=80", "Port=9090"), "Host=example", "Host=theirs");
    for (const Answer answer : {Answer::KeepMine, Answer::TakeTheirs}) {
        SCOPED_TRACE(answer == Answer::KeepMine ? "keep mine" : "take theirs");
        Write("Parameters.ini", kSettings);
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        TParametrIniFayla* port = Parameter(session, "Net", "Port");
        ASSERT_TRUE(session.Collect(port, "8080"));
        WriteByRename(theirs);

        ASSERT_EQ(session.Save(), Outcome::Conflicts);
        ASSERT_EQ(session.Conflicts().size(), 1u);
        const EditingSession::Conflict& conflict = session.Conflicts()[0];
        EXPECT_EQ(conflict.parameter, port);
        EXPECT_EQ(Str(conflict.group->name), "Net");
        EXPECT_EQ(Str(conflict.mine), "8080");
        EXPECT_EQ(Str(conflict.theirs), "9090");
        // Asked, nothing was written and nothing of this run changed.
        EXPECT_EQ(Read("Parameters.ini"), theirs);
        EXPECT_EQ(Str(port->ToText()), "8080");
        EXPECT_EQ(Str(Parameter(session, "Net", "Host")->ToText()), "example");

        EditingSession::SaveChoices choices;
        choices.conflicts = answer;
        ASSERT_EQ(session.Save(choices), Outcome::Saved);
        const std::map<std::string, std::string> disk = OnDisk();
        EXPECT_EQ(disk.at("Port"), answer == Answer::KeepMine ? "8080" : "9090");
        EXPECT_EQ(disk.at("Host"), "theirs");
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(MergeTest, AFileThatNoLongerLoadsIsOverwrittenOnlyWhenAskedTo) {
    const struct {
        const char* name;
        std::string theirs;
    } cases[] = {
        {"a value the kind refuses", Replaced(kSettings, "Port=80", "Port=abc")},
        {"a value beyond its limits", Replaced(kSettings, "Port=80", "Port=70000")},
        {"a key that is not declared", Replaced(kSettings, "Port=80", "Port=80\r\nSpeed=1")},
        {"a section that is not declared", std::string(kSettings) + "[Extra]\r\nX=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Parameters.ini", kSettings);
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        ASSERT_TRUE(session.Collect(Parameter(session, "Net", "Host"), "mine"));
        WriteByRename(c.theirs);
        EXPECT_EQ(session.Save(), Outcome::Unreadable);
        EXPECT_EQ(Read("Parameters.ini"), c.theirs);
        // Nothing of the other program's file reached a message.
        EXPECT_TRUE(recorder.Reports().empty());

        EditingSession::SaveChoices overwrite;
        overwrite.overwriteUnreadable = true;
        ASSERT_EQ(session.Save(overwrite), Outcome::Saved);
        EXPECT_EQ(OnDisk().at("Host"), "mine");
        EXPECT_EQ(OnDisk().at("Port"), "80");
    }
}

TEST_F(MergeTest, AFileNobodyTouchedIsSavedAsBeforeAndADeletedOneAnew) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    ASSERT_EQ(session.Save(), Outcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"), kSettings);
    // A second save compares with the bytes of the first one.
    ASSERT_TRUE(session.Collect(Parameter(session, "Net", "Port"), "81"));
    ASSERT_EQ(session.Save(), Outcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"), Replaced(kSettings, "Port=80", "Port=81"));

    fs::remove(folder / "Parameters.ini");
    ASSERT_TRUE(session.Collect(Parameter(session, "Net", "Port"), "82"));
    ASSERT_EQ(session.Save(), Outcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"), Replaced(kSettings, "Port=80", "Port=82"));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(MergeTest, ANameSwappedForALinkToAnotherFileIsRefused) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    ASSERT_TRUE(session.Collect(Parameter(session, "Net", "Port"), "8080"));
    // Another file with the same bytes, and the name now a link to it.
    Write("private.ini", kSettings);
    fs::remove(folder / "Parameters.ini");
    fs::create_symlink(folder / "private.ini", folder / "Parameters.ini");

    EXPECT_EQ(session.Save(), Outcome::Failed);
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(recorder.Reports()[0].first,
              "Не удаётся созранить параметры в файл '"_cp + folder / "Parameters.ini" + "'");
    EXPECT_EQ(Read("private.ini"), kSettings);
    EXPECT_TRUE(session.Changed(Parameter(session, "Net", "Port")));
}

// Two processes save the same file over and over, each its own key: every save's file loads,
// and no save undoes the other's change.
TEST_F(MergeTest, TwoSaversOfOneFileLoseNothing) {
    constexpr int kRounds = 60;
    const auto saver = [this](const char* path, const char* key) {
        for (int round = 1; round <= kRounds; ++round) {
            EditingSession session(settings);
            if (!session.Load() ||
                !session.Collect(Parameter(session, path, key), std::to_string(round).c_str())) {
                _exit(1);
            }
            // The other saver's save lands between this load and this save most rounds.
            usleep(2000);
            if (session.Save() != Outcome::Saved) {
                _exit(1);
            }
            EditingSession check(settings);
            if (!check.Load() ||
                Str(Parameter(check, path, key)->ToText()) != std::to_string(round)) {
                _exit(2);
            }
        }
        _exit(0);
    };
    std::vector<pid_t> children;
    for (const auto& [path, key] : {std::pair{"Net", "Port"}, std::pair{"Log", "Level"}}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            saver(path, key);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a save failed, 2: a saved value was lost";
    }
    const std::map<std::string, std::string> disk = OnDisk();
    EXPECT_EQ(disk.at("Port"), std::to_string(kRounds));
    EXPECT_EQ(disk.at("Level"), std::to_string(kRounds));
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace
