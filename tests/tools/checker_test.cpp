// orvanta-check run as a program, as a host application or a build pipeline runs it: its exit
// code, its standard error (one UTF-8 line per report), its "-eo:" log (the editor's bytes in
// Windows-1251), the usage text, and the settings file that --save writes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "shared/OtherUser.h"
#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"
#include "tools/orvanta-check/Proverka.h"

namespace {

using tools_test::Contents;
using tools_test::Listing;
using tools_test::RunOptions;
using tools_test::RunProgram;
using tools_test::WriteFile;

// Drives the built checker as a child process and judges it only by what a caller can see: exit
// code, the two streams and the files left on disk. The fixture fills a scratch folder with a
// small set of files that load, a test changes some of them, builds the arguments from FileOptions
// and hands them to RunProgram, then compares exact bytes. Tests with a table of cases reuse one
// folder, so state that one case leaves behind must be reset before the next. CheckerKeysTest
// builds on the same fixture with a richer set for reading and setting single keys. The exit codes
// expected throughout are 0 for a silent run, 2 for files that load with something reported, and 1
// for a failure.
const std::string kProgram = ORVANTA_CHECK_PROGRAM;
// The tests only read this folder and work on copies. Parameters.ini in it also serves as the
// expected result of a save, so it must stay byte for byte in the form that the checker writes.
const std::filesystem::path kExamples = std::filesystem::path(ORVANTA_SOURCE_DIR) / "examples";
const char* const kExampleFiles[] = {"Values.ini", "Parameters.ini", "StartUp.ini",
                                     "Descriptions.ini"};

// A small service whose files load without a message; a case breaks one of them.
const char* const kTypes =
    "[Main]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n";
// A save would not leave these bytes alone: the writer puts an empty line after a section, as the
// test of the long path shows. Finding them unchanged therefore also means that nothing was saved.
const char* const kSettings =
    "[Main]\r\n"
    "Port=8080\r\n"
    "Host=example\r\n";
const char* const kStartUp = "[include]\r\n*\r\n";

// The lines that reports give under the caption "Ошибка": on standard error in UTF-8 with LF,
// in the log in 1251 with CR LF.
std::string ErrorLines(const std::vector<std::string>& texts) {
    // The order of texts is the order in which the reports must appear. An empty list gives an
    // empty string, so a case without messages demands a silent stream.
    std::string lines;
    for (const std::string& text : texts) {
        lines += "[Ошибка]: " + text + "\n";
    }
    return lines;
}
std::string LogLines(const std::vector<std::string>& texts) {
    std::string lines;
    for (const std::string& text : texts) {
        // Caption and text are converted together, and the line end is added afterwards. This
        // expectation rests on the project's own conversion, which is why
        // TheLogHoldsTheEditorsBytes spells part of the log as plain bytes.
        lines += platform::Utf8ToCp1251("[Ошибка]: " + text) + "\r\n";
    }
    return lines;
}

// Gives every test its own folder with three files that load without a message. SetUp is public
// and may be called again inside a test to restore those three files between cases; it deletes
// nothing, so a log or a renames file from an earlier case stays until the test removes or
// overwrites it.
class CheckerTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Stops before the writes when there is no folder. When GoogleTest itself calls SetUp,
        // this fatal failure also skips the test body; when a test calls it from a loop, it only
        // returns from SetUp.
        ASSERT_FALSE(folder.Path().empty());
        WriteFile(folder / "Values.ini", kTypes);
        WriteFile(folder / "Parameters.ini", kSettings);
        WriteFile(folder / "StartUp.ini", kStartUp);
    }

    // Three of the four names already exist after SetUp, and copy_file throws on an existing
    // target unless it is told to overwrite. Descriptions.ini is copied too, but the checker reads
    // it only when a test adds "-di:".
    void CopyExamples() {
        for (const char* name : kExampleFiles) {
            std::filesystem::copy_file(kExamples / name, folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    // The options that name the three mandatory files of the folder.
    std::vector<std::string> FileOptions() const {
        // "/" binds tighter than "+", so the file name is joined to the folder first and the
        // option's prefix is put in front of the whole path. The path follows the colon directly,
        // as one argument.
        return {"-vi:" + folder / "Values.ini", "-pi:" + folder / "Parameters.ini",
                "-si:" + folder / "StartUp.ini"};
    }

    // GoogleTest builds a new fixture object for each test, so tests do not see each other's
    // files, while the cases of one test share this folder.
    testing_shared::ScratchFolder folder{"orvanta_tools_"};
};

// Pins the link between the outcome of a load and the exit code: 0 without messages, 1 when a file
// cannot be loaded, 2 when a value was refused but the load went on. The same reports must reach
// both standard error and the log, in the same order and each in its own encoding.
TEST_F(CheckerTest, ExitCodeStandardErrorAndLogFollowTheEditorsReports) {
    struct Case {
        const char* name;
        // Takes the fixture as a parameter because the table's lambdas capture nothing. A null
        // function leaves the files of SetUp as they are; the loop tests for that before the call,
        // since calling an empty std::function throws.
        std::function<void(CheckerTest&)> breakFiles;
        std::vector<std::string> extraArgs;
        int exitCode;
        std::vector<std::string> messages;  // in order, each under the caption "Ошибка"
    };
    const std::string missing = folder / "Missing.ini";
    const Case cases[] = {
        {"files that load give no message and exit 0", nullptr, {}, 0, {}},
        {"a bad line of the type description file comes first, then the file's message",
         [](CheckerTest& t) {
             // The bad type stands on the third line of the file, after "[Main]" and "Port", which
             // is the number that the first expected message gives. The second message then names
             // the file as a whole.
             WriteFile(t.folder / "Values.ini",
                       "[Main]\r\nPort = int; 1 <= value <= 65535\r\nHost = text\r\n");
         },
         {},
         1,
         {"Неизвестный тип параметра 'text' в строке 3",
          "Не удаётся считать файл с типами параметров"}},
        {"an undeclared key stops the settings file",
         [](CheckerTest& t) {
             WriteFile(t.folder / "Parameters.ini", "[Main]\r\nPort=8080\r\nColour=red\r\n");
         },
         {},
         1,
         {"В файле значений параметров найден параметр с неопределённым типом 'Colour'. "
          "Номер строки 3",
          "Не удаётся считать файл с настройками"}},
        {"a refused value is reported and the files still load, with exit code 2",
         [](CheckerTest& t) {
             // 70000 is above the declared limit of 65535. Unlike an undeclared key, a refused
             // value does not stop the load, so there is one message, no closing message about the
             // file, and exit code 2.
             WriteFile(t.folder / "Parameters.ini", "[Main]\r\nPort=70000\r\nHost=example\r\n");
         },
         {},
         2,
         {"Значение параметра 'Port' должно быть меньше или равно 65535"}},
        {"a renames file that cannot be read fails the load",
         nullptr,
         {"-di:" + missing},
         1,
         {"Не удаётся считать файл с переименованиями параметров"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the damage of the case before. Without it the broken type file of the second case
        // would still be there in the third and its messages would come first.
        SetUp();
        if (c.breakFiles) {
            c.breakFiles(*this);
        }
        std::vector<std::string> args = FileOptions();
        args.push_back("-eo:" + folder / "Errors.log");
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

        const auto result = RunProgram(kProgram, args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, ErrorLines(c.messages));
        EXPECT_EQ(result.out, "");
        // Contents gives an empty string for a file that does not exist, so the case without
        // messages would pass even with no log at all. The log has to be created also when there
        // is nothing to write into it.
        ASSERT_TRUE(std::filesystem::exists(folder / "Errors.log"));
        EXPECT_EQ(Contents(folder / "Errors.log"), LogLines(c.messages));
    }
}

TEST_F(CheckerTest, TheLogHoldsTheEditorsBytes) {
    WriteFile(folder / "Parameters.ini", "[Main]\r\nColour=red\r\n");
    std::vector<std::string> args = FileOptions();
    args.push_back("-eo:" + folder / "Errors.log");
    const auto result = RunProgram(kProgram, args);
    EXPECT_EQ(result.exitCode, 1);
    // "[Ошибка]: " in Windows-1251, and CR LF after each report.
    const std::string caption = "[\xCE\xF8\xE8\xE1\xEA\xE0]: ";
    EXPECT_EQ(Contents(folder / "Errors.log"),
              caption + "\xC2 \xF4\xE0\xE9\xEB\xE5 " +
                  std::string("значений параметров найден параметр с неопределённым типом "
                              "'Colour'. Номер строки 2"_cp) +
                  "\r\n" + caption + std::string("Не удаётся считать файл с настройками"_cp) +
                  "\r\n");
}

// Some checks run before the log is opened, and their reports must not get lost: they go to
// standard error while the log is either not created or stays empty. Where "-eo:" stands among the
// arguments makes no difference, as the last case gives it before the two "-h:" options.
TEST_F(CheckerTest, ReportsBeforeTheLogIsOpenGoToStandardErrorOnly) {
    const std::string missing = folder / "Missing.ini";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        bool logCreated;
    };
    // The second case names two missing files and gives them different names by adding "2" to one,
    // so the single message shows which was checked first. Types come first on the command line,
    // yet the settings file is the one reported, so the order of the arguments does not decide.
    const Case cases[] = {
        {"a missing start-up file is checked before the log is created",
         {"-vi:" + folder / "Values.ini", "-pi:" + folder / "Parameters.ini", "-si:" + missing,
          "-eo:" + folder / "Errors.log"},
         1,
         ErrorLines({"Файл " + missing + " не существует"}),
         false},
        {"the files are checked in the editor's order: start-up, settings, types",
         {"-vi:" + missing, "-pi:" + missing + "2", "-si:" + folder / "StartUp.ini",
          "-eo:" + folder / "Errors.log"},
         1,
         ErrorLines({"Файл " + missing + "2 не существует"}),
         false},
        {"a bad host window is reported and the files still load, with exit code 2; a report "
         "with a line break is one line",
         {"-vi:" + folder / "Values.ini", "-pi:" + folder / "Parameters.ini",
          "-si:" + folder / "StartUp.ini", "-eo:" + folder / "Errors.log", "-h:1e999", "-h:abc"},
         2,
         ErrorLines({"Порядок числа.  Должен быть больше или равен -307 и меньше или равен 307.",
                     "Строка не содержит цифр между разделителями."}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove does nothing when the file is absent. With a log left from an earlier case, the
        // check that no log was created would depend on the order of the table.
        std::filesystem::remove(folder / "Errors.log");
        const auto result = RunProgram(kProgram, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(std::filesystem::exists(folder / "Errors.log"), c.logCreated);
        if (c.logCreated) {
            // The log exists, but both reports were given before it was open, so it must hold no
            // byte of them.
            EXPECT_EQ(Contents(folder / "Errors.log"), "");
        }
    }
}

TEST_F(CheckerTest, ALogThatCannotBeCreatedLeavesTheReportsOnStandardError) {
    WriteFile(folder / "Parameters.ini", "[Main]\r\nColour=red\r\n");
    std::vector<std::string> args = FileOptions();
    args.push_back("-eo:" + folder.Path());  // a folder cannot be the log
    const auto result = RunProgram(kProgram, args);
    // The 1 comes from the undeclared Colour, not from the log: the next test shows that files
    // which load still give 0 when the log is refused.
    EXPECT_EQ(result.exitCode, 1);
    // The notice about the log has the program's name in front instead of the caption and comes
    // first, before the reports of the load. The reports themselves are the same as with a working
    // log.
    EXPECT_EQ(result.err,
              "orvanta-check: the error log '" + folder.Path() +
                  "' cannot be created; messages go to standard error only\n" +
                  ErrorLines({"В файле значений параметров найден параметр с неопределённым "
                              "типом 'Colour'. Номер строки 2",
                              "Не удаётся считать файл с настройками"}));
}

// A log name that would make the checker hang, cut one of its own input files or write
// through a link that another user planted is refused like a log that cannot be created: the
// files load, the refusal is one line on standard error, and whatever the name reaches keeps
// its bytes.
TEST_F(CheckerTest, ALogThatIsNoFileOfItsOwnIsRefusedWithoutHarm) {
    // The other user needs the execute permission on this folder to pass through it to "shared".
    // Reading or writing here is not granted, so that user can create a file only in the shared
    // folder below.
    std::filesystem::permissions(
        folder.Path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    WriteFile(folder / "secret", "private bytes");
    // Sets the mode explicitly, because a file made by WriteFile gets whatever the umask of the
    // test process leaves. Only the owner may read or write the target of the link.
    ASSERT_EQ(chmod((folder / "secret").c_str(), 0600), 0);
    // Creating a link under another user needs rights that a plain test run lacks. Without them
    // the other cases still run, and the test reports itself as skipped at its end.
    const bool planted = testing_shared::CanRunAsOtherUser();
    if (planted) {
        const std::string shared = folder / "shared";
        ASSERT_TRUE(std::filesystem::create_directory(shared));
        // Sticky and writable for everybody, as /tmp is. The mode is set by a separate chmod
        // because create_directory's own mode is reduced by the umask.
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        // The link has to belong to the other user, so ln itself runs as that user. Making a
        // symbolic link does not need access to its target, which is why mode 0600 on "secret" is
        // no obstacle.
        ASSERT_TRUE(testing_shared::RunAsOtherUser(
            {"ln", "-s", folder / "secret", shared + "/Errors.log"}));
    }
    struct Case {
        const char* what;
        std::string log;
        // Always an absolute path, even where log is relative, since this process does not run in
        // the folder. Empty for the FIFO and the device, where no bytes are compared; opening the
        // FIFO for reading without a writer would block the test.
        std::string kept;  // the file the name reaches
        std::string bytes;
    };
    // The relative case names the same file as "-pi:" does, but with other characters, so
    // comparing the names as text would not find that the log is an input file. The first three
    // cases would lose the file's bytes if the log were opened by cutting it to zero length.
    std::vector<Case> cases = {
        {"the settings file", folder / "Parameters.ini", folder / "Parameters.ini", kSettings},
        {"the settings file by a relative name", "./Parameters.ini", folder / "Parameters.ini",
         kSettings},
        {"the start-up file", folder / "StartUp.ini", folder / "StartUp.ini", kStartUp},
        {"a FIFO that nobody reads", folder / "pipe", "", ""},
        {"a device", "/dev/null", "", ""},
    };
    if (planted) {
        cases.push_back({"another user's link in a sticky shared folder",
                         folder / "shared/Errors.log", folder / "secret", "private bytes"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These are the arguments of timeout: the limit in seconds, then the command to run. The
        // checker's own options follow, and timeout passes on the checker's exit code when it ends
        // in time.
        std::vector<std::string> args = {"10", kProgram};
        for (const std::string& option : FileOptions()) {
            args.push_back(option);
        }
        args.push_back("-eo:" + c.log);
        // The checker runs in the folder, so that a relative name reaches the files there; a
        // hang ends after ten seconds with the exit code of timeout.
        const auto result = RunProgram("/usr/bin/timeout", args,
                                       {.environment = {}, .workingFolder = folder.Path()});
        // A refused log is no failure of the check: the files load, so the code stays 0. A hang
        // would show here as another code, because timeout then returns its own.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "orvanta-check: the error log '" + c.log +
                                  "' cannot be created; messages go to standard error only\n");
        if (!c.kept.empty()) {
            EXPECT_EQ(Contents(c.kept), c.bytes);
        }
    }
    // The skip comes after the loop so that the cases without the link are checked first.
    // GoogleTest still counts the test as failed if one of them failed, because a failure
    // outweighs the skip.
    if (!planted) {
        GTEST_SKIP() << "the planted link needs root and setpriv; the other cases ran";
    }
}

TEST_F(CheckerTest, UsageHelpAndUnknownOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The same text goes to different streams: without arguments it is an error on standard error
    // with code 1, on request it is output with code 0. The third case names a missing start-up
    // file and asks for a save before "--help"; neither may have an effect or leave a message.
    const Case cases[] = {
        {"no argument at all prints the usage as an error", {}, 1, "", CheckerUsage()},
        {"--help prints the usage and succeeds", {"--help"}, 0, CheckerUsage(), ""},
        {"--help wins over every other argument",
         {"-si:" + folder / "Missing.ini", "--save", "--help"},
         0,
         CheckerUsage(),
         ""},
        {"a mistyped option of the checker is not ignored",
         {"-si:" + folder / "StartUp.ini", "--sav"},
         1,
         "",
         "orvanta-check: unknown option '--sav'; see --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunProgram(kProgram, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // The cases above compare the output with CheckerUsage itself and would pass with any text.
    // This line makes sure that the usage really mentions the option.
    EXPECT_NE(std::string(CheckerUsage()).find("--save"), std::string::npos);
}

// The version is the project's, from the build; like --help, --version touches no file.
TEST_F(CheckerTest, VersionPrintsTheProjectVersion) {
    const std::string version = std::string("orvanta-check ") + ORVANTA_PROJECT_VERSION + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The second case shows that the version is printed before a file is looked at: the missing
    // start-up file gives no message and "-eo:" creates no log. "--versions" must be refused as a
    // whole word, not accepted because it begins like a known option.
    const Case cases[] = {
        {"--version alone", {"--version"}, 0, version, ""},
        {"--version wins over the files and --save",
         {"-si:" + folder / "Missing.ini", "-eo:" + folder / "Errors.log", "--save", "--version"},
         0,
         version,
         ""},
        {"--help wins over --version", {"--version", "--help"}, 0, CheckerUsage(), ""},
        {"a longer option is not --version",
         {"--versions"},
         1,
         "",
         "orvanta-check: unknown option '--versions'; see --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunProgram(kProgram, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(folder / "Errors.log"));
    }
    EXPECT_NE(std::string(CheckerUsage()).find("--version"), std::string::npos);
}

TEST_F(CheckerTest, SaveWritesTheCanonicalSettingsFile) {
    CopyExamples();
    // Blanks around "=" and no empty lines: the same values in a form the writer does not make,
    // so that the canonical bytes can only come from a save.
    std::string loose;
    // Turns "Port=8080" into "Port = 8080" while the CR LF line ends stay. The expected result is
    // the example file itself, so the save has to take every added blank out again.
    for (char byte : Contents(kExamples / "Parameters.ini")) {
        if (byte == '=') {
            loose += " = ";
        } else {
            loose += byte;
        }
    }
    WriteFile(folder / "Parameters.ini", loose);
    std::vector<std::string> args = FileOptions();
    args.push_back("-di:" + folder / "Descriptions.ini");
    args.push_back("--save");

    const auto result = RunProgram(kProgram, args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Contents(folder / "Parameters.ini"), Contents(kExamples / "Parameters.ini"));
    // No safety copy and no temporary file stay behind.
    EXPECT_EQ(Listing(folder.Path()),
              (std::vector<std::string>{"Descriptions.ini", "Parameters.ini", "StartUp.ini",
                                        "Values.ini"}));
}

TEST_F(CheckerTest, TheExamplesWithLfLineEndsLoadAndSaveWithCrLf) {
    // Every example file with its CR dropped: the reader takes either line end, and the writer
    // always ends its lines with CR LF.
    for (const char* name : kExampleFiles) {
        std::string lf;
        for (char byte : Contents(kExamples / name)) {
            if (byte != '\r') {
                lf += byte;
            }
        }
        // Guards the premise of the test: if the example had no CR, for instance after a checkout
        // that changed line ends, dropping them would change nothing and the load would prove
        // nothing.
        ASSERT_NE(lf, Contents(kExamples / name)) << name;
        WriteFile(folder / name, lf);
    }
    std::vector<std::string> args = FileOptions();
    args.push_back("-di:" + folder / "Descriptions.ini");
    args.push_back("--save");

    const auto result = RunProgram(kProgram, args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // The file that was read had LF only, so equality with the CR LF example shows that the line
    // ends come from the writer and are not carried over from the input.
    EXPECT_EQ(Contents(folder / "Parameters.ini"), Contents(kExamples / "Parameters.ini"));
}

// A settings file whose path is 4,080 bytes, in nested folders: it loads without a message and
// saves, although the temporary file's whole path would be longer than the system allows.
TEST_F(CheckerTest, ASettingsFileWithAPathNearTheSystemsLimitLoadsAndSaves) {
    WriteFile(folder / "Values.ini", kTypes);
    WriteFile(folder / "StartUp.ini", kStartUp);
    const std::string leaf = "/Parameters.ini";
    std::string deep = folder.Path();
    while (deep.size() + leaf.size() < 4080) {
        // The 1 is the "/" before the new folder. From a start of 20 bytes, twenty folders of 200
        // characters bring deep to 4040; then room is 4080 - 15 - 4040 - 1 = 24, deep becomes
        // 4065, and the leaf of 15 bytes makes exactly 4080. Names stop at 200 because common file
        // systems allow 255 bytes for one name.
        const std::size_t room = 4080 - leaf.size() - deep.size() - 1;
        deep += "/" + std::string(room < 200 ? room : 200, 'd');
    }
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string settings = deep + leaf;
    // Linux limits a path to 4096 bytes including the closing null, so 15 bytes are left above
    // this length. A different total would move the test away from the case it is meant for.
    ASSERT_EQ(settings.size(), 4080u);
    WriteFile(settings, "[Main]\nPort = 8080\nHost = example\n");
    const std::vector<std::string> args = {"-vi:" + folder / "Values.ini", "-pi:" + settings,
                                           "-si:" + folder / "StartUp.ini", "--save"};

    const auto result = RunProgram(kProgram, args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // The input has LF line ends, blanks around "=" and no empty line at its end; the result
    // differs in all three, so these bytes can only come from the save.
    EXPECT_EQ(Contents(settings), "[Main]\r\nPort=8080\r\nHost=example\r\n\r\n");
    EXPECT_EQ(Listing(deep), std::vector<std::string>{"Parameters.ini"});
}

TEST_F(CheckerTest, SortedSaveWritesTheSectionsInNameOrder) {
    CopyExamples();
    struct Case {
        const char* name;
        bool sort;
        std::vector<std::string> sections;
    };
    // Sorting works level by level: [Server.Limits] moves before [Server.Security], but both stay
    // directly after their parent [Server]. The first case fixes the order that a plain save must
    // keep, which is not alphabetical.
    const Case cases[] = {
        {"without -sg the sections keep the order of their creation",
         false,
         {"[Server]", "[Server.Security]", "[Server.Limits]", "[Storage]", "[Log]",
          "[Log.Rotation]", "[Updates]"}},
        {"with -sg every level is sorted by name",
         true,
         {"[Log]", "[Log.Rotation]", "[Server]", "[Server.Limits]", "[Server.Security]",
          "[Storage]", "[Updates]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The save of the case before has rewritten this file. Each case must start from the
        // example, or the order of its sections would be the result of the earlier run.
        std::filesystem::copy_file(kExamples / "Parameters.ini", folder / "Parameters.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args = FileOptions();
        args.push_back("--save");
        if (c.sort) {
            args.push_back("-sg");
        }
        const auto result = RunProgram(kProgram, args);
        ASSERT_EQ(result.exitCode, 0);
        std::vector<std::string> sections;
        std::istringstream lines(Contents(folder / "Parameters.ini"));
        for (std::string line; std::getline(lines, line);) {
            // getline cuts at LF and leaves the CR, so the line of a section arrives as "[Log]"
            // and one more character, which the substr drops. The check for an empty line comes
            // first because line[0] is then no real character.
            if (!line.empty() && line[0] == '[') {
                sections.push_back(line.substr(0, line.size() - 1));  // without the CR
            }
        }
        EXPECT_EQ(sections, c.sections);
    }
}

TEST_F(CheckerTest, AFailedSaveIsReportedAfterTheLogIsClosedAndKeepsTheFile) {
    // A write beyond the file-size limit fails the save, whether or not whoever started the
    // checker had SIGXFSZ ignored: the default would end the process with the safety copy left.
    struct Case {
        const char* name;
        bool callerIgnoresSignal;
    };
    const Case cases[] = {
        {"started with the file-size signal ignored", true},
        {"started with the file-size signal at its default", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the settings file for each case, so that the comparison with the example tells
        // whether this run left it alone.
        CopyExamples();
        std::filesystem::remove(folder / "Errors.log");
        std::vector<std::string> args = FileOptions();
        args.push_back("-eo:" + folder / "Errors.log");
        args.push_back("--save");
        RunOptions options;
        // The limit holds for each file that the child writes, not only for the settings file. The
        // two output streams are pipes, to which it does not apply, so the report still gets
        // through.
        options.fileSizeLimit = 100;  // far below the size of the settings file
        options.ignoreFileSizeSignal = c.callerIgnoresSignal;

        const auto result = RunProgram(kProgram, args, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, ErrorLines({"Не удаётся созранить параметры в файл '" +
                                          folder / "Parameters.ini" + "'"}));
        // The report is on standard error, yet the log is empty, although "-eo:" was given and the
        // log was created: the save runs once the log is closed. The listing below also rules out
        // a leftover safety copy or temporary file.
        EXPECT_EQ(Contents(folder / "Errors.log"), "");
        EXPECT_EQ(Contents(folder / "Parameters.ini"), Contents(kExamples / "Parameters.ini"));
        EXPECT_EQ(Listing(folder.Path()),
                  (std::vector<std::string>{"Descriptions.ini", "Errors.log", "Parameters.ini",
                                            "StartUp.ini", "Values.ini"}));
    }
}

// A key missing from the settings file keeps its initial value, 0 here, which the declared
// range refuses: written, it would stop the next load, so the save refuses it with the message
// that the load gives for it and leaves the file as it was.
TEST_F(CheckerTest, ASaveRefusesAnInitialValueThatItsOwnLimitsRefuse) {
    const std::string refused = "Значение параметра 'Port' должно быть больше или равно 1";
    struct Case {
        const char* name;
        std::string settings;
    };
    // Both cases end with Port at its initial value 0, by different ways: in the first no line
    // sets it, in the second 70000 is above 65535 and is not taken over. In each the save then
    // meets 0 against the lower limit of 1.
    const Case cases[] = {
        {"the key is missing", "[Main]\r\nHost=example\r\n"},
        {"the key's value was refused at load", "[Main]\r\nPort=70000\r\nHost=example\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "Parameters.ini", c.settings);
        std::vector<std::string> args = FileOptions();
        // The run without "--save" supplies the messages that belong to the load: none in the
        // first case, the one about 65535 in the second. The run with "--save" must repeat them
        // and add only the refusal. A load writes nothing, so both runs see the same file.
        const auto loaded = RunProgram(kProgram, args);
        args.push_back("--save");
        const auto result = RunProgram(kProgram, args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, loaded.err + ErrorLines({refused}));
        EXPECT_EQ(Contents(folder / "Parameters.ini"), c.settings);
        EXPECT_EQ(Listing(folder.Path()),
                  (std::vector<std::string>{"Parameters.ini", "StartUp.ini", "Values.ini"}));
    }
    // The load of the file with the key missing says nothing: only the save finds the value.
    WriteFile(folder / "Parameters.ini", "[Main]\r\nHost=example\r\n");
    const auto loaded = RunProgram(kProgram, FileOptions());
    EXPECT_EQ(loaded.exitCode, 0);
    EXPECT_EQ(loaded.err, "");
}

TEST_F(CheckerTest, AFailedLoadSavesNothing) {
    // The blanks around "=" are deliberate: a save would write "Port=8080", so unchanged bytes
    // prove that none took place. Port itself is valid; the undeclared Colour is what fails the
    // load.
    const std::string settings = "[Main]\r\nPort = 8080\r\nColour=red\r\n";
    WriteFile(folder / "Parameters.ini", settings);
    std::vector<std::string> args = FileOptions();
    args.push_back("--save");
    const auto result = RunProgram(kProgram, args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Contents(folder / "Parameters.ini"), settings);
}

// The lines of text that hold "FILE:LINE: warning: ", and text without them.
std::vector<std::string> WarningLines(const std::string& text) {
    // WarningLines and WithoutWarnings look for the same marker, so each line of a text lands in
    // exactly one of the two results. A change of the marker must be made in both.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": warning: ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}
std::string WithoutWarnings(const std::string& text) {
    std::string rest;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": warning: ") == std::string::npos) {
            // getline takes the LF away and this puts it back, so a text whose lines all end in LF
            // and hold no warning comes out unchanged and can be compared with the stream of the
            // plain run.
            rest += line + "\n";
        }
    }
    return rest;
}

// Each small set holds one pattern that loads (or fails) without saying where or why; --strict
// names it with the file and line, and changes nothing else of the run: the same messages in the
// same order, and the exit code of the same run without it unless a warning was added.
TEST_F(CheckerTest, StrictWarnsOfEachPatternAtItsFileAndLine) {
    // The line counts from 1 in the named file, which need not be the file that the case replaced:
    // a key missing from Parameters.ini is reported at its declaration in Values.ini.
    struct Expected {
        const char* file;
        int line;
        std::string says;  // a part of the warning's text
    };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files;  // replaced in the folder
        std::vector<Expected> warnings;
        // A warning raises 0 to 2, the same code as for a refused value. It does not lower a
        // failed load from 1, and a run that already ended with 2 keeps it.
        int strictExit;
        int plainExit;
    };
    const std::string header = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"a byte order mark",
         {{"Values.ini", header + kTypes}},
         {{"Values.ini", 1, "byte order mark"}},
         2,
         0},
        {"valid UTF-8 text in the renames file, on the line of its first such byte",
         {{"Descriptions.ini", "[Main=Main]\r\nPort=Port\r\nHost=Узел\r\n"}},
         {{"Descriptions.ini", 3, "valid UTF-8"}},
         2,
         0},
        {"a key given twice names the second line",
         {{"Parameters.ini", "[Main]\r\nPort=8080\r\nHost=a\r\nPort=8081\r\n"}},
         {{"Parameters.ini", 4, "'Port' of [Main] is given again (first on line 2)"}},
         2,
         0},
        {"a key given twice in two sections of the same name",
         {{"Parameters.ini", "[Main]\r\nPort=8080\r\nHost=a\r\n[Main]\r\nHost=b\r\n"}},
         {{"Parameters.ini", 5, "'Host' of [Main] is given again (first on line 3)"}},
         2,
         0},
        {"lines before the first section name the first one that is not blank",
         {{"Parameters.ini", "\r\n; host header\r\n[Main]\r\nPort=8080\r\nHost=a\r\n"}},
         {{"Parameters.ini", 2, "before the first section"}},
         2,
         0},
        {"a refused value gives its message too",
         {{"Parameters.ini", "[Main]\r\nHost=a\r\nPort=70000\r\n"}},
         {{"Parameters.ini", 3,
           "initial value '0', which a save writes: «Значение параметра 'Port' должно быть "
           "меньше или равно 65535»"}},
         2,
         2},
        {"a missing key whose initial value its limits refuse names its declaration",
         {{"Parameters.ini", "[Main]\r\nHost=a\r\n"}},
         {{"Values.ini", 2,
           "'Port' of [Main] is missing from the settings file, and its initial value '0' is "
           "outside its own limits: a save refuses it: «Значение параметра 'Port' должно быть "
           "больше или равно 1»"}},
         2,
         0},
        {"a key declared again with another kind",
         {{"Values.ini", std::string(kTypes) + "[Main]\r\nPort = float\r\n"}},
         {{"Values.ini", 5,
           "'Port' of [Main] is declared again as float, but line 2 declared it "
           "as int"}},
         2,
         0},
        {"a list whose one value holds a \",\"",
         {{"Values.ini", std::string(kTypes) + "Level = enum; low, high\r\n"}},
         {{"Values.ini", 4, "one value 'low, high'"}},
         2,
         0},
        {"a mask in the wrong case",
         {{"StartUp.ini", "[include]\r\nMain.Port\r\nMain.host\r\n"}},
         {{"StartUp.ini", 3,
           "the mask 'Main.host' reaches nothing: 'host' matches a name below [Main] only when "
           "case is ignored, and masks keep case: «Не удаётся считать файл с параметрами "
           "запуска»"}},
         1,
         1},
        {"a mask \".*\" below a group without sub-groups",
         {{"StartUp.ini", "[include]\r\nMain.*\r\n"}},
         {{"StartUp.ini", 2, "[Main] has no sub-groups for \".*\" to reach"}},
         1,
         1},
        {"a mask with a partial \"*\" names no group",
         {{"StartUp.ini", "[include]\r\nMa*\r\n"}},
         {{"StartUp.ini", 2,
           "no group or key is named 'Ma*' at the top level; \"*\" stands only "
           "for a whole name"}},
         1,
         1},
        {"a join mask names no group, with the join's own message",
         {{"StartUp.ini", "[include]\r\n*\r\n[join]\r\nPage = Mian\r\n"}},
         {{"StartUp.ini", 4,
           "no group is named 'Mian' at the top level: «Не удаётся объединить параметры по "
           "маске в строке 4», «Не удаётся считать файл с параметрами запуска»"}},
         1,
         1},
        {"an empty start-up file",
         {{"StartUp.ini", ""}},
         {{"StartUp.ini", 1, "shows no group"}},
         2,
         0},
        {"a start-up section that is none of include, exclude and join",
         {{"StartUp.ini", "[include]\r\nMain\r\n[inclde]\r\nMain\r\n"}},
         {{"StartUp.ini", 3, "the section [inclde] is none of include, exclude and join"}},
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // SetUp does not touch this file, so it is written again for each case; otherwise the
        // UTF-8 text of an earlier case would add its warning to the later ones. It leaves Host
        // without a new name, which draws no warning.
        WriteFile(folder / "Descriptions.ini", "[Main=Main]\r\nPort=Port\r\n");
        for (const auto& [name, bytes] : c.files) {
            WriteFile(folder / name, bytes);
        }
        std::vector<std::string> args = FileOptions();
        args.push_back("-di:" + folder / "Descriptions.ini");
        // The plain run is the reference for the strict one. Neither saves, so both read the same
        // files, and the only difference between the runs is the option added after this line.
        const auto plain = RunProgram(kProgram, args);
        args.push_back("--strict");
        const auto strict = RunProgram(kProgram, args);

        EXPECT_EQ(strict.exitCode, c.strictExit);
        EXPECT_EQ(plain.exitCode, c.plainExit);
        EXPECT_EQ(WithoutWarnings(strict.err), plain.err);
        EXPECT_EQ(WarningLines(plain.err), std::vector<std::string>{});
        const std::vector<std::string> lines = WarningLines(strict.err);
        // Fatal, because the loop below indexes c.warnings by the number of lines found. The whole
        // stream is printed on a mismatch, since the count alone does not tell which warning is
        // extra or absent.
        ASSERT_EQ(lines.size(), c.warnings.size()) << strict.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Expected& expected = c.warnings[i];
            // Gives the full path as the option named it, then the line, for example the folder's
            // "Values.ini:4: warning: ". Only the start of the line is compared exactly; of the
            // rest, the part in says has to occur somewhere.
            const std::string prefix =
                folder / expected.file + ":" + std::to_string(expected.line) + ": warning: ";
            EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix);
            EXPECT_NE(lines[i].find(expected.says), std::string::npos) << lines[i];
        }
    }
}

TEST_F(CheckerTest, StrictFindsNothingInCleanSets) {
    struct Case {
        const char* name;
        bool examples;
        std::vector<std::string> extraArgs;
    };
    // A warning alone would make the exit code 2, so 0 with an empty stream means that none was
    // given. The second case also saves, which shows that "--strict" and "--save" can be used
    // together.
    const Case cases[] = {
        {"the small service", false, {}},
        {"the example files with their renames file and a save",
         true,
         {"-di:" + folder / "Descriptions.ini", "--save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.examples) {
            CopyExamples();
        }
        std::vector<std::string> args = FileOptions();
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        args.push_back("--strict");
        const auto result = RunProgram(kProgram, args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
    }
}

// Single keys read and set from a script, as the rows of the editor read and take them: a key of
// every kind, and a section whose name holds a ".", which its path doubles.
const char* const kKeyTypes =
    "[Main]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"
    "Host = ansistring\r\n"
    "Ratio = float; 0 <= value <= 10\r\n"
    "Enabled = bool\r\n"
    "Level = enum; Низкий; Высокий\r\n"
    "Access = enum masked coded; Чтение = 1; Запись = 2\r\n"
    "Sub.Port = int\r\n"
    "[Main.Sub]\r\n"
    "Port = int\r\n"
    "[Web..Site]\r\n"
    "Port = int; 1 <= value <= 65535\r\n"_cp;
// Already in the form that a save writes, with no blanks around "=" and an empty line after each
// section, so a save changes only the lines of the keys that were set. Access=3 is the sum of its
// two items, 1 and 2. "Sub.Port" in [Main] and "Port" in [Main.Sub] are there to give two keys the
// same full path, and they hold different values.
const char* const kKeySettings =
    "[Main]\r\n"
    "Port=8080\r\n"
    "Host=сервер\r\n"
    "Ratio=2.5\r\n"
    "Enabled=1\r\n"
    "Level=Высокий\r\n"
    "Access=3\r\n"
    "Sub.Port=1\r\n"
    "\r\n"
    "[Main.Sub]\r\n"
    "Port=2\r\n"
    "\r\n"
    "[Web..Site]\r\n"
    "Port=80\r\n"
    "\r\n"_cp;

// Returns the inode number, which tells a file put in place of the old one from a file rewritten
// in place, even when the bytes are equal. It is 0 when stat fails.
ino_t FileNumber(const std::string& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Replaces the types and the settings of the small service and keeps the start-up file that the
// base class wrote. The base SetUp has to run first, or its files would overwrite these. Run adds
// the key options to the usual three file options, so a test lists only what concerns its keys.
class CheckerKeysTest : public CheckerTest {
  public:
    void SetUp() override {
        CheckerTest::SetUp();
        WriteFile(folder / "Values.ini", kKeyTypes);
        WriteFile(folder / "Parameters.ini", kKeySettings);
    }

    tools_test::RunResult Run(const std::vector<std::string>& keyArgs,
                              const std::string& locale = "C") const {
        std::vector<std::string> args = FileOptions();
        args.insert(args.end(), keyArgs.begin(), keyArgs.end());
        RunOptions options;
        // RunProgram sets this as LC_ALL in the child only; the test process keeps its own locale.
        options.locale = locale;
        return RunProgram(kProgram, args, options);
    }

    // The settings file with the value lines of from replaced by those of to (1251).
    static std::string SettingsWith(const std::vector<std::pair<std::string, std::string>>& lines) {
        std::string bytes = kKeySettings;
        for (const auto& [from, to] : lines) {
            // The line end is part of the search, so "Port=80" does not match the beginning of
            // "Port=8080" but finds the line in [Web..Site]. Only the bytes of from are replaced
            // and the CR LF stays. The first match wins, and the start of the line is not checked:
            // "Port=1" would be found inside "Sub.Port=1".
            const std::size_t at = bytes.find(platform::Utf8ToCp1251(from + "\r\n"));
            EXPECT_NE(at, std::string::npos) << from;
            // The check above records a failure and goes on, because the fatal form cannot be used
            // in a function that returns a value. Without this test replace would throw for a
            // position past the end.
            if (at != std::string::npos) {
                bytes.replace(at, platform::Utf8ToCp1251(from).size(), platform::Utf8ToCp1251(to));
            }
        }
        return bytes;
    }
};

TEST_F(CheckerKeysTest, GetPrintsEachValueAsItsRowShowsIt) {
    const auto result = Run({"--get", "Main.Port", "--get", "Main.Host", "--get", "Main.Ratio",
                             "--get", "Main.Enabled", "--get", "Main.Level", "--get", "Main.Access",
                             "--get", "Web..Site.Port", "--get", "Main.Port"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // One line for each request, in the order of the requests, with Main.Port printed again when
    // asked for again. Access=3 is shown as the names of both its items, since 3 = 1 + 2, and
    // Enabled as 1. The text is UTF-8 although the file is in 1251 and the child's locale is "C".
    EXPECT_EQ(result.out, "8080\nсервер\n2.5\n1\nВысокий\nЧтение | Запись\n80\n8080\n");
    EXPECT_EQ(Contents(folder / "Parameters.ini"), kKeySettings);
}

TEST_F(CheckerKeysTest, SetTakesTheTextAsTypedIntoTheRowAndSaves) {
    struct Case {
        const char* name;
        std::string locale;
        std::vector<std::string> args;
        std::string out;
        std::vector<std::pair<std::string, std::string>> lines;  // changed in the file
    };
    // The third case covers three rules at once: sets are applied before any get prints, wherever
    // they stand, so Port reads 443; of two sets of one key the last counts; and the first "="
    // ends the key, so Host becomes "узел = 2". In the second case the file receives the comma as
    // it was typed, not a converted point.
    const Case cases[] = {
        {"a number with the C locale's decimal point",
         "C",
         {"--set", "Main.Ratio=7.25", "--get", "Main.Ratio"},
         "7.25\n",
         {{"Ratio=2.5", "Ratio=7.25"}}},
        {"a number with the Russian locale's decimal comma",
         "ru_RU.UTF-8",
         {"--set", "Main.Ratio=7,25", "--get", "Main.Ratio"},
         "7,25\n",
         {{"Ratio=2.5", "Ratio=7,25"}}},
        {"several keys at once, a --get before them reading the saved value, the last --set of "
         "a key winning",
         "C",
         {"--get", "Main.Port", "--set", "Main.Port=1", "--set", "Main.Host=узел = 2", "--set",
          "Main.Enabled=0", "--set", "Main.Level=Низкий", "--set", "Main.Access=Запись", "--set",
          "Main.Port=443"},
         "443\n",
         {{"Port=8080", "Port=443"},
          {"Host=сервер", "Host=узел = 2"},
          {"Enabled=1", "Enabled=0"},
          {"Level=Высокий", "Level=Низкий"},
          {"Access=3", "Access=2"}}},
        {"a section whose name holds a doubled dot",
         "C",
         {"--set", "Web..Site.Port=8443"},
         "",
         {{"Port=80", "Port=8443"}}},
        {"--set implies the save even of a value that did not change",
         "C",
         {"--set", "Main.Port=8080"},
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Taken after SetUp has written the file and before the checker runs, so a difference
        // later can only come from the save.
        const ino_t before = FileNumber(folder / "Parameters.ini");
        const auto result = Run(c.args, c.locale);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(Contents(folder / "Parameters.ini"), SettingsWith(c.lines));
        // The safe save puts a new file in the old one's place, so a save shows as a new file
        // even where the bytes stay.
        EXPECT_NE(FileNumber(folder / "Parameters.ini"), before);
        // Every later load reads the saved value back.
        const std::string key = c.args[1].substr(0, c.args[1].find('='));
        // The key is cut from the second argument: "Main.Ratio=7.25" gives "Main.Ratio", and
        // "Main.Port" after a "--get" has no "=" and is taken whole. The same locale is used again
        // because a saved "7,25" is a number only where the comma is the decimal sign.
        const auto again = Run({"--get", key}, c.locale);
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_EQ(again.err, "");
    }
}

// A refused value, a key that no section holds and a --set without "=" change nothing: the file
// keeps its bytes, even where another --set of the same run was good.
TEST_F(CheckerKeysTest, RefusedValuesAndUnknownKeysSaveNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The keys are all looked up before a value is set, so one run names both Main.Colour and
    // Main.Size. Main.Sub.Port fits the key "Sub.Port" of [Main] as well as "Port" of [Main.Sub]
    // and is refused rather than decided for one of them. The doubled dot belongs to the section's
    // name, so a single dot leads to another path and finds nothing.
    const Case cases[] = {
        {"a value beyond the key's limits is refused with the key's own message",
         {"--set", "Main.Host=x", "--set", "Main.Port=70000"},
         ErrorLines({"Значение параметра 'Port' должно быть меньше или равно 65535"})},
        {"a text that is no number",
         {"--set", "Main.Ratio=2.5x"},
         ErrorLines(
             {"Строка не содержит цифр между разделителями.", "Неправильное значение '2.5x'"})},
        {"an item that the list does not hold",
         {"--set", "Main.Level=Средний"},
         ErrorLines({"Неправильное значение 'Средний'"})},
        {"an unknown key is named and nothing is set",
         {"--set", "Main.Host=x", "--set", "Main.Colour=red", "--get", "Main.Size"},
         "orvanta-check: unknown key 'Main.Colour'\norvanta-check: unknown key 'Main.Size'\n"},
        {"a key whose name holds a \".\" beside a sub-group of that name",
         {"--get", "Main.Sub.Port"},
         "orvanta-check: 'Main.Sub.Port' names more than one key\n"},
        {"a section without its doubled dot is another path",
         {"--get", "Web.Site.Port"},
         "orvanta-check: unknown key 'Web.Site.Port'\n"},
        {"a --set without \"=\"",
         {"--set", "Main.Port"},
         "orvanta-check: --set needs PATH.KEY=VALUE; see --help\n"},
        {"a --get without its key", {"--get"}, "orvanta-check: --get needs PATH.KEY; see --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto result = Run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.err);
        // No "--get" prints a value in a refused run, so a script that reads standard output does
        // not receive a partial answer.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Contents(folder / "Parameters.ini"), kKeySettings);
    }
}

// The words of the command of the checker's manual page that follows the example's heading,
// with the page's escapes of "-" and of the line continuation undone; empty when the page has
// no such example.
std::vector<std::string> ManualExample(const std::string& heading) {
    const std::string page =
        Contents(std::filesystem::path(ORVANTA_SOURCE_DIR) / "packaging/orvanta-check.1");
    const std::size_t example = page.find(heading);
    EXPECT_NE(example, std::string::npos) << heading;
    // Takes the first block between ".nf" and ".fi" after the heading. A position that was not
    // found is passed along instead of being used as a start, so one check of to covers a missing
    // heading, start or end.
    const std::size_t from = example == std::string::npos ? example : page.find(".nf\n", example);
    const std::size_t to = from == std::string::npos ? from : page.find(".fi\n", from);
    EXPECT_NE(to, std::string::npos) << heading;
    if (to == std::string::npos) {
        return {};
    }
    // 4 is the length of ".nf" with its line end. With from at 100 and to at 150 the command is
    // the 46 bytes from 104 on.
    std::string command = page.substr(from + 4, to - from - 4);
    for (const auto& [escape, plain] :
         std::vector<std::pair<std::string, std::string>>{{"\\-", "-"}, {"\\e\n", " "}}) {
        // Searches from the beginning after each replacement. This ends because neither
        // replacement text holds a backslash, so each round leaves one escape less.
        for (std::size_t at; (at = command.find(escape)) != std::string::npos;) {
            command.replace(at, escape.size(), plain);
        }
    }
    std::istringstream words(command);
    std::vector<std::string> args;
    // Splits at blanks only and knows no quotes, so an example on the page can be run this way
    // only while none of its arguments holds a blank.
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    return args;
}

// The strict check of the manual page, run as the page spells it: the example files give no
// message and no warning.
TEST_F(CheckerTest, TheManualsStrictExampleFindsNothingInTheExamples) {
    CopyExamples();
    std::vector<std::string> args = ManualExample("Refuse a set of files");
    // ManualExample returns an empty list when the page has no such example, and front and back
    // must not be called on that.
    ASSERT_GE(args.size(), 2u);
    ASSERT_EQ(args.front(), "orvanta-check");
    ASSERT_EQ(args.back(), "--strict");
    // The page's name of the program is dropped because RunProgram puts the path of the built one
    // in its place.
    args.erase(args.begin());
    RunOptions options;
    // Relative file names in the page's command then reach the copies in the scratch folder.
    options.workingFolder = folder.Path();
    const auto result = RunProgram(kProgram, args, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

// The provisioning example of the manual page, run as the page spells it on the example files.
TEST_F(CheckerKeysTest, TheManualsProvisioningExampleRuns) {
    // Puts the example files over the key files that SetUp wrote, because the command on the page
    // is meant for the examples.
    CopyExamples();
    std::vector<std::string> args = ManualExample("Provision a settings file");
    ASSERT_GE(args.size(), 2u);
    ASSERT_EQ(args.front(), "orvanta-check");
    args.erase(args.begin());

    RunOptions options;
    options.workingFolder = folder.Path();
    const auto result = RunProgram(kProgram, args, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "8443\n");
    std::string expected = Contents(kExamples / "Parameters.ini");
    // The line ends around each text make it match a whole line, so a longer key that ends in
    // "Port" is not changed. All other bytes of the example must survive the run, since the
    // comparison below covers the complete file.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\r\nPort=8080\r\n", "\r\nPort=8443\r\n"},
             {"\r\nMaxSizeMb=16\r\n", "\r\nMaxSizeMb=64\r\n"}}) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(Contents(folder / "Parameters.ini"), expected);
}

}  // namespace
