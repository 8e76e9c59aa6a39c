// orvanta-check killed with SIGKILL while it saves a large settings file, at delays spread over
// the time the save takes: the file must be the old or the whole new one every time, no partial
// temporary file may be left, and the next save must leave a clean folder.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "shared/ScratchFolder.h"
#include "tools/SaveFaults.h"
#include "tools/ToolsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace save_faults;
using Clock = std::chrono::steady_clock;
using tools_test::Contents;
using tools_test::Listing;

constexpr int kRounds = 10;

// Starts the checker without waiting for it; its output is thrown away.
pid_t Start(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("LC_ALL", "C", 1);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// True once the process holds open a file that it writes in folder but that has no name of
// its own there yet (a nameless file shows as "folder/#inode (deleted)"), or a temporary one.
bool WritesTemporaryFile(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const std::string name(target, static_cast<std::size_t>(n));
        if (name.rfind(folder + "/#", 0) == 0 ||
            (name.rfind(folder + "/", 0) == 0 && name.find(".tmp") != std::string::npos)) {
            found = true;
        }
    }
    closedir(dir);
    return found;
}

// Waits until pid writes its temporary file or ends; false when it ended first.
bool WaitForTheSave(pid_t pid, const std::string& folder) {
    for (;;) {
        if (WritesTemporaryFile(pid, folder)) {
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

TEST(SaveKill, AKilledSaveLeavesTheOldOrTheNewFileAndNoPartialTemporaryFile) {
    const testing_shared::ScratchFolder folder("orvanta_kill_");
    ASSERT_FALSE(folder.Path().empty());
    const int probe = open(folder.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) {
        // The save then writes a named temporary file, which a kill leaves behind.
        GTEST_SKIP() << "the file system of " << folder.Path()
                     << " has no nameless files: " << strerror(errno);
    }
    close(probe);
    // 200,000 keys: a save of some 2.7 MB, long enough to be hit half way.
    const FileSet set = GeneratedSet(200, 1000);
    WriteInputs(folder, set);
    const std::string settings = folder / "Parameters.ini";
    const std::vector<std::string> args = SaveArguments(folder, settings);
    const std::vector<std::string> clean = {"Parameters.ini", "StartUp.ini", "Values.ini"};

    // A save that runs to its end gives the new bytes and the time that the save takes.
    tools_test::WriteFile(settings, set.settings);
    const pid_t first = Start(args);
    ASSERT_TRUE(WaitForTheSave(first, folder.Path()))
        << "the save wrote no nameless or temporary file in the folder";
    const auto saveStart = Clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    const auto saveTime = Clock::now() - saveStart;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string fresh = Contents(settings);
    ASSERT_NE(fresh, set.settings);
    ASSERT_EQ(Listing(folder.Path()), clean);

    int killed = 0, endedFirst = 0, oldAfterKill = 0, newAfterKill = 0, wholeLeftovers = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        tools_test::WriteFile(settings, set.settings);
        const pid_t pid = Start(args);
        const bool saving = WaitForTheSave(pid, folder.Path());
        ASSERT_TRUE(saving) << "the save ended before it could be hit";
        // The delays cover the save from its first write to its end.
        std::this_thread::sleep_for(saveTime * round / kRounds);
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            ++endedFirst;
        }

        const std::string now = Contents(settings);
        ASSERT_TRUE(now == set.settings || now == fresh) << now.size() << " bytes of neither";
        ++(now == fresh ? newAfterKill : oldAfterKill);
        // The safety copy is a second name of the old file; a temporary file can only have
        // been named in the instant before the rename, and then it is whole.
        std::vector<std::string> leftovers;
        for (const std::string& name : Listing(folder.Path())) {
            if (std::find(clean.begin(), clean.end(), name) != clean.end()) {
                continue;
            }
            if (name == "Parameters.ini.bak") {
                EXPECT_EQ(Contents(folder / name), set.settings);
                continue;
            }
            EXPECT_EQ(Contents(folder / name), fresh) << "a partial temporary file " << name;
            leftovers.push_back(name);
            ++wholeLeftovers;
        }

        // The next save ends cleanly: the new file, no safety copy, no temporary file.
        const tools_test::RunResult next = tools_test::RunProgram(kProgram, args);
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(Contents(settings), fresh);
        std::vector<std::string> expected = clean;
        expected.insert(expected.end(), leftovers.begin(), leftovers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(folder.Path()), expected);
        for (const std::string& name : leftovers) {
            fs::remove(folder / name);
        }
    }
    std::cout << "[  KILL    ] " << kRounds << " rounds over a save of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
              << " ms: " << killed << " killed (" << oldAfterKill << " left the old file, "
              << newAfterKill << " the new one), " << endedFirst << " ended before the kill, "
              << wholeLeftovers << " whole temporary files left\n";
    EXPECT_GE(killed, kRounds / 2) << "too few rounds hit the save";
}

}  // namespace
