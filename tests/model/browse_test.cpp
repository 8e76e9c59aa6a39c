// Tests of the browse action of text parameters without a window: the dialog is a recording
// stand-in installed through the browse handler, which answers as the user would (a chosen name or
// a cancel), and the parameter's value setter decides what is taken.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/TpifAnsiString.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

// Drives Browse() on a text parameter and checks what the dialog was given, which value the
// parameter ends with and what was reported. The fixture's lambda logs each request in calls and
// replies from answer, so a test sets answer before it calls Browse(). The name travels by
// reference: it arrives holding the stored value, and what it holds on return goes to the setter,
// changed or not. The handler and limitChecks outlive a test, so TearDown puts both back.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

struct Call {
    int kind;
    std::string startName;
};

class BrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda captures this and must not outlive the fixture, so the handler it replaces is
        // kept for TearDown to reinstall.
        previousHandler = SetBrowseHandler([this](std::uint8_t kind, TAnsiString& name) {
            // Logged before the answer is written, because name is overwritten in place and the
            // start value would be lost.
            calls.push_back({kind, Bytes(name)});
            if (answer) {
                name = TAnsiString(answer->c_str());
            }
        });
    }
    void TearDown() override {
        SetBrowseHandler(previousHandler);
        limitChecks = true;
    }

    // What the stand-in dialog answers: a chosen name, or nothing for a cancel.
    std::optional<std::string> answer;
    std::vector<Call> calls;
    testing_shared::ReportRecorder recorder;

  private:
    BrowseHandler previousHandler;
};

TEST_F(BrowseTest, EveryBrowseKindOpensItsDialogOnTheStoredValueAndTakesTheChoice) {
    for (const std::uint8_t kind :
         {kBrowseOpenFolder, kBrowseOpenFile, kBrowseSaveFolder, kBrowseSaveFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        calls.clear();
        // A maximum of 0 sets no limit: the 13 bytes of the new name are taken without a message.
        TpifAnsiString parameter("Path", "/home/user/old.ini", 0, 0, kind);
        answer = "/data/new.ini";
        parameter.Browse();
        // Stops the test before calls[0] is read from an empty vector.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, kind);
        EXPECT_EQ(calls[0].startName, "/home/user/old.ini");
        EXPECT_EQ(Bytes(parameter.value), "/data/new.ini");
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(BrowseTest, NoBrowseKindAndUnknownKindsShowNothingAndKeepTheValue) {
    for (const std::uint8_t kind : {0, 5, 255}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TpifAnsiString parameter("Path", "old", 0, 0, kind);
        // An answer is ready, so a dialog opened by mistake would show as a changed value.
        answer = "new";
        parameter.Browse();
        EXPECT_EQ(Bytes(parameter.value), "old");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(BrowseTest, TheLengthLimitsDecideWhatIsTaken) {
    const std::string tooLong = "Длина текстового параметра Path должна быть меньше или равна 8"_cp;
    const std::string tooShort =
        "Длина текстового параметра Path должна быть больше или равна 3"_cp;
    struct Case {
        const char* name;
        const char* stored;  // set with the limit checks off, so it may break the limits
        std::optional<std::string> answer;
        const char* expectedValue;
        std::vector<std::string> expectedMessages;
    };
    // With maximum 8 and minimum 3 both limits are inclusive: /a/b.ini has 8 bytes and is taken,
    // old has 3 and passes on a cancel, while /a/b/c.ini with 10 and /a with 2 are refused.
    const Case cases[] = {
        {"a name within the limits is taken", "old", "/a/b.ini", "/a/b.ini", {}},
        {"a name longer than the maximum is reported and not taken",
         "old",
         "/a/b/c.ini",
         "old",
         {tooLong}},
        {"a name shorter than the minimum is reported and not taken",
         "old",
         "/a",
         "old",
         {tooShort}},
        {"the empty name of a folder chooser closed without a selection is checked too",
         "old",
         "",
         "old",
         {tooShort}},
        {"a cancel keeps a value within the limits silently", "old", std::nullopt, "old", {}},
        {"a cancel reports a stored value beyond the limits again",
         "/far/too/long",
         std::nullopt,
         "/far/too/long",
         {tooLong}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        // The checks are off for the constructor alone, so that 13 bytes can be stored under a
        // maximum of 8; they must be on again before Browse() for the setter to report them.
        limitChecks = false;
        TpifAnsiString parameter("Path", c.stored, 8, 3, kBrowseOpenFile);
        limitChecks = true;
        answer = c.answer;
        parameter.Browse();
        EXPECT_EQ(Bytes(parameter.value), c.expectedValue);
        recorder.ExpectTexts(c.expectedMessages, "Ошибка"_cp);
    }
}

TEST_F(BrowseTest, WithoutAnInstalledDialogTheValueGoesThroughTheSetterAgain) {
    SetBrowseHandler(nullptr);
    limitChecks = false;
    TpifAnsiString parameter("Path", "/far/too/long", 8, 0, kBrowseSaveFolder);
    limitChecks = true;
    // No dialog runs, so the single report below can come only from the setter receiving the
    // stored value again.
    parameter.Browse();
    EXPECT_EQ(Bytes(parameter.value), "/far/too/long");
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(recorder.Reports()[0].first,
              std::string("Длина текстового параметра Path должна быть меньше или равна 8"_cp));
}

TEST_F(BrowseTest, InstallingAHandlerGivesBackThePreviousOne) {
    int used = 0;
    // The new handler refers to the local used, so it has to be replaced before the test returns;
    // recording holds the fixture's lambda for that.
    BrowseHandler recording = SetBrowseHandler([&used](std::uint8_t, TAnsiString&) { ++used; });
    TpifAnsiString parameter("Path", "x", 0, 0, kBrowseOpenFolder);
    parameter.Browse();
    EXPECT_EQ(used, 1);
    EXPECT_TRUE(calls.empty());
    SetBrowseHandler(recording);
    parameter.Browse();
    EXPECT_EQ(used, 1);
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
