// Tests of the editing session without a window: loading with its after-load steps, collecting
// texts, what counts as changed, revert of a row and of a view (pages never built included), and
// the save with its outcome on what counts as changed.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "SessionFiles.h"
#include "foundation/ReportError.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "model/TpifFloat.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"

namespace {

using session_test::Str;

const char* const kTypes =
    "[Net]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n"
    "Debug = bool\r\n"
    "\r\n"
    "[Net.Advanced]\r\n"
    "Timeout = int; 0 <= value <= 60\r\n"
    "\r\n"
    "[Log]\r\n"
    "Level = int\r\n";
const char* const kSettings =
    "[Net]\r\nPort=80\r\nHost=example\r\nDebug=0\r\n\r\n"
    "[Net.Advanced]\r\nTimeout=30\r\n\r\n"
    "[Log]\r\nLevel=3\r\n\r\n";

class SessionTest : public session_test::SessionFiles {
  protected:
    void SetUp() override { WriteSet(kTypes, kSettings, "[include]\r\n*\r\n"); }

    static TGruppaParametrov* Group(EditingSession& session, const char* path) {
        return session_test::Group(session, path);
    }
    static TParametrIniFayla* Parameter(EditingSession& session, const char* path,
                                        const char* name) {
        return session_test::Parameter(session, path, name);
    }
};

TEST_F(SessionTest, LoadPutsTheRootInViewAndSortsWhenAskedTo) {
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "as declared");
        settings.sortByNames = sorted;
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        ASSERT_NE(session.Root(), nullptr);
        EXPECT_EQ(session.View(), session.Root());
        ASSERT_EQ(session.Root()->subgroups.Count(), 2u);
        EXPECT_EQ(Str(session.Root()->subgroups.data[0]->name), sorted ? "Log" : "Net");
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SessionTest, AFailedLoadLeavesNothingInView) {
    Write("Parameters.ini", "[Net]\r\nUndeclared=1\r\n");
    EditingSession session(settings);
    EXPECT_FALSE(session.Load());
    EXPECT_EQ(session.View(), nullptr);
    EXPECT_FALSE(recorder.Reports().empty());
}

TEST_F(SessionTest, CollectTakesCheckedTextsAndCountsOnlyRealChanges) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    std::vector<TParametrIniFayla*> told;
    session.SetValueListener([&told](TParametrIniFayla* parameter, EditingSession::ValueChange) {
        told.push_back(parameter);
    });
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    ASSERT_NE(port, nullptr);

    // A refused text is reported by the parameter, and nothing changes.
    EXPECT_FALSE(session.Collect(port, "70000"));
    EXPECT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(Str(port->ToText()), "80");
    EXPECT_FALSE(session.Changed(port));
    EXPECT_TRUE(told.empty());

    // The same value in another spelling is no change.
    EXPECT_TRUE(session.Collect(port, "080"));
    EXPECT_FALSE(session.Changed(port));
    EXPECT_TRUE(told.empty());

    EXPECT_TRUE(session.Collect(port, "8080"));
    EXPECT_TRUE(session.Changed(port));
    EXPECT_EQ(Str(session.SavedText(port)), "80");
    EXPECT_EQ(told, std::vector<TParametrIniFayla*>{port});
    // A second change keeps the value as loaded; going back to it is no change any more.
    EXPECT_TRUE(session.Collect(port, "9090"));
    EXPECT_EQ(Str(session.SavedText(port)), "80");
    EXPECT_TRUE(session.Collect(port, "80"));
    EXPECT_FALSE(session.Changed(port));
    EXPECT_EQ(told.size(), 3u);

    TParametrIniFayla* debug = Parameter(session, "Net", "Debug");
    session.CollectFlag(debug, true);
    EXPECT_EQ(Str(debug->ToText()), "1");
    EXPECT_TRUE(session.Changed(debug));
    EXPECT_EQ(Str(session.SavedText(debug)), "0");
    // Only a flag takes a flag's state.
    session.CollectFlag(port, true);
    EXPECT_EQ(Str(port->ToText()), "80");
}

TEST_F(SessionTest, RevertPutsBackARowOrEveryRowOfAViewAndNothingElse) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    TParametrIniFayla* host = Parameter(session, "Net", "Host");
    TParametrIniFayla* level = Parameter(session, "Log", "Level");
    TParametrIniFayla* timeout = Parameter(session, "Net.Advanced", "Timeout");
    ASSERT_TRUE(session.Collect(port, "8080"));
    ASSERT_TRUE(session.Collect(host, "other"));
    ASSERT_TRUE(session.Collect(level, "5"));
    ASSERT_TRUE(session.Collect(timeout, "45"));
    std::vector<TParametrIniFayla*> told;
    session.SetValueListener([&told](TParametrIniFayla* parameter, EditingSession::ValueChange) {
        told.push_back(parameter);
    });

    session.Revert(host);
    EXPECT_EQ(Str(host->ToText()), "example");
    EXPECT_FALSE(session.Changed(host));
    EXPECT_EQ(told, std::vector<TParametrIniFayla*>{host});
    session.Revert(host);
    EXPECT_EQ(told.size(), 1u);

    // The root's pages are Net and Log; Timeout is on a page of the view of Net.
    TGruppaParametrov* net = Group(session, "Net");
    EXPECT_TRUE(session.GroupChanged(session.Root()));
    EXPECT_TRUE(session.GroupChanged(net));
    session.RevertGroup(session.Root());
    EXPECT_EQ(Str(port->ToText()), "80");
    EXPECT_EQ(Str(level->ToText()), "3");
    EXPECT_FALSE(session.GroupChanged(session.Root()));
    EXPECT_EQ(Str(timeout->ToText()), "45");
    EXPECT_TRUE(session.GroupChanged(net));
    session.RevertGroup(net);
    EXPECT_EQ(Str(timeout->ToText()), "30");
    EXPECT_FALSE(session.GroupChanged(net));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SessionTest, RevertTakesTheSavedValueBackWithoutItsLimits) {
    // A value read before the limits apply (the initial value) goes back as it was.
    Write("Values.ini", "[Net]\r\nPort = int; 1 <= value <= 65535\r\n");
    Write("Parameters.ini", "[Net]\r\n");
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    ASSERT_EQ(Str(port->ToText()), "0");
    ASSERT_TRUE(session.Collect(port, "22"));
    session.Revert(port);
    EXPECT_EQ(Str(port->ToText()), "0");
    EXPECT_FALSE(session.Changed(port));
    EXPECT_TRUE(limitChecks);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SessionTest, ASaveWritesTheTreeAndMakesItsValuesTheSavedOnes) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    ASSERT_TRUE(session.Collect(port, "8080"));
    ASSERT_EQ(session.Save(), EditingSession::SaveOutcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"),
              "[Net]\r\nPort=8080\r\nHost=example\r\nDebug=0\r\n\r\n"
              "[Net.Advanced]\r\nTimeout=30\r\n\r\n"
              "[Log]\r\nLevel=3\r\n\r\n");
    EXPECT_FALSE(session.Changed(port));
    EXPECT_EQ(Str(session.SavedText(port)), "8080");
    session.Revert(port);
    EXPECT_EQ(Str(port->ToText()), "8080");
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SessionTest, AFailedSaveIsReportedAndKeepsEveryChange) {
    // The files are read from the folder, and the save goes to a folder that does not exist.
    LaunchSettings elsewhere = settings;
    elsewhere.settingsFile = (folder / "missing/Parameters.ini").c_str();
    EditingSession session(elsewhere);
    ASSERT_TRUE(session.Load([this](ReadingState& state) { return LoadFiles(state, settings); }));
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    ASSERT_TRUE(session.Collect(port, "8080"));
    EXPECT_EQ(session.Save(), EditingSession::SaveOutcome::Failed);
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(recorder.Reports()[0].first, "Не удаётся созранить параметры в файл '"_cp +
                                               folder / "missing/Parameters.ini" + "'");
    EXPECT_TRUE(session.Changed(port));
    EXPECT_EQ(Str(session.SavedText(port)), "80");
}

// A key that the settings file does not hold keeps its initial value, which no limit checked; a
// save refuses to write it where its own limits refuse it, with the message that the load gives
// for that value, and touches nothing.
TEST_F(SessionTest, ASaveRefusesAValueThatItsOwnLimitsRefuse) {
    struct Case {
        const char* name;
        const char* declaration;  // of x in [S]
        const char* settings;     // the settings file's block of [S]
        const char* refusedLine;  // x's line that the load refuses as the save does
        const char* message;      // null: the save writes the file
        const char* valid;        // a text for x that its limits take
    };
    const Case cases[] = {
        {"a missing integer below its lower bound", "x = int; 1 <= value <= 10", "", "x=0",
         "Значение параметра 'x' должно быть больше или равно 1", "3"},
        {"a missing integer at an exclusive bound", "x = int; 0 < value < 5", "", "x=0",
         "Значение параметра 'x' должно быть больше 0", "3"},
        {"a missing integer beyond its upper bound", "x = int; -9 <= value <= -1", "", "x=0",
         "Значение параметра 'x' должно быть меньше или равно -1", "-3"},
        {"a missing float at an exclusive bound", "x = float; 0 < value <= 60", "", "x=0",
         "Значение параметра 'x' должно быть больше 0", "3"},
        {"a missing text shorter than its minimum", "x = ansistring; 2 <= length <= 5", "",
         "x=\"\"", "Длина текстового параметра x должна быть больше или равна 2", "abc"},
        {"a value refused at load leaves the initial value, refused again",
         "x = int; 1 <= value <= 10", "x=70\r\n", "x=0",
         "Значение параметра 'x' должно быть больше или равно 1", "3"},
        {"a missing key whose initial value its limits take is written", "x = int; value <= 10", "",
         nullptr, nullptr, nullptr},
        {"a missing key without limits is written", "x = ansistring", "", nullptr, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string types = std::string("[S]\r\n") + c.declaration + "\r\ny = int\r\n";
        const std::string values = std::string("[S]\r\n") + c.settings + "y=1\r\n";
        if (c.refusedLine != nullptr) {
            // What the load says of the value that the save would write.
            WriteSet(types.c_str(), (std::string("[S]\r\n") + c.refusedLine + "\r\n").c_str(),
                     "[include]\r\n*\r\n");
            EditingSession probe(settings);
            ASSERT_TRUE(probe.Load());
            recorder.ExpectTexts({platform::Utf8ToCp1251(c.message)}, "Ошибка"_cp);
        }
        WriteSet(types.c_str(), values.c_str(), "[include]\r\n*\r\n");
        EditingSession session(settings);
        ASSERT_TRUE(session.Load());
        recorder.Clear();
        TParametrIniFayla* y = Parameter(session, "S", "y");
        ASSERT_TRUE(session.Collect(y, "2"));
        if (c.message == nullptr) {
            EXPECT_EQ(session.Save(), EditingSession::SaveOutcome::Saved);
            EXPECT_TRUE(recorder.Reports().empty());
            EXPECT_EQ(
                Read("Parameters.ini"),
                "[S]\r\nx=" + Str(Parameter(session, "S", "x")->ToText()) + "\r\ny=2\r\n\r\n");
            continue;
        }
        EXPECT_EQ(session.Save(), EditingSession::SaveOutcome::Failed);
        recorder.ExpectTexts({platform::Utf8ToCp1251(c.message)}, "Ошибка"_cp);
        EXPECT_EQ(Read("Parameters.ini"), values);
        EXPECT_TRUE(session.Changed(y));
        TParametrIniFayla* x = Parameter(session, "S", "x");
        EXPECT_EQ(session.RefusedBySave(), x);

        // Once the row holds a value that its limits take, the save goes through.
        ASSERT_TRUE(session.Collect(x, c.valid));
        EXPECT_EQ(session.Save(), EditingSession::SaveOutcome::Saved);
        EXPECT_EQ(session.RefusedBySave(), nullptr);
        EXPECT_TRUE(recorder.Reports().empty());
        EXPECT_EQ(Read("Parameters.ini"), "[S]\r\nx=" + Str(x->ToText()) + "\r\ny=2\r\n\r\n");
    }
}

// The silent check says what Collect would report for the same text, reports nothing itself (not
// even to an open log), and leaves the stored value to the last bit, also where the reader would
// take the text.
TEST_F(SessionTest, TheSilentCheckSaysWhatCollectWouldReportAndChangesNothing) {
    const char* const types =
        "[S]\r\n"
        "Count = int; 1 <= value <= 10\r\n"
        "Ratio = float; fractionalpartlength <= 2; 0 < value <= 1\r\n"
        "Name = ansistring; 2 <= length <= 4\r\n"
        "Mode = enum; A = 1; B = 2\r\n";
    // Count is missing: it keeps its initial 0, which its own limits refuse.
    WriteSet(types, "[S]\r\nRatio=0.33333\r\nName=abc\r\nMode=A\r\n", "[include]\r\n*\r\n");
    struct Case {
        const char* name;
        const char* key;
        const char* text;
        std::vector<const char*> messages;  // empty: the text is taken
    };
    const Case cases[] = {
        {"the value as loaded, refused by its own limits",
         "Count",
         "0",
         {"Значение параметра 'Count' должно быть больше или равно 1"}},
        {"a number in range", "Count", "4", {}},
        {"a number beyond the upper bound",
         "Count",
         "11",
         {"Значение параметра 'Count' должно быть меньше или равно 10"}},
        {"a float at its exclusive bound",
         "Ratio",
         "0",
         {"Значение параметра 'Ratio' должно быть больше 0"}},
        {"a float taken with more digits than it keeps", "Ratio", "0.123456789", {}},
        {"a text too short",
         "Name",
         "a",
         {"Длина текстового параметра Name должна быть больше или равна 2"}},
        {"a text that fits", "Name", "abcd", {}},
        {"a list item", "Mode", "B", {}},
    };
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    recorder.Clear();
    const std::string log = folder / "errors.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParametrIniFayla* parameter = Parameter(session, "S", c.key);
        ASSERT_NE(parameter, nullptr);
        const TAnsiString before = parameter->ToText();
        const double ratioBefore = static_cast<TpifFloat*>(Parameter(session, "S", "Ratio"))->value;

        ASSERT_TRUE(OpenErrorLog(log.c_str()));
        const std::optional<TAnsiString> refusal = session.Refusal(parameter, c.text);
        CloseErrorLog();
        EXPECT_EQ(Read("errors.log"), "");
        EXPECT_TRUE(recorder.Reports().empty());
        EXPECT_EQ(parameter->ToText(), before);
        EXPECT_EQ(static_cast<TpifFloat*>(Parameter(session, "S", "Ratio"))->value, ratioBefore);
        EXPECT_FALSE(session.Changed(parameter));

        std::string expected;
        for (const char* message : c.messages) {
            expected += (expected.empty() ? "" : "\n") + platform::Utf8ToCp1251(message);
        }
        ASSERT_EQ(refusal.has_value(), !c.messages.empty());
        if (refusal.has_value()) {
            EXPECT_EQ(Str(*refusal), expected);
        }
        // Collect takes the same text the same way, with those very messages.
        EXPECT_EQ(session.Collect(parameter, c.text), !refusal.has_value());
        std::vector<std::string> reported;
        for (const char* message : c.messages) {
            reported.push_back(platform::Utf8ToCp1251(message));
        }
        recorder.ExpectTexts(reported, "Ошибка"_cp);
        session.Revert(parameter);
    }
}

// A text that is no number gets both of the messages that Collect shows, in its order.
TEST_F(SessionTest, TheSilentCheckKeepsEveryMessageOfARefusalInOrder) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    TParametrIniFayla* port = Parameter(session, "Net", "Port");
    EXPECT_FALSE(session.Collect(port, "x"));
    const std::vector<std::string> shown = recorder.Texts();
    ASSERT_EQ(shown.size(), 2u);
    recorder.Clear();
    const std::optional<TAnsiString> refusal = session.Refusal(port, "x");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(Str(*refusal), shown[0] + "\n" + shown[1]);
    EXPECT_EQ(shown[1], "Неправильное значение 'x'"_cp);
    EXPECT_TRUE(recorder.Reports().empty());
}

// Revert of the whole tree puts back every group, the views not in sight and the rows not shown
// included, and the next save writes the bytes as loaded.
TEST_F(SessionTest, RevertAllPutsBackEveryGroupAndTheSaveWritesTheBytesAsLoaded) {
    EditingSession session(settings);
    ASSERT_TRUE(session.Load());
    const struct {
        const char* path;
        const char* key;
        const char* text;
    } edits[] = {{"Net", "Port", "8080"},
                 {"Net", "Host", "other"},
                 {"Net.Advanced", "Timeout", "45"},
                 {"Log", "Level", "5"}};
    for (const auto& e : edits) {
        ASSERT_TRUE(session.Collect(Parameter(session, e.path, e.key), e.text));
    }
    session.CollectFlag(Parameter(session, "Net", "Debug"), true);
    Parameter(session, "Log", "Level")->shown = 0;
    session.SetView(Group(session, "Net"));

    session.RevertAll();
    EXPECT_FALSE(session.HasChanges());
    EXPECT_FALSE(session.GroupChanged(session.Root()));
    EXPECT_FALSE(session.GroupChanged(Group(session, "Net")));
    EXPECT_EQ(Str(Parameter(session, "Log", "Level")->ToText()), "3");
    ASSERT_EQ(session.Save(), EditingSession::SaveOutcome::Saved);
    EXPECT_EQ(Read("Parameters.ini"), kSettings);
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace
