// Tests of the settings file reader: which text reaches which parameter, how sections are
// followed, and the three messages with their line numbers, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylnastroek.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TpifAnsiString.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Message;
using Call = std::pair<std::string, std::int32_t>;  // value text, line number

// A parameter of any kind that records every text handed to it and answers as told.
class ProbeParameter : public TParametrIniFayla {
  public:
    // The kind code is what the reader goes by when it treats a value, so one probe class can
    // stand for text, number, bool and enum parameters.
    ProbeParameter(const char* parameterName, std::uint8_t kindCode, bool accept = true)
        : TParametrIniFayla(parameterName, kindCode), accepts(accept) {}

    bool FromText(TAnsiString text, std::int32_t lineNumber) override {
        // The call is recorded before the answer is chosen, so a refused value appears in calls as
        // well. An empty text is stored as "" without asking for its Data.
        calls.emplace_back(text.IsEmpty() ? "" : text.Data(), lineNumber);
        if (!accepts) {
            // The message comes from the parameter itself, which lets a test tell it apart from
            // the messages of the reader.
            ReportError("refused", "Ошибка"_cp);
        }
        return accepts;
    }

    std::vector<Call> calls;
    bool accepts;
};

class SettingsReadTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so no test works with a missing
    // folder or with null groups.
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());

        // The declarations that the type description file would have made: group A with a text
        // parameter Name, three others and a link named Inner to the parameter Inner of group
        // A.B, which has a second parameter Deep.
        state.rootGroup = std::make_unique<TGruppaParametrov>(TAnsiString(), nullptr);
        groupA = FindOrCreateGroup(state.rootGroup.get(), "A", 0, 0);
        groupB = FindOrCreateGroup(state.rootGroup.get(), "A.B", 0, 0);
        ASSERT_NE(groupA, nullptr);
        ASSERT_NE(groupB, nullptr);
        name = Add(groupA, new ProbeParameter("Name", kKindText));
        port = Add(groupA, new ProbeParameter("Port", kKindInt));
        path = Add(groupA, new ProbeParameter("Path", kKindText));
        // Strict is the one probe that refuses every value, for the case where a refusal must not
        // end the reading.
        refusing = Add(groupA, new ProbeParameter("Strict", kKindFloat, false));
        inner = Add(groupB, new ProbeParameter("Inner", kKindBool));
        Add(groupB, new ProbeParameter("Deep", kKindEnum));
        // The link stands in A under the name of its target, so the key Inner exists in both A and
        // A.B, but only the one in A.B takes a value.
        TParametrIniFayla* link = new TpifLink(inner);
        std::int32_t index = 0;
        ASSERT_TRUE(groupA->parameters.add(link, index));
    }

    // The probe comes back with its own type, so that the tests can look at its calls.
    static ProbeParameter* Add(TGruppaParametrov* group, ProbeParameter* parameter) {
        TParametrIniFayla* base = parameter;
        std::int32_t index = 0;
        EXPECT_TRUE(group->parameters.add(base, index));
        return parameter;
    }

    // Reads bytes as the settings file, the way the loading step does.
    bool Read(const std::string& bytes) {
        // The stream is a temporary and closes at the end of its statement, so the bytes are on
        // file before the reader opens it.
        const std::string file = folder / "settings.ini";
        std::ofstream(file, std::ios::binary) << bytes;
        // Both values are left over from an earlier Read in the same test. An old group would
        // receive lines that stand before the first section, and an old counter would shift every
        // line number. The tree itself is kept, with the groups that earlier files added.
        state.currentGroup = nullptr;
        state.lineCounter = 0;
        TTekstoviyFayl reader(file.c_str());
        reader.SetLineHandler(OnSettingsLine, &state);
        return reader.Read();
    }

    testing_shared::ScratchFolder folder{"orvanta_read_"};
    ReadingState state;
    // The pointers lead into the tree held by state.rootGroup and are good only as long as that
    // tree stays.
    TGruppaParametrov* groupA = nullptr;
    TGruppaParametrov* groupB = nullptr;
    ProbeParameter* name = nullptr;
    ProbeParameter* port = nullptr;
    ProbeParameter* path = nullptr;
    ProbeParameter* refusing = nullptr;
    ProbeParameter* inner = nullptr;
    testing_shared::ReportRecorder recorder;
};

TEST_F(SettingsReadTest, KeyLinesHandTheTrimmedValueToTheParameter) {
    struct Row {
        const char* sentence;
        const char* keyLine;
        const char* parameter;
        const char* value;
    };
    // The pair of quotes depends on the kind: for Name, a text parameter, it means the empty text,
    // while Port, a number, gets the two quote characters. Only blanks at the ends go; the one
    // inside "80 80" stays.
    const Row rows[] = {
        {"blanks around the equals sign are trimmed", "Port = 8080", "Port", "8080"},
        {"a line without blanks reads alike", "Port=8080", "Port", "8080"},
        {"tabs and blanks at both ends are trimmed", "\tPort\t=\t 80 80 \t", "Port", "80 80"},
        {"further equals signs belong to the value", "Path=a=b", "Path", "a=b"},
        {"an equals sign as last byte gives the empty value", "Name=", "Name", ""},
        {"two quotes are the empty text for a text parameter", "Name=\"\"", "Name", ""},
        {"two quotes after trimming still are the empty text", "Name =  \"\"  ", "Name", ""},
        {"a quoted text keeps its quotes", "Name=\"x\"", "Name", "\"x\""},
        {"two quotes stay two quotes for a number parameter", "Port=\"\"", "Port", "\"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // The cast holds because the rows name only Name, Port and Path, which SetUp made as
        // probes; the link in the same group is none.
        auto* parameter = static_cast<ProbeParameter*>(FindParameter(groupA, row.parameter));
        ASSERT_NE(parameter, nullptr);
        // Several rows use the same parameter, and the comparison below expects exactly one call.
        parameter->calls.clear();
        EXPECT_TRUE(Read(std::string("[A]\n") + row.keyLine + "\n"));
        EXPECT_EQ(parameter->calls, (std::vector<Call>{{row.value, 2}}));
        // Meeting [A] in the settings file leaves the line number of a group that already exists
        // alone.
        EXPECT_EQ(groupA->lineNumber, 0);
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsReadTest, ErrorsStopTheReadingWithTheirMessageAndLineNumber) {
    struct Row {
        const char* sentence;
        const char* file;
        std::vector<Message> messages;
    };
    // The messages are put together from these pieces and the number of the bad line, and are
    // compared byte for byte.
    const std::string noValue = "Не найдено значение параметра в строке "_cp;
    const std::string undeclared =
        "В файле значений параметров найден параметр с неопределённым типом '"_cp;
    const std::string lineNo = "'. Номер строки "_cp;
    const std::string error = "Ошибка"_cp;
    const Row rows[] = {
        {"a line of two blanks in a section has no value",
         "[A]\n  \nPort=1\n",
         {{noValue + "2", error}}},
        {"a line that begins with the equals sign has no key",
         "[A]\n=5\n",
         {{noValue + "2", error}}},
        {"a section line indented by a blank is a key line without a value",
         "[A]\n [A]\n",
         {{noValue + "2", error}}},
        {"a blank after the closing bracket keeps the bracket in the path",
         "[A] \nPort=1\n",
         {{undeclared + "Port" + lineNo + "2", error}}},
        {"a semicolon is no comment", "[A]\n; note\n", {{noValue + "2", error}}},
        {"a semicolon line with a value names an undeclared key",
         "[A]\n; a=b\n",
         {{undeclared + "; a" + lineNo + "2", error}}},
        {"keys match their case exactly",
         "[A]\nport=1\n",
         {{undeclared + "port" + lineNo + "2", error}}},
        {"a key of a sub-group is not declared in its parent",
         "[A]\nDeep=1\n",
         {{undeclared + "Deep" + lineNo + "2", error}}},
        {"a link parameter has a kind that the file cannot set",
         "[A]\nInner=1\n",
         {{"Неизвестный тип параметра 'Inner' в строке 2"_cp, error}}},
        {"line numbers count empty and ignored lines",
         "\nx\n[A]\n\nbad\n",
         {{noValue + "5", error}}},
        {"CR LF line ends count one line each",
         "[A]\r\n\r\nPort=1\r\nbad\r\n",
         {{noValue + "4", error}}},
        {"a section in another case names a new, empty group",
         "[a]\nPort=1\n",
         {{undeclared + "Port" + lineNo + "2", error}}},
        {"an empty section path stops without a message", "[A]\nPort=1\n[]\nPort=2\n", {}},
        {"a blank section path stops without a message", "[ ]\n", {}},
    };
    // The tree is shared by all rows, so a group such as "a" stays for the later ones; it has no
    // parameters and changes no result. The messages are cleared each time.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        recorder.Clear();
        EXPECT_FALSE(Read(row.file));
        EXPECT_EQ(recorder.Reports(), row.messages);
    }
}

TEST_F(SettingsReadTest, AnErrorKeepsWhatEarlierLinesSetAndReadsNothingAfterIt) {
    EXPECT_FALSE(Read("[A]\nPort=1\n[Extra]\nPort=2\n[A]\nPort=3\n"));
    EXPECT_EQ(port->calls, (std::vector<Call>{{"1", 2}}));
    TAnsiString extra = "Extra";
    EXPECT_NE(FindGroupByPath(state.rootGroup.get(), extra), nullptr);
    EXPECT_EQ(recorder.Reports().size(), 1u);
}

TEST_F(SettingsReadTest, SectionsAreFollowedAndKeysAppliedInFileOrder) {
    // Lines before the first section are ignored whatever they hold; a section that comes again
    // continues its group; a key that occurs twice is applied twice; an undeclared section
    // becomes an empty group; a refused value does not stop the reading.
    EXPECT_TRUE(
        Read("junk\n  \n=x\n[A]\nPort=1\n[A.B]\nInner = on\n[Extra]\n[ A ]\nPort=2\n"
             "Strict=x\nPort=3"));
    EXPECT_EQ(port->calls, (std::vector<Call>{{"1", 5}, {"2", 10}, {"3", 12}}));
    EXPECT_EQ(inner->calls, (std::vector<Call>{{"on", 7}}));
    EXPECT_EQ(refusing->calls, (std::vector<Call>{{"x", 11}}));
    EXPECT_EQ(recorder.Reports(), (std::vector<Message>{{"refused", "Ошибка"_cp}}));
    EXPECT_EQ(groupA->lineNumber, 0);

    TAnsiString extra = "Extra";
    TGruppaParametrov* group = FindGroupByPath(state.rootGroup.get(), extra);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->parameters.Count(), 0u);
    EXPECT_EQ(group->subgroups.Count(), 0u);
    EXPECT_EQ(state.rootGroup->subgroups.Count(), 2u);  // A and Extra
}

TEST_F(SettingsReadTest, AnEmptyFileReadsWithoutTouchingAnyParameter) {
    // No line reaches the handler, and that counts as a successful reading.
    EXPECT_TRUE(Read(""));
    EXPECT_TRUE(port->calls.empty());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(SettingsReadTest, TheHandlerNeedsItsContext) {
    // The last argument carries the ReadingState; without it even an empty line is answered with
    // false.
    EXPECT_FALSE(OnSettingsLine("[A]", nullptr, nullptr));
    EXPECT_FALSE(OnSettingsLine("", nullptr, nullptr));
}

TEST_F(SettingsReadTest, ValuesReachRealParametersOfTheirKinds) {
    // The start values "initial" and 7 differ from those in the file, so an assignment that did
    // not happen would be seen.
    TParametrIniFayla* text = new TpifAnsiString("Title", "initial", 0, 0, kBrowseNone);
    TParametrIniFayla* number = new TpifInt("Count", 7, INT64_MAX, INT64_MIN, false, false);
    std::int32_t index = 0;
    ASSERT_TRUE(groupB->parameters.add(text, index));
    ASSERT_TRUE(groupB->parameters.add(number, index));

    EXPECT_TRUE(Read("[A.B]\nTitle = \"\"\nCount = 42 \n"));
    // A real text parameter ends up empty after two quotes, as the probe did.
    EXPECT_EQ(text->ToText(), TAnsiString());
    EXPECT_EQ(static_cast<TpifInt*>(number)->value, 42);

    EXPECT_TRUE(Read("[A.B]\nTitle= \"quoted text\" \n"));
    // Only a bare pair of quotes is special; around other text the quotes belong to the value, and
    // the blanks outside them are cut.
    EXPECT_EQ(text->ToText(), TAnsiString("\"quoted text\""));
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace
