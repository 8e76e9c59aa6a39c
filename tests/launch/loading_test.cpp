// Tests of the loading step: the order of the four files, the message of the file that failed
// after the message of its line, the limit-check switch around the type description file, the
// error log, and the shipped example files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/Faylnastroek.h"
#include "foundation/ReportError.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"
#include "model/TParametrIniFayla.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/FileBytes.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Contents;

using testing_shared::Message;
using namespace std::string_literals;

// An empty text is handled apart, so its Data() is never turned into a string; it could be null.
// Other texts are copied up to their first zero byte.
std::string Str(const TAnsiString& text) {
    return text.IsEmpty() ? std::string() : std::string(text.Data());
}

// The four files of a small service, each readable on its own; a case breaks one of them.
const char* const kTypes =
    "[Main]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n"
    "\r\n"
    "[Main.Advanced]\r\n"
    "Timeout = float; 0 < value <= 60\r\n";
// Both numbers lie inside the bounds declared in kTypes, so the unbroken set of files loads
// without a message.
const char* const kSettings =
    "[Main]\r\n"
    "Port=8080\r\n"
    "Host=example\r\n"
    "\r\n"
    "[Main.Advanced]\r\n"
    "Timeout=2.5\r\n";
// The mask "*" takes in groups at every depth, so Main.Advanced is shown as well as Main.
const char* const kStartUp = "[include]\r\n*\r\n";

// Every test starts from four valid files in a folder of its own and then replaces or breaks what
// it is about. A failure can thus be traced to that one change.
class LoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        Write("Values.ini", kTypes);
        Write("Parameters.ini", kSettings);
        Write("StartUp.ini", kStartUp);
        Write("Descriptions.ini", "[Main=Основные]\r\nPort=Порт\r\n"_cp);
        settings.typesFile = Path("Values.ini").c_str();
        settings.settingsFile = Path("Parameters.ini").c_str();
        settings.startUpFile = Path("StartUp.ini").c_str();
        settings.renamesFile = Path("Descriptions.ini").c_str();
    }
    // The log belongs to the process and not to the fixture. Closing it here covers a test that
    // left early with the log still open, which would keep later messages from the recorder.
    void TearDown() override { CloseErrorLog(); }

    std::string Path(const std::string& name) const { return folder / name; }
    // Writing over an existing name replaces its contents. The temporary stream is closed at the
    // end of the statement, so a load that follows sees all the bytes.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // FindGroupByPath changes the path it is given, so it gets a copy. Text left in that copy
    // means the path was not followed to its end, and the group it returned is then not the one
    // asked for; the result becomes null.
    TGruppaParametrov* Find(const char* path) {
        TAnsiString rest = path;
        TGruppaParametrov* group = FindGroupByPath(state.rootGroup.get(), rest);
        return rest.IsEmpty() ? group : nullptr;
    }
    std::string Value(const char* path, const char* name) {
        TGruppaParametrov* group = Find(path);
        TParametrIniFayla* parameter = group != nullptr ? FindParameter(group, name) : nullptr;
        return parameter != nullptr ? Str(parameter->ToText()) : "<none>";
    }

    testing_shared::ScratchFolder folder{"orvanta_loading_"};
    LaunchSettings settings;
    ReadingState state;
    testing_shared::ReportRecorder recorder;
};

TEST_F(LoadingTest, TheFourFilesBuildOneTree) {
    // An ASSERT, because the lines below use the groups that Find returns without a null check.
    ASSERT_TRUE(LoadFiles(state, settings));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(Value("Main", "Port"), "8080");
    EXPECT_EQ(Value("Main", "Host"), "example");
    EXPECT_EQ(Value("Main.Advanced", "Timeout"), "2.5");
    EXPECT_EQ(Find("Main")->shown, 1);
    EXPECT_EQ(Find("Main.Advanced")->shown, 1);
    EXPECT_EQ(Str(Find("Main")->caption), "Основные"_cp);
    EXPECT_EQ(Str(FindParameter(Find("Main"), "Port")->caption), "Порт"_cp);
    // The root is a nameless holder without a parent; the sections of the files are its
    // descendants.
    EXPECT_EQ(state.rootGroup->name, TAnsiString());
    EXPECT_EQ(state.rootGroup->parent, nullptr);
    // The switch is global and is turned off while the type descriptions are read. It has to be on
    // again afterwards, or values edited later would go unchecked.
    EXPECT_TRUE(limitChecks);
}

TEST_F(LoadingTest, AFailingFileIsNamedAfterItsLineAndTheFilesAfterItAreNotOpened) {
    struct Row {
        const char* sentence;
        int file;              // 0 types, 1 settings, 2 start-up, 3 renames
        const char* contents;  // null: the file is missing
        // The expected messages in order: first the one about the line, if there is one, then the
        // one naming the file. A missing file has no line to complain about and gives just the
        // second.
        std::vector<std::string> messages;
    };
    const std::string types = "Не удаётся считать файл с типами параметров"_cp;
    const std::string values = "Не удаётся считать файл с настройками"_cp;
    const std::string startUp = "Не удаётся считать файл с параметрами запуска"_cp;
    const std::string renames = "Не удаётся считать файл с переименованиями параметров"_cp;
    const Row rows[] = {
        {"a type description that fails on its fifth line",
         0,
         "[Main]\r\nPort = int\r\n\r\nHost = ansistring\r\nRetries = integer\r\n",
         {"Неизвестный тип параметра 'integer' в строке 5"_cp, types}},
        {"a missing type description file", 0, nullptr, {types}},
        {"a settings file whose second line names an undeclared key",
         1,
         "[Main]\r\nNope=1\r\n",
         {"В файле значений параметров найден параметр с неопределённым типом 'Nope'. Номер "
          "строки 2"_cp,
          values}},
        {"a missing settings file", 1, nullptr, {values}},
        {"a start-up mask that matches nothing", 2, "[include]\r\nNope\r\n", {startUp}},
        {"a start-up join line without a mask",
         2,
         "[include]\r\n*\r\n[join]\r\nAll\r\n",
         {"Не задана маска объединения в строке 4"_cp, startUp}},
        {"a missing start-up file", 2, nullptr, {startUp}},
        {"a renames file that names a key in the wrong case",
         3,
         "[Main]\r\nport=Порт\r\n"_cp,
         {"В файле переименований параметров найден неизвестный параметр 'port'. Номер строки "
          "2"_cp,
          renames}},
        {"a missing renames file", 3, nullptr, {renames}},
    };
    const char* const names[] = {"Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini"};
    // Member pointers in the same order as the names above and as the files are read, so one index
    // picks both the file name and the field that holds it.
    TAnsiString LaunchSettings::*const members[] = {
        &LaunchSettings::typesFile, &LaunchSettings::settingsFile, &LaunchSettings::startUpFile,
        &LaunchSettings::renamesFile};
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // Works on a copy, so the fields that are not replaced below still name the valid files
        // from SetUp.
        LaunchSettings broken = settings;
        // A name of its own per case, so that a missing file is not one an earlier case wrote.
        const std::string name = "case" + std::to_string(++number) + "-" + names[row.file];
        if (row.contents != nullptr) {
            Write(name, row.contents);
        }
        broken.*members[row.file] = Path(name).c_str();
        // A file after the failing one would add its own message if it were opened.
        for (int later = row.file + 1; later < 4; ++later) {
            broken.*members[later] = Path("missing.ini").c_str();
        }
        recorder.Clear();
        // The same state serves all rows, so this also loads over the tree that a failed load left
        // behind.
        EXPECT_FALSE(LoadFiles(state, broken));
        std::vector<Message> expected;
        for (const std::string& text : row.messages) {
            expected.emplace_back(text, "Ошибка"_cp);
        }
        EXPECT_EQ(recorder.Reports(), expected);
        // Checked after failures too: a types file that breaks off halfway must not leave the
        // limit checks switched off.
        EXPECT_TRUE(limitChecks);
        ASSERT_NE(state.rootGroup, nullptr);  // what was read before the failure stays
    }
}

TEST_F(LoadingTest, AHeaderThatEndsInAnEmptyNameLoadsAndLeavesNothingForTheSave) {
    // «[.]» makes a group without a name that holds nothing and that a save does not write: the
    // files after the settings file see the tree as it loads from the saved file.
    struct Row {
        const char* sentence;
        const char* settings;
        const char* startUp;
        const char* renames;
        std::vector<std::string> messages;  // empty: loads and saves to kSaved
    };
    const std::string kSaved =
        "[Main]\r\nPort=8080\r\nHost=example\r\n\r\n[Main.Advanced]\r\nTimeout=2.5\r\n\r\n";
    const Row rows[] = {
        {"under the root, last",
         "[Main]\r\nPort=8080\r\nHost=example\r\n[.]\r\n",
         kStartUp,
         "",
         {}},
        {"under the root, twice and first",
         "[.]\r\n[.]\r\n[Main]\r\nPort=8080\r\nHost=example\r\n",
         kStartUp,
         "",
         {}},
        {"below a declared group, and nameless below nameless",
         "[Main. .]\r\n[Main]\r\nPort=8080\r\nHost=example\r\n[. .]\r\n",
         kStartUp,
         "",
         {}},
        {"a key after it is refused with its line",
         "[Main]\r\nPort=8080\r\nHost=example\r\n[.]\r\nPort=1\r\n",
         kStartUp,
         "",
         {"В файле значений параметров найден параметр с неопределённым типом 'Port'. Номер "
          "строки 5"_cp,
          "Не удаётся считать файл с настройками"_cp}},
        {"a renames line that names it is refused with its line",
         "[Main]\r\nPort=8080\r\nHost=example\r\n[.]\r\n",
         kStartUp,
         "[.=Empty]\r\n",
         {"Не найдена группа параметров '.' в строке 1"_cp,
          "Не удаётся считать файл с переименованиями параметров"_cp}},
        {"a start-up mask that names it matches nothing",
         "[Main]\r\nPort=8080\r\nHost=example\r\n[.]\r\n",
         "[include]\r\n.\r\n",
         "",
         {"Не удаётся считать файл с параметрами запуска"_cp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Write("Parameters.ini", std::string(row.settings) + "[Main.Advanced]\r\nTimeout=2.5\r\n");
        Write("StartUp.ini", row.startUp);
        Write("Descriptions.ini", row.renames);
        recorder.Clear();
        const bool loaded = LoadFiles(state, settings);
        EXPECT_EQ(loaded, row.messages.empty());
        std::vector<std::string> texts;
        for (const Message& m : recorder.Reports()) {
            texts.push_back(m.first);
        }
        EXPECT_EQ(texts, row.messages);
        if (loaded) {
            ASSERT_TRUE(SaveSettingsFile(state.rootGroup.get(), Path("Parameters.ini").c_str()));
            EXPECT_EQ(Contents(Path("Parameters.ini")), kSaved);
        }
    }
}

// A host that saves its files as UTF-8 with a byte order mark must lose nothing: a settings file
// read as empty would give every key its initial value, and the next save would write those.
TEST_F(LoadingTest, AByteOrderMarkBeforeAnyOfTheFourFilesIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const char* const names[] = {"Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string plain = Contents(Path(name));
        Write(name, mark + plain);
        ASSERT_TRUE(LoadFiles(state, settings));
        EXPECT_TRUE(recorder.Reports().empty());
        EXPECT_EQ(Value("Main", "Port"), "8080");
        EXPECT_EQ(Value("Main", "Host"), "example");
        EXPECT_EQ(Value("Main.Advanced", "Timeout"), "2.5");
        EXPECT_EQ(Find("Main")->shown, 1);
        EXPECT_EQ(Str(Find("Main")->caption), "Основные"_cp);
        Write(name, plain);
    }

    // The mark takes no line of its own: messages name the lines as the file has them.
    Write("Parameters.ini", mark + "[Main]\r\nNope=1\r\n");
    EXPECT_FALSE(LoadFiles(state, settings));
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{
                  {"В файле значений параметров найден параметр с неопределённым типом 'Nope'. "
                   "Номер строки 2"_cp,
                   "Ошибка"_cp},
                  {"Не удаётся считать файл с настройками"_cp, "Ошибка"_cp}}));
}

// A host may put a header of its own before the first section; a save gives it back first, each
// line as it stood with a CR LF, and saving the saved file gives the same bytes again.
TEST_F(LoadingTest, LinesBeforeTheFirstSectionAreWrittenBackBeforeIt) {
    struct Row {
        const char* sentence;
        std::string before;  // the lines before the first section, as the file has them
        std::string header;  // what the save writes before the first section
    };
    const std::string blocks =
        "[Main]\r\nPort=8080\r\nHost=example\r\n\r\n[Main.Advanced]\r\nTimeout=2.5\r\n\r\n";
    const Row rows[] = {
        {"no lines at all add nothing", "", ""},
        {"a comment keeps its bytes", "; written by the host\r\n", "; written by the host\r\n"},
        {"LF ends become CR LF", "# one\n# two\n", "# one\r\n# two\r\n"},
        {"empty lines and blank lines are kept as they stand", "\r\n  \t\r\n# x\r\n\r\n",
         "\r\n  \t\r\n# x\r\n\r\n"},
        {"a line that looks like a key is kept, not read",
         "Port = 1\r\nstrange; \xC0\xE1 = \"\"\r\n", "Port = 1\r\nstrange; \xC0\xE1 = \"\"\r\n"},
        {"a byte order mark before the header is not kept", "\xEF\xBB\xBF# h\r\n", "# h\r\n"},
        {"a header that begins with a byte order mark gets a second one, which the reader skips",
         "\xEF\xBB\xBF\xEF\xBB\xBF# h\r\n", "\xEF\xBB\xBF\xEF\xBB\xBF# h\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        recorder.Clear();
        Write("Parameters.ini", row.before + kSettings);
        ASSERT_TRUE(LoadFiles(state, settings));
        EXPECT_TRUE(recorder.Reports().empty());
        EXPECT_EQ(Value("Main", "Port"), "8080");
        ASSERT_TRUE(SaveSettingsFile(state.rootGroup.get(), Path("Parameters.ini").c_str()));
        const std::string saved = Contents(Path("Parameters.ini"));
        EXPECT_EQ(saved, row.header + blocks);

        ASSERT_TRUE(LoadFiles(state, settings));
        EXPECT_TRUE(recorder.Reports().empty());
        ASSERT_TRUE(SaveSettingsFile(state.rootGroup.get(), Path("Parameters.ini").c_str()));
        EXPECT_EQ(Contents(Path("Parameters.ini")), saved);
    }
}

TEST_F(LoadingTest, DeclaredLimitsApplyToTheSettingsFileButNotToInitialValues) {
    // The initial value 0 lies below the declared bound 1; the settings file leaves it alone.
    Write("Parameters.ini", "[Main]\r\nHost=a\r\n");
    ASSERT_TRUE(LoadFiles(state, settings));
    EXPECT_TRUE(recorder.Reports().empty());
    // The settings file does not mention Port, so the initial 0 stays although the declared range
    // starts at 1. No message appears because limits are not checked while the types file is read.
    EXPECT_EQ(Value("Main", "Port"), "0");

    Write("Parameters.ini", "[Main]\r\nPort=70000\r\nHost=b\r\n");
    // The value 70000 is above 65535 and is refused, so Port keeps the initial 0 of the new tree.
    // Host stands on the line after it and is still taken. A value out of range is reported but
    // does not count as a failed file.
    EXPECT_TRUE(LoadFiles(state, settings));  // a rejected value does not stop the reading
    EXPECT_EQ(
        recorder.Reports(),
        (std::vector<Message>{
            {"Значение параметра 'Port' должно быть меньше или равно 65535"_cp, "Ошибка"_cp}}));
    EXPECT_EQ(Value("Main", "Port"), "0");
    EXPECT_EQ(Value("Main", "Host"), "b");
}

TEST_F(LoadingTest, WithoutARenamesFileNameOnlyThreeFilesAreRead) {
    // The contents would cause a message if the file were opened, so an empty report list proves
    // that it was not.
    Write("Descriptions.ini", "nothing that could be read\r\n[Nope]\r\n");
    settings.renamesFile = TAnsiString();
    ASSERT_TRUE(LoadFiles(state, settings));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(Str(Find("Main")->caption), "");
}

TEST_F(LoadingTest, ALoadReplacesTheTreeAndStartsTheStartUpFileOutsideAnySection) {
    ASSERT_TRUE(LoadFiles(state, settings));
    // A state left inside a join section by an earlier load: the next start-up file's lines
    // before its first section must still be ignored.
    state.startUpSection = StartUpSectionKind::Join;
    // This pointer leads into the tree that the next load destroys, so the load has to replace it
    // before anything uses it.
    state.currentGroup = Find("Main");
    // The first line has the form of a join line. If the section kind set above survived, it would
    // create a group "All"; outside any section it is skipped.
    Write("StartUp.ini", "All = Main\r\n[include]\r\nMain\r\n");
    ASSERT_TRUE(LoadFiles(state, settings));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(Find("All"), nullptr);
    ASSERT_EQ(state.rootGroup->subgroups.Count(), 1u);
    EXPECT_EQ(Find("Main")->parameters.Count(), 2u);
    // The mask "Main" without a wildcard matches that group alone, so its subgroup stays hidden.
    EXPECT_EQ(Find("Main")->shown, 1);
    EXPECT_EQ(Find("Main.Advanced")->shown, 0);
}

TEST_F(LoadingTest, WithAnErrorLogTheMessagesBecomeLogLines) {
    const std::string log = Path("errors.log");
    // Opened before the load, so the messages go to the file and the recorder stays empty.
    ASSERT_TRUE(OpenErrorLog(log.c_str()));
    Write("Values.ini", "[Main]\r\n\r\nPort = int; value >= 5\r\n");
    EXPECT_FALSE(LoadFiles(state, settings));
    CloseErrorLog();
    EXPECT_TRUE(recorder.Reports().empty());
    const std::string head = std::string("[") + "Ошибка"_cp + "]: ";
    EXPECT_EQ(Contents(log), head + "Неправильный оператор '>=' в строке 3"_cp + "\r\n" + head +
                                 "Не удаётся распознать неравенство 'value >= 5' в строке 3"_cp +
                                 "\r\n" + head + "Не удаётся считать файл с типами параметров"_cp +
                                 "\r\n");
}

// The shipped examples, copied so that nothing can change the originals.
TEST_F(LoadingTest, TheShippedExamplesLoadWithoutAMessageAndSaveToTheSameBytes) {
    const std::filesystem::path examples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
    for (const char* name : {"Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini"}) {
        // SetUp has already written files under these names, and copy_file reports an error for an
        // existing target unless told to overwrite it.
        std::filesystem::copy_file(examples / name, Path(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(LoadFiles(state, settings));
    EXPECT_TRUE(recorder.Reports().empty());

    TGruppaParametrov* network = Find("Network");
    ASSERT_NE(network, nullptr);
    // The group comes from a join line of the start-up file and not from a section. Its entries
    // are links, as the check of the first parameter's kind shows.
    EXPECT_EQ(network->madeByJoin, 1);
    EXPECT_EQ(network->shown, 1);
    EXPECT_EQ(Str(network->caption), "Сеть"_cp);
    // The next line reads element 0, so the list has to hold something.
    EXPECT_GT(network->parameters.Count(), 0u);
    EXPECT_EQ(network->parameters.data[0]->kind, kKindLink);
    EXPECT_EQ(Find("Server.Security")->shown, 0);
    EXPECT_EQ(Find("Updates")->shown, 0);
    EXPECT_EQ(Find("Log")->shown, 1);
    EXPECT_EQ(Value("Server", "Name"), "Шлюз отдела продаж"_cp);
    EXPECT_EQ(Value("Server.Security", "Access"), "Нет | Чтение | Запись"_cp);

    // The settings file is already in the writer's form.
    const std::string copy = Path("Saved.ini");
    // Saves to a new name, so the comparison is with what the writer produced and not with the
    // copied input.
    ASSERT_TRUE(SaveSettingsFile(state.rootGroup.get(), copy.c_str()));
    EXPECT_EQ(Contents(copy), Contents((examples / "Parameters.ini").string()));
}

}  // namespace
