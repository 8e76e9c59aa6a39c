// Tests of the renames file: captions of groups and parameters, the lines it ignores, and its
// three messages with their line numbers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylpereimenovaniy.h"
#include "files/ReadingState.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifBool.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

using testing_shared::Message;

// An empty text is answered without asking for its Data, so callers can compare every caption with
// a plain string.
std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data());
}

// Main (Port, Host) and Main.Advanced (Timeout), fed line by line to OnRenamesLine.
class RenamesTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }

    // Replacing the state drops the previous tree, so all five pointers are fetched again from the
    // new one. Each row of a table starts here, because captions set by one row would otherwise
    // show up in the next.
    void Reset() {
        state = ReadingState();
        state.rootGroup = std::make_unique<TGruppaParametrov>(TAnsiString(), nullptr);
        recorder.Clear();
        main = FindOrCreateGroup(state.rootGroup.get(), "Main", 0, 0);
        advanced = FindOrCreateGroup(state.rootGroup.get(), "Main.Advanced", 0, 0);
        port = Add(main, "Port");
        host = Add(main, "Host");
        timeout = Add(advanced, "Timeout");
    }

    // The kind of the parameter plays no part in these tests, which look only at names and
    // captions; a TpifBool stands for all of them.
    static TParametrIniFayla* Add(TGruppaParametrov* group, const char* name) {
        TParametrIniFayla* parameter = new TpifBool(name, 0);
        std::int32_t index = 0;
        group->parameters.add(parameter, index);
        return parameter;
    }

    // Hands the lines of text to the handler as the text file reader would, up to the first
    // false; returns whether every line was taken.
    bool Run(const std::string& text) {
        // Empty lines inside the text are handed over too, which keeps the handler's line counter
        // in step with the file. "a\r\n\nb" gives the three lines "a", "" and "b". A last line
        // without a line end is handed over only when it holds something.
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                // The handler finds its ReadingState through the last argument; the middle one is
                // not needed for these lines.
                if (!OnRenamesLine(TAnsiString(line.c_str()), nullptr, &state)) {
                    return false;
                }
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        return line.empty() || OnRenamesLine(TAnsiString(line.c_str()), nullptr, &state);
    }

    // Captions of Main, Advanced, Port, Host and Timeout, in this order.
    std::vector<std::string> Captions() const {
        // The order is that of the captions column in the tables below.
        return {Str(main->caption), Str(advanced->caption), Str(port->caption), Str(host->caption),
                Str(timeout->caption)};
    }

    ReadingState state;
    TGruppaParametrov* main = nullptr;
    TGruppaParametrov* advanced = nullptr;
    TParametrIniFayla* port = nullptr;
    TParametrIniFayla* host = nullptr;
    TParametrIniFayla* timeout = nullptr;
    testing_shared::ReportRecorder recorder;
};

// Each row runs on a fresh tree and compares all five captions, so a caption that lands on the
// wrong group or parameter fails as well as a missing one.
TEST_F(RenamesTest, LinesGiveGroupsAndParametersTheirCaptions) {
    struct Row {
        const char* sentence;
        std::string text;
        std::vector<std::string> captions;  // Main, Advanced, Port, Host, Timeout
    };
    // These two strings hide the fixture's pointers of the same names inside this test; the rows
    // mean the captions.
    const std::string main = "Основные"_cp;
    const std::string port = "Порт"_cp;
    // The caption starts after the first equals sign, so "Host = a=b" gives "a=b". "Port= " clears
    // the caption because a blank follows the sign, whereas "Port=" with nothing behind it is an
    // error in the table of bad lines.
    const Row rows[] = {
        {"a group line and a parameter line with blanks around the equals sign",
         "[Main = Основные]\r\nPort = Порт\r\n"_cp,
         {main, "", port, "", ""}},
        {"a path reaches a sub-group, whose parameters follow",
         "[Main.Advanced=Дополнительно]\nTimeout=Ожидание"_cp,
         {"", "Дополнительно"_cp, "", "", "Ожидание"_cp}},
        {"blanks inside the brackets and around the dots",
         "[ Main . Advanced = x ]\n",
         {"", "x", "", "", ""}},
        {"a group line without a caption takes its path as written",
         "[Main]\n[Main.Advanced]\n",
         {"Main", "Main.Advanced", "", "", ""}},
        {"an empty caption clears an earlier one", "[Main=x]\n[Main=]\n", {"", "", "", "", ""}},
        {"a blank as the last byte clears the caption",
         "[Main]\nPort=x\nPort= \n",
         {"Main", "", "", "", ""}},
        {"the caption keeps further equals signs",
         "[Main]\nHost = a=b\n",
         {"Main", "", "", "a=b", ""}},
        {"lines before the first group line are ignored, even unknown names",
         "Nobody = x\n\nPort = y\n[Main]\n",
         {"Main", "", "", "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Reset();
        EXPECT_TRUE(Run(row.text));
        EXPECT_EQ(Captions(), row.captions);
        EXPECT_TRUE(recorder.Reports().empty());
    }
}

TEST_F(RenamesTest, ParameterLinesFollowTheCurrentGroupAndLeaveNamesAlone) {
    ASSERT_TRUE(Run("[Main.Advanced]\nTimeout = t\n\n[Main]\nPort = p\n"));
    EXPECT_EQ(state.currentGroup, main);
    EXPECT_EQ(state.lineCounter, 5);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Main", "Main.Advanced", "p", "", "t"}));
    EXPECT_EQ(Str(port->name), "Port");
    EXPECT_EQ(Str(advanced->name), "Advanced");
    // A group line of the renames file sets the caption only; the line number kept in the group
    // stays as it was.
    EXPECT_EQ(main->lineNumber, 0);
    // Without a ReadingState there is no tree to search, and the handler answers false.
    EXPECT_FALSE(OnRenamesLine("[Main]", nullptr, nullptr));
}

TEST_F(RenamesTest, BadLinesStopWithTheirMessageAndLineNumber) {
    struct Row {
        const char* sentence;
        std::string text;
        std::string message;
    };
    // The bad line is the second one in four rows, so they share this message.
    const std::string noDescription2 = "Не найдено описание параметра в строке 2"_cp;
    // Paths are followed from the root: "Advanced" alone is not found although Main has a
    // sub-group of that name. In the same way, Timeout is not found from Main, since only the
    // parameters of the current group count.
    const Row rows[] = {
        {"a group that is not at the first level", "[Advanced=Дополнительно]\n"_cp,
         "Не найдена группа параметров 'Advanced' в строке 1"_cp},
        {"a path that goes beyond the tree", "\n[ Main.Nope = x]\n"_cp,
         "Не найдена группа параметров 'Main.Nope' в строке 2"_cp},
        {"an empty path", "[=x]\n", "Не найдена группа параметров '' в строке 1"_cp},
        {"a parameter line with an empty caption", "[Main]\nPort=\n", noDescription2},
        {"a parameter line with an empty name", "[Main]\n=Порт\n"_cp, noDescription2},
        {"a parameter line without equals sign", "[Main]\nPort\n", noDescription2},
        {"a line of blanks after a group line", "[Main]\n\n   \n",
         "Не найдено описание параметра в строке 3"_cp},
        {"a name in another case", "[Main]\nport = Порт\n"_cp,
         "В файле переименований параметров найден неизвестный параметр 'port'. Номер строки 2"_cp},
        {"a parameter of a sub-group", "[Main]\n Timeout = x\n",
         "В файле переименований параметров найден неизвестный параметр 'Timeout'. Номер строки "
         "2"_cp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Reset();
        // The added line is valid and would set the caption "late" if it were reached. Every row
        // ends with a line end, so it stays a line of its own.
        EXPECT_FALSE(Run(row.text + "[Main.Advanced=late]\n"));
        EXPECT_EQ(recorder.Reports(), (std::vector<Message>{{row.message, "Ошибка"_cp}}));
        EXPECT_EQ(Str(advanced->caption), "");  // the reading stopped at the bad line
    }
}

TEST_F(RenamesTest, AFailureKeepsEarlierCaptionsAndCreatesNothing) {
    EXPECT_FALSE(Run("[Main=M]\nPort=P\n[Extra=E]\nHost=H\n"));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"M", "", "P", "", ""}));
    // The counts are those made by Reset: unlike a section in the settings file, an unknown group
    // here is not created.
    EXPECT_EQ(state.rootGroup->subgroups.Count(), 1u);
    EXPECT_EQ(main->subgroups.Count(), 1u);
    EXPECT_EQ(main->parameters.Count(), 2u);
    // The failed group line leaves no current group, not even Main, which was current before it.
    EXPECT_EQ(state.currentGroup, nullptr);
}

}  // namespace
