// orvanta-check --save while another program writes the settings file: the checker is stopped
// right before its save takes the file's lock, the file is changed, and the save goes on. A change
// of the other program is merged; a file that no longer loads is refused, not overwritten.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "SaveFaults.h"
#include "ToolsTestSupport.h"
#include "shared/ScratchFolder.h"

namespace {

using namespace save_faults;
using tools_test::Contents;

const char* const kTypes = "[Net]\r\nPort = int; 1 <= value <= 65535\r\nHost = ansistring\r\n";
const char* const kSettings = "[Net]\r\nPort=80\r\nHost=example\r\n\r\n";

class OtherWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        tools_test::WriteFile(folder / "Values.ini", kTypes);
        tools_test::WriteFile(folder / "StartUp.ini", "[include]\r\n*\r\n");
        tools_test::WriteFile(settings, kSettings);
    }

    // The opens of a run that only loads: the save's first open, that of its lock, comes next.
    long OpensOfTheLoad() {
        const std::string countsFile = folder.Path() + ".counts";
        tools_test::RunOptions options;
        const char* asan = getenv("ASAN_OPTIONS");
        options.environment = {{"LD_PRELOAD", kShim},
                               {"ORVANTA_FAULT_COUNTS", countsFile},
                               {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                    ":verify_asan_link_order=0"}};
        std::vector<std::string> loadOnly = args;
        loadOnly.pop_back();
        const tools_test::RunResult run = tools_test::RunProgram(kProgram, loadOnly, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(Contents(countsFile));
        std::filesystem::remove(countsFile);
        std::string kind;
        long count = 0;
        while (lines >> kind >> count) {
            if (kind == "open") {
                return count;
            }
        }
        return -1;
    }

    // Runs the save that saving asks for, stopped before it locks the file while the other
    // program writes theirs. Returns the exit code; err receives what the checker wrote to
    // standard error.
    int SaveWhileAnotherWrites(const std::string& theirs, std::string& err,
                               const std::vector<std::string>& saving = {"--save"}) {
        const long opens = OpensOfTheLoad();
        EXPECT_GT(opens, 0);
        const std::string errFile = folder.Path() + ".err";
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDERR_FILENO);
            setenv("LC_ALL", "C", 1);
            setenv("LD_PRELOAD", kShim.c_str(), 1);
            // A sanitizer's runtime wants to come first among the libraries; the preloaded
            // library takes no part in what it checks.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS",
                   (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(),
                   1);
            setenv("ORVANTA_FAULT_STOP", ("open:" + std::to_string(opens + 1)).c_str(), 1);
            std::vector<std::string> run = args;
            run.pop_back();
            run.insert(run.end(), saving.begin(), saving.end());
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const std::string& arg : run) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        EXPECT_TRUE(WIFSTOPPED(status)) << "the save did not reach its lock";
        tools_test::WriteFile(folder / "other.tmp", theirs);
        std::filesystem::rename(folder / "other.tmp", settings);
        kill(pid, SIGCONT);
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        err = Contents(errFile);
        std::filesystem::remove(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testing_shared::ScratchFolder folder{"orvanta_other_"};
    const std::string settings = folder / "Parameters.ini";
    const std::vector<std::string> args = SaveArguments(folder, settings);
};

TEST_F(OtherWriter, AChangeMadeMeanwhileIsMergedNotUndone) {
    const std::string theirs = "[Net]\r\nPort=9090\r\nHost=example\r\n\r\n";
    std::string err;
    EXPECT_EQ(SaveWhileAnotherWrites(theirs, err), 0) << err;
    EXPECT_EQ(Contents(settings), theirs);
    EXPECT_EQ(err, "");
}

TEST_F(OtherWriter, AFileLeftUnreadableMeanwhileIsRefusedAndKept) {
    const std::string theirs = "[Net]\r\nPort=abc\r\n";
    std::string err;
    EXPECT_EQ(SaveWhileAnotherWrites(theirs, err), 1);
    EXPECT_EQ(Contents(settings), theirs);
    EXPECT_NE(err.find("so that it no longer loads; nothing was written"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("Port=abc"), std::string::npos) << "the other file's own message leaked";
}

// --set saves as --save does: a key that the other program changed meanwhile keeps its change
// beside the one set, and a key that both changed is a conflict that writes nothing.
TEST_F(OtherWriter, ASetMergesTheOtherProgramsChangesAndNamesItsConflicts) {
    struct Case {
        const char* name;
        std::string theirs;
        int exitCode;
        std::string saved;
        std::string err;
    };
    const Case cases[] = {
        {"another key changed meanwhile is merged", "[Net]\r\nPort=9090\r\nHost=example\r\n\r\n", 0,
         "[Net]\r\nPort=9090\r\nHost=mine\r\n\r\n", ""},
        {"the same key changed meanwhile is a conflict", "[Net]\r\nPort=80\r\nHost=theirs\r\n\r\n",
         1, "[Net]\r\nPort=80\r\nHost=theirs\r\n\r\n",
         "orvanta-check: conflict at [Net] Host: this run has 'mine', the file has 'theirs'\n"
         "orvanta-check: another program changed the same keys; nothing was written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools_test::WriteFile(settings, kSettings);
        std::string err;
        EXPECT_EQ(SaveWhileAnotherWrites(c.theirs, err, {"--set", "Net.Host=mine"}), c.exitCode);
        EXPECT_EQ(Contents(settings), c.saved);
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
