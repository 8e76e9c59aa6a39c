// Tests of the command line: the splitter, Unquote, the options, the usage message and the
// start-up decisions (which file is reported missing, when the error log is opened).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"
#include "launch/CommandLine.h"
#include "platform/Codepage.h"
#include "shared/ScratchFolder.h"

namespace {

using Message = std::pair<std::string, std::string>;  // text, caption

// A text whose Data() is null becomes an empty string, so comparisons made through this helper
// cannot tell an unset text from an empty one. Where that difference matters, a test has to look
// at Data() itself. The bytes are taken by Length(), not up to a terminator.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// The texts are passed on as given, without any conversion, so a non-ASCII argument has to be in
// 1251 already. Each goes through c_str() and therefore ends at its first zero byte.
std::vector<TAnsiString> Args(const std::vector<std::string>& texts) {
    std::vector<TAnsiString> args;
    for (const std::string& text : texts) {
        args.emplace_back(text.c_str());
    }
    return args;
}

// The fields that differ from the defaults, in declaration order: "" for untouched settings.
std::string Changes(const LaunchSettings& s) {
    // The comparison is with a newly made record, so a field that was explicitly set to its
    // default value looks untouched. For example, a window id set to 7 and then to 0 adds nothing
    // to the result.
    const LaunchSettings d;
    std::string out;
    // The separator is written only when something is already there, so two changes give
    // "si=s|pi=p" with no bar at either end.
    const auto add = [&out](const std::string& field) { out += (out.empty() ? "" : "|") + field; };
    if (s.startUpFile != d.startUpFile) {
        add("si=" + Bytes(s.startUpFile));
    }
    if (s.settingsFile != d.settingsFile) {
        add("pi=" + Bytes(s.settingsFile));
    }
    if (s.typesFile != d.typesFile) {
        add("vi=" + Bytes(s.typesFile));
    }
    if (s.renamesFile != d.renamesFile) {
        add("di=" + Bytes(s.renamesFile));
    }
    if (s.errorLogFile != d.errorLogFile) {
        add("eo=" + Bytes(s.errorLogFile));
    }
    if (s.hostWindow != d.hostWindow) {
        add("h=" + std::to_string(s.hostWindow));
    }
    // The default is false, so a difference can only mean that sorting was switched on, and the
    // bare word is enough.
    if (s.sortByNames != d.sortByNames) {
        add("sg");
    }
    return out;
}

// Installs a presenter that records every message, and restores the previous one afterwards.
class MessageRecorder : public ::testing::Test {
  protected:
    // The presenter is process-wide while the lambda holds this fixture's address, so it must be
    // replaced again before the fixture is destroyed. Both strings are copied into the record, so
    // the pointers need to be valid only during the call.
    void SetUp() override {
        previous = SetErrorPresenter(
            [this](const char* text, const char* caption) { shown.emplace_back(text, caption); });
    }
    void TearDown() override {
        // An open log takes the messages in place of the presenter, so a log left open by one test
        // would hide the messages expected by the next.
        CloseErrorLog();
        SetErrorPresenter(previous);
    }

    // Messages stay in the order they were shown. One fixture serves a whole table of cases, so
    // loops that compare this list clear it at the start of each row.
    std::vector<Message> shown;
    ErrorPresenter previous;
};

TEST(ExtractArgument, SplitsCommandLines) {
    struct Case {
        const char* name;
        std::string commandLine;
        std::vector<std::string> args;
    };
    // Enclosing quotes go only when the argument both begins and ends with the pair. In "a b"c the
    // closing quote is followed by more text, so both quotes stay and the space between them still
    // does not split the argument.
    const Case cases[] = {
        {"a quoted program path loses its quotes, a quoted value inside an option keeps them",
         R"("/opt/My Apps/ed" -pi:"my file.ini" -sg)",
         {"/opt/My Apps/ed", R"(-pi:"my file.ini")", "-sg"}},
        {"an argument quoted as a whole loses its quotes",
         R"(ed "-pi:my file.ini")",
         {"ed", "-pi:my file.ini"}},
        {"quotes in the middle of an argument group spaces and stay",
         R"(ed -pi:a" b"c)",
         {"ed", R"(-pi:a" b"c)"}},
        {"runs of spaces before, between and after arguments separate only",
         "   ed    -sg   ",
         {"ed", "-sg"}},
        {"tabs do not separate", "ed -si:a\t-sg", {"ed", "-si:a\t-sg"}},
        {"an unclosed quote runs to the end of the line",
         R"(ed -pi:"a b -sg)",
         {"ed", R"(-pi:"a b -sg)"}},
        {"an unclosed leading quote keeps its quote", R"(ed "a b)", {"ed", R"("a b)"}},
        {"an empty quoted argument counts and unquotes to nothing", R"(ed "" x)", {"ed", "", "x"}},
        {"a closed quote is followed by plain text up to the space",
         R"("a b"c d)",
         {R"("a b"c)", "d"}},
        {"an empty command line has no argument", "", {}},
        {"spaces alone have no argument", "    ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TAnsiString line(c.commandLine.c_str());
        // Zero is a valid count for an empty line, so the variable starts at -1 to expose a call
        // that never stores a result.
        std::int32_t count = -1;
        EXPECT_EQ(Bytes(ExtractArgument(line, 0, &count)), "");  // counting returns nothing
        EXPECT_EQ(count, static_cast<std::int32_t>(c.args.size()));
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            EXPECT_EQ(Bytes(ExtractArgument(line, static_cast<std::int32_t>(k))), c.args[k])
                << "argument " << k;
        }
        // Indexes start at 0, so the count itself is the first one past the end. It gives the same
        // empty text as a real empty argument such as the middle one of ed "" x; only the count
        // tells the two apart.
        EXPECT_EQ(Bytes(ExtractArgument(line, static_cast<std::int32_t>(c.args.size()))), "");
        EXPECT_EQ(Bytes(ExtractArgument(line, -1)), "");
        std::vector<std::string> split;
        // The whole-line splitter must agree with the one-by-one extraction, empty arguments
        // included, because both are held against the same expected list.
        for (const TAnsiString& arg : SplitCommandLine(line)) {
            split.push_back(Bytes(arg));
        }
        EXPECT_EQ(split, c.args);
        EXPECT_EQ(Bytes(line), c.commandLine);  // the command line is left unchanged
    }
}

TEST(Unquote, RemovesOnlyOneEnclosingPair) {
    struct Case {
        const char* name;
        const char* text;
        const char* result;
    };
    // A pair needs two separate characters: a lone quote is both first and last in its text and
    // still stays. Only one layer is removed, so ""x"" becomes "x" with its inner quotes.
    const Case cases[] = {
        {"an enclosing pair is removed", R"("my file.ini")", "my file.ini"},
        {"only the outer pair of doubled quotes goes", R"(""x"")", R"("x")"},
        {"two quotes alone give the empty text", R"("")", ""},
        {"a single quote is too short to be a pair", R"(")", R"(")"},
        {"a quote at the start only stays", R"("abc)", R"("abc)"},
        {"a quote at the end only stays", R"(abc")", R"(abc")"},
        {"quotes inside stay", R"(a"b"c)", R"(a"b"c)"},
        {"a text without quotes is unchanged", "plain", "plain"},
        {"the empty text stays empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(Unquote(TAnsiString(c.text))), c.result);
    }
}

TEST(LaunchSettings, DefaultsAreTheDocumentedNames) {
    const LaunchSettings fresh;
    EXPECT_EQ(Bytes(fresh.startUpFile), "StartUp.ini");
    EXPECT_EQ(Bytes(fresh.settingsFile), "Parameters.ini");
    EXPECT_EQ(Bytes(fresh.typesFile), "Values.ini");
    // Data() is checked directly because Bytes would give "" for an empty name as well, and these
    // two optional files must start as unset rather than empty.
    EXPECT_EQ(fresh.renamesFile.Data(), nullptr);
    EXPECT_EQ(fresh.errorLogFile.Data(), nullptr);
    EXPECT_EQ(fresh.hostWindow, 0u);
    EXPECT_FALSE(fresh.sortByNames);
    // This holds only while no earlier test in the same process has changed the shared record,
    // which is why the tests here parse into a LaunchSettings of their own.
    EXPECT_EQ(Changes(Launch()), "");  // the process-wide record starts with the defaults
}

TEST(ArgumentsFromArgv, ConvertsUtf8ToCp1251) {
    const char* argv[] = {"/usr/bin/orvanta", "-pi:Настройки.ini", "-sg"};
    // The program path is kept as element 0. ParseArguments skips the first element, so dropping
    // the path here would make it lose the first real option.
    const std::vector<TAnsiString> args = ArgumentsFromArgv(3, argv);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(Bytes(args[0]), "/usr/bin/orvanta");
    EXPECT_EQ(Bytes(args[1]), std::string("-pi:") + "Настройки.ini"_cp);
    EXPECT_EQ(Bytes(args[2]), "-sg");
}

using ParseArgumentsTest = MessageRecorder;

TEST_F(ParseArgumentsTest, OptionsSetTheirFields) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the program path
        const char* changes;            // as Changes() words them
    };
    // The window id is cut to its low 32 bits: -1 gives 4294967295, 4294967297 gives 1, and
    // -4294967295 gives 1 again. 1e30 does not fit 64 bits and becomes the integer with only the
    // top bit set, whose low half is 0. Rows that expect 0 first set 7, because 0 is also the
    // default and an ignored option would otherwise look the same.
    const Case cases[] = {
        {"-si: sets the start-up file", {"-si:s.ini"}, "si=s.ini"},
        {"-pi: sets the settings file", {"-pi:p.ini"}, "pi=p.ini"},
        {"-vi: sets the types file", {"-vi:v.ini"}, "vi=v.ini"},
        {"-di: sets the renames file", {"-di:d.ini"}, "di=d.ini"},
        {"-eo: sets the error log", {"-eo:e.log"}, "eo=e.log"},
        {"-sg switches sorting on", {"-sg"}, "sg"},
        {"anything after -sg is not looked at", {"-sgXYZ"}, "sg"},
        {"a quoted value loses its quotes", {R"(-pi:"my file.ini")"}, "pi=my file.ini"},
        {"quotes in the middle of a value stay", {R"(-pi:a" b"c)"}, R"(pi=a" b"c)"},
        {"a value of one quote stays", {R"(-pi:")"}, R"(pi=")"},
        {"-si: without a value sets an empty name", {"-si:"}, "si="},
        {"the last of two -pi: options wins", {"-pi:a", "-pi:b"}, "pi=b"},
        {"every option at once",
         {"-sg", "-di:d", "-si:s", "-eo:e", "-vi:v", "-pi:p", "-h:77"},
         "si=s|pi=p|vi=v|di=d|eo=e|h=77|sg"},
        {"a tab does not end a value", {"-si:a\t-sg"}, "si=a\t-sg"},
        {"upper-case prefixes are not recognised", {"-SI:x", "-Pi:x", "-SG", "-H:5"}, ""},
        {"a prefix without its colon is ignored", {"-si", "-pi", "-h5"}, ""},
        {"unknown arguments are ignored", {"pi:x", "--pi:x", " -pi:x", "x", ""}, ""},
        {"-h: reads a decimal window id", {"-h:123456"}, "h=123456"},
        {"-h: truncates a fraction toward zero", {"-h:12.9"}, "h=12"},
        {"-h: reads an exponent form", {"-h:5e3"}, "h=5000"},
        {"-h: keeps the low 32 bits of -1", {"-h:-1"}, "h=4294967295"},
        {"-h: keeps the low 32 bits of 2^32 + 1", {"-h:4294967297"}, "h=1"},
        {"-h: keeps the low 32 bits of -(2^32 - 1)", {"-h:-4294967295"}, "h=1"},
        {"-h: beyond 64 bits gives the indefinite integer, low bits 0", {"-h:7", "-h:1e30"}, ""},
        {"-h: with an empty value reads as 0", {"-h:7", "-h:"}, ""},
        {"a quoted -h: value is not unquoted", {"-h:5", R"(-h:"6")"}, "h=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first element is never read as an option, so a program path has to stand before the
        // arguments of the case.
        std::vector<std::string> texts = {"/usr/bin/orvanta"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        // A new record for each row keeps an option of one case from showing up in the changes of
        // the next.
        LaunchSettings settings;
        ParseArguments(settings, Args(texts));
        EXPECT_EQ(Changes(settings), c.changes);
    }
}

TEST_F(ParseArgumentsTest, ProgramPathIsNeverLookedAt) {
    LaunchSettings settings;
    // The option stands where the program path belongs, so it must have no effect. In the next
    // call -sg is passed over in the same way and only -si:y counts.
    ParseArguments(settings, Args({"-pi:x"}));
    ParseArguments(settings, Args({"-sg", "-si:y"}));
    EXPECT_EQ(Changes(settings), "si=y");
    // An empty list has no program path to skip and must be accepted quietly; the check below
    // covers all three calls.
    ParseArguments(settings, {});
    EXPECT_TRUE(shown.empty());
}

TEST_F(ParseArgumentsTest, BadHostWindowIsReportedAndLeavesTheHandle) {
    const std::string notNumber = "Строка не содержит цифр между разделителями."_cp;
    struct Case {
        const char* name;
        std::string value;
        std::string message;
    };
    // "12,5" is refused only where the decimal separator is the point; under a Russian locale the
    // comma is read and the point is refused. In 1e400 the order 400 lies above the limit of 307,
    // so it gets the message about the order and not the one about the range.
    const Case cases[] = {
        {"letters", "abc", notNumber},
        {"a plus sign", "+5", notNumber},
        {"a leading space", " 5", notNumber},
        {"the other decimal separator", "12,5", notNumber},
        {"a hexadecimal id", "0x1A", notNumber},
        {"32 digits are too many", std::string(32, '9'),
         "Число выходит за допустимый диапазон значений."_cp},
        {"an order above 307 is refused although the reader caps the value", "1e400",
         "Порядок числа.\n Должен быть больше или равен -307 и меньше или равен 307."_cp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        LaunchSettings settings;
        // The valid 42 comes first so that a refused value can be seen to leave the earlier id in
        // place, and -sg comes last to show that the rest of the list is still read.
        ParseArguments(settings, Args({"ed", "-h:42", "-h:" + c.value, "-sg"}));
        EXPECT_EQ(settings.hostWindow, 42u);
        EXPECT_TRUE(settings.sortByNames);  // parsing goes on after the message
        // Comparing the whole list also proves that the bad value is reported once and that the
        // valid 42 adds no message.
        EXPECT_EQ(shown, (std::vector<Message>{{c.message, "Ошибка"_cp}}));
    }
}

TEST(UsageText, IsTwelveLinesJoinedByCrLf) {
    // The two neighbouring literals of the syntax line are joined by the language into one entry,
    // which keeps the array at twelve lines.
    const char* const lines[] = {
        "Orvanta v1.0",
        "-----------------------",
        "Синтаксис команды:",
        "   Orvanta [-h:WindowHandle] -si:StartUp.ini -pi:Parameters.ini -vi:Values.ini "
        "[-di:Descriptions.ini] [-eo:Errors.log]",
        "Параметры:",
        "   -h    - задаёт указатель окна для размещения редактора на экране",
        "   -si   - задаёт имя файла с параметрами запуска",
        "   -pi   - задаёт имя основного файла с редактируемыми настройками",
        "   -vi   - задаёт имя файла с описанием типов параметров",
        "   -di   - задаёт имя файла с переименованиями параметров",
        "   -eo   - задаёт файл для вывода ошибок",
        "   -sg   - включить сортировку по именам",
    };
    std::string expected;
    for (const char* line : lines) {
        // The break goes before every line but the first, so the expected text has none at its
        // end.
        expected += (expected.empty() ? "" : "\r\n") + platform::Utf8ToCp1251(line);
    }
    const std::string usage = Bytes(UsageText());
    EXPECT_EQ(usage, expected);
    // The expected text passes through the same kind of conversion, so a character replaced by a
    // question mark could be equal on both sides. This check finds such a loss where the
    // comparison above might not.
    EXPECT_EQ(usage.find('?'), std::string::npos);  // every character was held by 1251
    EXPECT_NE(usage.find("\r\n-----------------------\r\n"), std::string::npos);  // 23 hyphens
    EXPECT_NE(usage.find("\xB8"), std::string::npos);  // "ё" of "задаёт" as its 1251 byte
    EXPECT_NE(usage.substr(usage.size() - 2), "\r\n");
}

// Start-up runs in a temporary current folder, so that the default names are looked up there.
class PrepareLaunchTest : public MessageRecorder {
  protected:
    // The recorder is installed by the base class, so its SetUp has to be called explicitly. The
    // old folder is remembered before the switch because TearDown returns to it.
    void SetUp() override {
        MessageRecorder::SetUp();
        ASSERT_FALSE(folder.Path().empty());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    // The log is closed first, while the scratch folder is still current. The members are
    // destroyed only after TearDown, so by then the process has already left that folder.
    void TearDown() override {
        MessageRecorder::TearDown();
        std::filesystem::current_path(previousFolder);
    }

    // The relative name lands in the current folder, which is the scratch one during a test. The
    // contents are no valid settings, which is enough because start-up here tests the files
    // without parsing them. The temporary stream is closed at the end of the statement, so the
    // file is complete on return.
    static void Touch(const std::string& name) { std::ofstream(name, std::ios::binary) << "x\n"; }

    // The name is inserted between two fixed parts that bring their own spaces, so an empty name
    // leaves two spaces side by side. It is not converted and must already be in 1251.
    static Message Missing(const std::string& name) {
        return {"Файл "_cp + name + " не существует"_cp, "Ошибка"_cp};
    }

    testing_shared::ScratchFolder folder{"orvanta_launch_"};
    std::filesystem::path previousFolder;
};

TEST_F(PrepareLaunchTest, ProgramPathAloneShowsTheUsage) {
    // A list with only the program path and a list with nothing at all must both count as too few
    // parameters.
    for (const std::vector<std::string>& texts :
         {std::vector<std::string>{"/usr/bin/orvanta"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(texts.size());
        shown.clear();
        LaunchSettings settings;
        EXPECT_FALSE(PrepareLaunch(settings, Args(texts)));
        EXPECT_EQ(
            shown,
            (std::vector<Message>{{Bytes(UsageText()), "Ошибка: Недостаточно параметров"_cp}}));
        EXPECT_EQ(Changes(settings), "");
    }
}

TEST_F(PrepareLaunchTest, AnySingleArgumentUsesTheDefaultNames) {
    Touch("StartUp.ini");
    Touch("Parameters.ini");
    Touch("Values.ini");
    LaunchSettings settings;
    // The argument sets no field, but its presence is enough to get past the usage message. The
    // three default names are then found in the scratch folder.
    EXPECT_TRUE(PrepareLaunch(settings, Args({"ed", "unrecognised"})));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(ErrorLogIsOpen());
}

TEST_F(PrepareLaunchTest, FirstMissingMandatoryFileIsReported) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::string missing;  // the name in the message
    };
    const Case cases[] = {
        {"the start-up file is tested first although all are missing", {}, "StartUp.ini"},
        {"then the settings file", {"StartUp.ini"}, "Parameters.ini"},
        {"then the types file", {"StartUp.ini", "Parameters.ini"}, "Values.ini"},
        {"the settings file before the types file",
         {"StartUp.ini", "Values.ini"},
         "Parameters.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist is not an error, so the first row needs no special
        // case. Each row starts without files and creates just the ones it lists.
        std::filesystem::remove("StartUp.ini");
        std::filesystem::remove("Parameters.ini");
        std::filesystem::remove("Values.ini");
        for (const std::string& name : c.present) {
            Touch(name);
        }
        shown.clear();
        LaunchSettings settings;
        EXPECT_FALSE(PrepareLaunch(settings, Args({"ed", "-eo:errors.log"})));
        // One message is expected even when several files are missing: the check stops at the
        // first, in the order start-up, settings, types.
        EXPECT_EQ(shown, std::vector<Message>{Missing(c.missing)});
        // The check comes before the log: no log is opened or created.
        EXPECT_FALSE(ErrorLogIsOpen());
        EXPECT_FALSE(std::filesystem::exists("errors.log"));
    }
}

TEST_F(PrepareLaunchTest, NamesAreReportedAsWritten) {
    // The settings and types files exist in all rows, so only the start-up name can be the cause
    // of the message.
    Touch("p.ini");
    Touch("v.ini");
    std::filesystem::create_directory("folder");
    struct Case {
        const char* name;
        std::string option;
        std::string reported;
    };
    const Case cases[] = {
        {"an empty name leaves two spaces in a row", "-si:", ""},
        {"a folder is not a readable file", "-si:folder", "folder"},
        {"a quoted name is reported without its quotes", R"(-si:"no such.ini")", "no such.ini"},
        {"a name with a tab keeps it", "-si:a\t-sg", "a\t-sg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        LaunchSettings settings;
        EXPECT_FALSE(PrepareLaunch(settings, Args({"ed", c.option, "-pi:p.ini", "-vi:v.ini"})));
        EXPECT_EQ(shown, std::vector<Message>{Missing(c.reported)});
    }
    // This checks the helper itself: the row with the empty name relies on it to produce the
    // doubled space.
    EXPECT_EQ(Missing("").first, "Файл  не существует"_cp);
}

TEST_F(PrepareLaunchTest, RenamesFileIsNotTestedHere) {
    Touch("s.ini");
    Touch("p.ini");
    Touch("v.ini");
    LaunchSettings settings;
    // The missing renames file does not stop start-up. It is refused later, when LoadFiles tries
    // to read it and reports its own message.
    EXPECT_TRUE(PrepareLaunch(
        settings, Args({"ed", "-si:s.ini", "-pi:p.ini", "-vi:v.ini", "-di:missing.ini"})));
    EXPECT_TRUE(shown.empty());
}

TEST_F(PrepareLaunchTest, ErrorLogIsOpenedWhenTheFilesExist) {
    Touch("s.ini");
    Touch("p.ini");
    Touch("v.ini");
    { std::ofstream("errors.log", std::ios::binary) << "previous run\r\n"; }
    LaunchSettings settings;
    // The log name is given in quotes; they have to be removed, or the file read back below would
    // not be the one that was written.
    EXPECT_TRUE(PrepareLaunch(
        settings, Args({"ed", "-si:s.ini", "-pi:p.ini", "-vi:v.ini", R"(-eo:"errors.log")"})));
    ASSERT_TRUE(ErrorLogIsOpen());
    ReportError("x", "Ошибка"_cp);
    // The log is closed before it is read so that the reported line has reached the file.
    CloseErrorLog();
    EXPECT_TRUE(shown.empty());
    std::ifstream in("errors.log", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string contents((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The text of the previous run is gone, so opening the log empties an existing file. A message
    // is stored as its caption in brackets, a colon, a space, the text and a CR LF.
    EXPECT_EQ(contents, std::string("[") + "Ошибка"_cp + "]: x\r\n");
}

TEST_F(PrepareLaunchTest, ErrorLogThatCannotBeCreatedStillStartsSilently) {
    Touch("s.ini");
    Touch("p.ini");
    Touch("v.ini");
    // A folder with the name of the log makes it impossible to create a file there, without
    // depending on access rights.
    std::filesystem::create_directory("logs");
    LaunchSettings settings;
    EXPECT_TRUE(
        PrepareLaunch(settings, Args({"ed", "-si:s.ini", "-pi:p.ini", "-vi:v.ini", "-eo:logs"})));
    EXPECT_FALSE(ErrorLogIsOpen());
    EXPECT_TRUE(shown.empty());
}

// The editor refuses a log that is one of its own input files, the renames file included, as
// silently as one that cannot be created; the file keeps its bytes for the load.
TEST_F(PrepareLaunchTest, ErrorLogNamingAnInputFileIsRefusedSilently) {
    for (const char* name : {"s.ini", "p.ini", "v.ini", "d.ini"}) {
        std::ofstream(name, std::ios::binary) << "[Main]\r\n";
    }
    // One name is written as ./p.ini while the settings option says p.ini, so comparing the two
    // names as plain text would not be enough to recognise the file.
    for (const char* log : {"-eo:s.ini", "-eo:./p.ini", "-eo:v.ini", "-eo:d.ini"}) {
        SCOPED_TRACE(log);
        LaunchSettings settings;
        EXPECT_TRUE(PrepareLaunch(
            settings, Args({"ed", "-si:s.ini", "-pi:p.ini", "-vi:v.ini", "-di:d.ini", log})));
        EXPECT_FALSE(ErrorLogIsOpen());
        EXPECT_TRUE(shown.empty());
    }
    // Opening a file as a log would have emptied it, so unchanged contents show that the refusal
    // came before the file was touched.
    for (const char* name : {"s.ini", "p.ini", "v.ini", "d.ini"}) {
        std::ifstream in(name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "[Main]\r\n")
            << name;
    }
}

}  // namespace
