// Tests of ReportError and the error log: where a message goes, the exact bytes of a log line,
// and what happens when the log cannot be created.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"
#include "foundation/Tansistring.h"
#include "platform/Codepage.h"
#include "shared/ScratchFolder.h"

namespace {

using Message = std::pair<std::string, std::string>;  // text, caption

// Each test starts with a presenter that collects messages in shown, so a test can tell whether a
// report went to the presenter or to the log.
class ReportErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        // The presenter is shared by the whole process and this one captures the fixture, so the
        // old one is kept and put back in TearDown, before the fixture is destroyed.
        previous = SetErrorPresenter(
            [this](const char* text, const char* caption) { shown.emplace_back(text, caption); });
    }
    void TearDown() override {
        // A log left open would carry over into the next test and take the messages that test
        // expects in shown.
        CloseErrorLog();
        SetErrorPresenter(previous);
    }

    // Binary mode keeps "\r\n" as two bytes for the exact comparisons. The file is opened anew on
    // each call, so the result is what has reached it so far. A file that cannot be opened also
    // gives "".
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    testing_shared::ScratchFolder folder{"orvanta_log_"};
    std::vector<Message> shown;
    ErrorPresenter previous;
};

TEST_F(ReportErrorTest, WithoutLogThePresenterGetsTextAndCaption) {
    ASSERT_FALSE(ErrorLogIsOpen());
    ReportError("Файл x не существует"_cp, "Ошибка"_cp);
    ReportError("second", "Other");
    // The presenter gets the 1251 bytes as they were passed, without conversion.
    EXPECT_EQ(shown, (std::vector<Message>{{"Файл x не существует"_cp, "Ошибка"_cp},
                                           {"second", "Other"}}));
}

TEST_F(ReportErrorTest, OpenLogReceivesOneExactLinePerReport) {
    const std::string path = folder / "errors.log";
    ASSERT_TRUE(OpenErrorLog(path.c_str()));
    EXPECT_TRUE(ErrorLogIsOpen());
    EXPECT_EQ(Contents(path), "");  // created empty

    ReportError("Не удаётся считать файл с типами параметров"_cp, "Ошибка"_cp);
    // Each report reaches the file at once, before the log is closed.
    const std::string first = std::string("[") + "Ошибка"_cp +
                              "]: " + "Не удаётся считать файл с типами параметров"_cp + "\r\n";
    EXPECT_EQ(Contents(path), first);

    // The text goes into the log as it is: its inner "\n" stays a lone LF and only the end of the
    // report is "\r\n". Empty text and caption still give a full line.
    ReportError("two\nlines", "Caption");
    ReportError("", "");
    EXPECT_EQ(Contents(path), first + "[Caption]: two\nlines\r\n" + "[]: \r\n");
    // While the log is open it takes the place of the presenter; a report does not go to both.
    EXPECT_TRUE(shown.empty());
}

TEST_F(ReportErrorTest, AfterCloseMessagesGoToThePresenterAgain) {
    const std::string path = folder / "errors.log";
    ASSERT_TRUE(OpenErrorLog(path.c_str()));
    ReportError("logged", "C");
    CloseErrorLog();
    EXPECT_FALSE(ErrorLogIsOpen());
    CloseErrorLog();  // closing a closed log does nothing
    EXPECT_FALSE(ErrorLogIsOpen());

    ReportError("shown", "C");
    EXPECT_EQ(shown, (std::vector<Message>{{"shown", "C"}}));
    EXPECT_EQ(Contents(path), "[C]: logged\r\n");
}

TEST_F(ReportErrorTest, LogThatCannotBeCreatedLeavesMessagesWithThePresenter) {
    struct Case {
        const char* name;
        std::string path;
    };
    // Opening a FIFO that nobody reads would wait for a reader for ever.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const Case cases[] = {
        {"the name is an existing folder", folder.Path()},
        {"the folder of the name does not exist", folder / "missing/errors.log"},
        {"the name is empty", ""},
        {"the name is a device", "/dev/null"},
        {"the name is a FIFO", folder / "pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        EXPECT_FALSE(OpenErrorLog(c.path.c_str()));
        EXPECT_FALSE(ErrorLogIsOpen());
        EXPECT_TRUE(shown.empty());  // the failure itself is not reported
        ReportError("text", "caption");
        EXPECT_EQ(shown, (std::vector<Message>{{"text", "caption"}}));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(ReportErrorTest, OpeningReplacesAnExistingFile) {
    const std::string path = folder / "errors.log";
    {
        // The inner block closes the stream, so the old bytes are in the file before the log opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out << "old contents of a previous run\r\n";
    }
    ASSERT_TRUE(OpenErrorLog(path.c_str()));
    // The old contents go at the opening itself, not at the first report.
    EXPECT_EQ(Contents(path), "");
    ReportError("new", "C");
    CloseErrorLog();
    EXPECT_EQ(Contents(path), "[C]: new\r\n");
}

// A log named like one of the files that the run reads, under any of its names, is refused
// before a byte of that file is cut; any other existing file is still replaced.
TEST_F(ReportErrorTest, ALogThatIsAnInputFileIsRefusedAndKeepsItsBytes) {
    const std::string settings = folder / "Parameters.ini";
    const std::string types = folder / "Values.ini";
    for (const std::string& path : {settings, types}) {
        std::ofstream(path, std::ios::binary) << "[Main]\r\nPort=8080\r\n";
    }
    std::filesystem::create_symlink("Parameters.ini", folder / "link.ini");
    std::filesystem::create_hard_link(types, folder / "second.ini");
    const std::vector<TAnsiString> inputs = {TAnsiString(settings.c_str()),
                                             TAnsiString(types.c_str()), TAnsiString(),
                                             TAnsiString((folder / "absent.ini").c_str())};
    struct Case {
        const char* what;
        std::string log;
    };
    const Case refused[] = {
        {"the settings file by its own name", settings},
        {"the settings file through a link", folder / "link.ini"},
        {"the types file through a second hard link", folder / "second.ini"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(OpenErrorLog(c.log.c_str(), inputs));
        EXPECT_FALSE(ErrorLogIsOpen());
    }
    EXPECT_EQ(Contents(settings), "[Main]\r\nPort=8080\r\n");
    EXPECT_EQ(Contents(types), "[Main]\r\nPort=8080\r\n");

    const std::string log = folder / "errors.log";
    std::ofstream(log, std::ios::binary) << "old run\r\n";
    ASSERT_TRUE(OpenErrorLog(log.c_str(), inputs));
    EXPECT_EQ(Contents(log), "");
    ReportError("new", "C");
    CloseErrorLog();
    EXPECT_EQ(Contents(log), "[C]: new\r\n");
    EXPECT_TRUE(shown.empty());
}

TEST_F(ReportErrorTest, EmptyPresenterRestoresTheStandardErrorDefault) {
    // An empty presenter selects the built-in default. It converts the 1251 text to UTF-8 and ends
    // the line with "\n", where the log keeps 1251 and "\r\n".
    SetErrorPresenter(ErrorPresenter());
    testing::internal::CaptureStderr();
    ReportError("Файл x не существует"_cp, "Ошибка"_cp);
    const std::string written = testing::internal::GetCapturedStderr();
    // The default speaks UTF-8 to the terminal.
    EXPECT_EQ(written, "[Ошибка]: Файл x не существует\n");
    EXPECT_TRUE(shown.empty());

    // SetErrorPresenter hands back the presenter it replaces.
    int calls = 0;
    SetErrorPresenter([&calls](const char*, const char*) { ++calls; });
    // This call takes the counting presenter out of use again, so no later report can reach calls
    // after it has gone out of scope.
    ErrorPresenter replaced = SetErrorPresenter(ErrorPresenter());
    ASSERT_TRUE(replaced);
    replaced("t", "c");
    EXPECT_EQ(calls, 1);
}

// While a capture is installed it alone hears a report, with the log open or not; removed, the
// log and the echo get the next one again.
TEST_F(ReportErrorTest, ACaptureTakesReportsFromTheLogThePresenterAndTheEcho) {
    const std::string path = folder / "errors.log";
    for (const bool logOpen : {false, true}) {
        SCOPED_TRACE(logOpen ? "log open" : "no log");
        shown.clear();
        if (logOpen) {
            ASSERT_TRUE(OpenErrorLog(path.c_str()));
        }
        std::vector<Message> echoed;
        const ErrorEcho previousEcho =
            SetErrorEcho([&echoed](const char* text, const char* caption) {
                echoed.emplace_back(text, caption);
            });
        std::vector<Message> captured;
        const ErrorCapture before =
            SetErrorCapture([&captured](const char* text, const char* caption) {
                captured.emplace_back(text, caption);
            });
        EXPECT_FALSE(before);
        ReportError("quiet", "C");
        EXPECT_TRUE(SetErrorCapture(ErrorCapture()));
        ReportError("loud", "C");
        SetErrorEcho(previousEcho);
        CloseErrorLog();

        EXPECT_EQ(captured, (std::vector<Message>{{"quiet", "C"}}));
        EXPECT_EQ(echoed, (std::vector<Message>{{"loud", "C"}}));
        if (logOpen) {
            EXPECT_EQ(Contents(path), "[C]: loud\r\n");
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, (std::vector<Message>{{"loud", "C"}}));
        }
    }
}

// A hold keeps the reports of its own thread from the log, the presenter and a capture, nested
// holds keep them apart, and ReportAll hands them on in their order; another thread's reports
// pass it by.
TEST_F(ReportErrorTest, AHoldKeepsItsThreadsReportsUntilTheyAreHandedOn) {
    const std::string path = folder / "errors.log";
    ASSERT_TRUE(OpenErrorLog(path.c_str()));
    std::vector<HeldReport> outer;
    std::vector<HeldReport> inner;
    std::vector<Message> captured;
    const ErrorCapture before = SetErrorCapture([&captured](const char* text, const char* caption) {
        captured.emplace_back(text, caption);
    });
    {
        const ReportHold holdOuter(outer);
        ReportError("first", "A");
        {
            const ReportHold holdInner(inner);
            ReportError("inner", "B");
        }
        std::thread other([] { ReportError("other thread", "C"); });
        other.join();
        ReportError("second", "A");
    }
    SetErrorCapture(before);
    EXPECT_EQ(captured, (std::vector<Message>{{"other thread", "C"}}));
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].text, "inner");
    EXPECT_EQ(Contents(path), "");

    ReportAll(outer);
    CloseErrorLog();
    EXPECT_EQ(Contents(path), "[A]: first\r\n[A]: second\r\n");
    EXPECT_TRUE(shown.empty());
}

}  // namespace
