// orvanta-check killed with SIGKILL while it saves a large settings file: at chosen calls of the
// save (the checker stops itself there through the preloaded library and is killed while
// stopped), and at delays spread over the time a save takes. The file must be the old or the
// whole new one every time, no partial temporary file may be left, and the next save must leave
// a clean folder.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <utility>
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

// Under the sanitizers the checker loads many times slower: a smaller file then.
constexpr int kSections = kSanitizedChecker ? 50 : 200;
constexpr int kTimedRounds = 6;

// Starts the checker without waiting for it; its output is thrown away.
pid_t Start(const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("LC_ALL", "C", 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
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

// The files are megabytes long: they are compared with == and never printed, since printing the
// difference of two such texts would take the test minutes.

// The environment that stops the checker right before its nth call of kind.
std::vector<std::pair<std::string, std::string>> StopAt(const std::string& kind, long nth) {
    const char* asan = getenv("ASAN_OPTIONS");
    return {
        {"LD_PRELOAD", kShim},
        {"ORVANTA_FAULT_STOP", kind + ":" + std::to_string(nth)},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
}

// Runs the checker with args until it stops right before its nth call of kind, and kills it
// there.
void KillBefore(const std::vector<std::string>& args, const std::string& kind, long nth) {
    const pid_t pid = Start(args, StopAt(kind, nth));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the save did not reach that call";
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// True once the process holds open a file that it writes in folder without a name of its own
// there yet (it shows as "folder/#inode (deleted)"), or a temporary one.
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

// Waits until pid writes its temporary file or ends; false when it ended first (status then
// holds how).
bool WaitForTheSave(pid_t pid, const std::string& folder, int& status) {
    for (;;) {
        if (WritesTemporaryFile(pid, folder)) {
            return true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

class SaveKill : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        const int probe = open(folder.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) {
            // The save then writes a named temporary file, which a kill leaves behind.
            GTEST_SKIP() << "the file system of " << folder.Path()
                         << " has no nameless files: " << strerror(errno);
        }
        close(probe);
        // 200,000 keys: a save of some 2.7 MB, long enough to be hit half way.
        set = GeneratedSet(kSections, 1000);
        WriteInputs(folder, set);
        tools_test::WriteFile(settings, set.settings);
        // A save that runs to its end gives the new bytes and the calls that it makes.
        const FaultedRun counted = RunWithFaults(folder, settings, "");
        ASSERT_EQ(counted.result.exitCode, 0) << counted.result.err;
        counts = counted.counts;
        fresh = Contents(settings);
        ASSERT_TRUE(fresh != set.settings);
        ASSERT_EQ(Listing(folder.Path()), clean);
        tools_test::WriteFile(settings, set.settings);
    }

    // After a kill: the file is old or new; a safety copy is the old file under its second
    // name; any other file is a temporary file named in the instant before the rename, and then
    // whole. The next save ends cleanly, gives the new file and leaves a clean folder. Returns
    // true when the file was the new one.
    bool CheckAfterKill() {
        const std::string now = Contents(settings);
        EXPECT_TRUE(now == set.settings || now == fresh) << now.size() << " bytes of neither";
        std::vector<std::string> leftovers;
        for (const std::string& name : Listing(folder.Path())) {
            if (std::find(clean.begin(), clean.end(), name) != clean.end()) {
                continue;
            }
            if (name == "Parameters.ini.bak") {
                EXPECT_TRUE(Contents(folder / name) == set.settings) << "the safety copy differs";
                continue;
            }
            EXPECT_TRUE(Contents(folder / name) == fresh) << "a partial temporary file " << name;
            leftovers.push_back(name);
        }
        wholeLeftovers += static_cast<int>(leftovers.size());

        const tools_test::RunResult next = tools_test::RunProgram(kProgram, args);
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_TRUE(Contents(settings) == fresh) << "the next save did not give the new file";
        // The next save also removes the temporary file that the killed one left.
        EXPECT_EQ(Listing(folder.Path()), clean);
        tools_test::WriteFile(settings, set.settings);
        return now == fresh;
    }

    testing_shared::ScratchFolder folder{"orvanta_kill_"};
    const std::string settings = folder / "Parameters.ini";
    const std::vector<std::string> args = SaveArguments(folder, settings);
    const std::vector<std::string> clean = {"Parameters.ini", "StartUp.ini", "Values.ini"};
    FileSet set;
    std::string fresh;
    std::map<std::string, long> counts;
    int wholeLeftovers = 0;
};

TEST_F(SaveKill, AKillAtAnyStepLeavesTheOldOrTheNewFileAndNoPartialTemporaryFile) {
    // The steps of the save in order: the writes of the new contents, its flush, the safety
    // copy's and the temporary file's names, the rename, the flush of the folder, the removal
    // of the safety copy.
    const long writes = counts["write"];
    ASSERT_GE(writes, 3);
    const std::vector<std::pair<std::string, long>> stops = {
        {"write", 1}, {"write", writes / 2}, {"write", writes}, {"fsync", 1}, {"link", 1},
        {"link", 2},  {"rename", 1},         {"fsync", 2},      {"unlink", 2}};
    int oldFiles = 0, newFiles = 0;
    for (const auto& [kind, nth] : stops) {
        SCOPED_TRACE("killed before " + kind + " #" + std::to_string(nth));
        ASSERT_NO_FATAL_FAILURE(KillBefore(args, kind, nth));
        ++(CheckAfterKill() ? newFiles : oldFiles);
    }
    std::cout << "[  KILL    ] " << stops.size() << " kills at chosen calls of a save with "
              << writes << " writes: " << oldFiles << " left the old file, " << newFiles
              << " the new one, " << wholeLeftovers << " a whole temporary file\n";
    // Before the rename the old file is there, after it the new one.
    EXPECT_EQ(oldFiles, 7);
    EXPECT_EQ(newFiles, 2);
    EXPECT_EQ(wholeLeftovers, 1);  // killed between naming the file and renaming it
}

// A save that runs while another one waits right before its rename must not take the other's
// named temporary file for the leftover of a killed save: the waiting save then completes.
TEST_F(SaveKill, ASaveMeanwhileWaitsForTheRunningSaveAndLeavesItsTemporaryFile) {
    const pid_t waiting = Start(args, StopAt("rename", 1));
    int status = 0;
    ASSERT_EQ(waitpid(waiting, &status, WUNTRACED), waiting);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the save did not reach its rename";
    ASSERT_EQ(Listing(folder.Path()).size(), clean.size() + 2) << "no temporary file and .bak";

    // A second save of the same file waits for the lock of the first one, and goes on only once
    // the first has renamed its file: the two never interleave.
    const pid_t meanwhile = Start(args, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int meanwhileStatus = 0;
    EXPECT_EQ(waitpid(meanwhile, &meanwhileStatus, WNOHANG), 0) << "the second save did not wait";
    ASSERT_EQ(Listing(folder.Path()).size(), clean.size() + 2);
    kill(waiting, SIGCONT);
    ASSERT_EQ(waitpid(waiting, &status, 0), waiting);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the waiting save lost its temporary file";
    ASSERT_EQ(waitpid(meanwhile, &meanwhileStatus, 0), meanwhile);
    ASSERT_TRUE(WIFEXITED(meanwhileStatus));
    EXPECT_EQ(WEXITSTATUS(meanwhileStatus), 0);
    EXPECT_TRUE(Contents(settings) == fresh);
    EXPECT_EQ(Listing(folder.Path()), clean);
}

// A file with a second hard link is written in place after a flushed safety copy. Killed at
// points spread over the making of that copy and over the write of the file itself, the save
// leaves a file that may be cut short, but a complete copy of the previous bytes exists at every
// moment. The next load puts it back first: the file loads without a message with every value as
// before or after the killed save, and the save after it leaves nothing beside the file.
TEST_F(SaveKill, AKilledSaveInPlaceIsPutBackBeforeTheNextLoad) {
    const std::string second = settings + ".link";
    std::vector<std::string> withLink = clean;
    withLink.push_back("Parameters.ini.link");
    std::sort(withLink.begin(), withLink.end());
    const auto reset = [&] {
        fs::remove(settings);
        fs::remove(second);
        tools_test::WriteFile(settings, set.settings);
        ASSERT_EQ(link(settings.c_str(), second.c_str()), 0);
    };
    reset();
    const FaultedRun counted = RunWithFaults(folder, settings, "");
    ASSERT_EQ(counted.result.exitCode, 0) << counted.result.err;
    ASSERT_TRUE(Contents(settings) == fresh);
    ASSERT_EQ(Listing(folder.Path()), withLink);
    const long writes = counted.counts.at("write");
    constexpr long kWriteStops = 15;
    ASSERT_GE(writes, kWriteStops);
    // The writes of the safety copy come first, then those of the file; between them the copy's
    // flush, its mark of completeness and the flush of the folder; the file is cut first. Before
    // all of them an old copy is removed, after them the file is flushed and the copy removed.
    std::vector<std::pair<std::string, long>> stops;
    for (long i = 0; i < kWriteStops; ++i) {
        stops.emplace_back("write", 1 + (writes - 1) * i / (kWriteStops - 1));
    }
    stops.insert(stops.end(), {{"unlink", 1},
                               {"fsync", 1},
                               {"fchmod", 1},
                               {"fsync", 2},
                               {"ftruncate", 1},
                               {"fsync", 3},
                               {"fsync", 4},
                               {"unlink", 2}});
    ASSERT_GE(stops.size(), 20u);
    const std::vector<std::string> loadOnly(args.begin(), args.end() - 1);
    int whole = 0, cut = 0;
    for (const auto& [kind, nth] : stops) {
        SCOPED_TRACE("killed before " + kind + " #" + std::to_string(nth));
        reset();
        ASSERT_NO_FATAL_FAILURE(KillBefore(args, kind, nth));

        const std::string left = Contents(settings);
        const bool isWhole = left == set.settings || left == fresh;
        ++(isWhole ? whole : cut);
        const std::string backup = settings + ".bak";
        struct stat st {};
        const bool completeCopy = lstat(backup.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600 &&
                                  Contents(backup) == set.settings;
        EXPECT_TRUE(isWhole || completeCopy) << "no complete copy of the file is left";
        EXPECT_EQ(InodeOf(second), InodeOf(settings));

        const tools_test::RunResult load = tools_test::RunProgram(kProgram, loadOnly);
        EXPECT_EQ(load.exitCode, 0);
        EXPECT_EQ(load.err, "");
        const std::string loaded = Contents(settings);
        EXPECT_TRUE(loaded == set.settings || loaded == fresh)
            << loaded.size() << " bytes of neither";
        EXPECT_TRUE(Contents(second) == loaded);
        EXPECT_EQ(Listing(folder.Path()), withLink);

        const tools_test::RunResult save = tools_test::RunProgram(kProgram, args);
        EXPECT_EQ(save.exitCode, 0) << save.err;
        EXPECT_TRUE(Contents(settings) == fresh) << "the next save did not give the new file";
        EXPECT_EQ(Listing(folder.Path()), withLink);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    std::cout << "[  KILL    ] " << stops.size() << " kills of a save in place with " << writes
              << " writes: " << cut << " left the file cut short and its copy, " << whole
              << " a whole file; every one loaded as before or after the save\n";
    EXPECT_GT(cut, 0) << "no kill struck the write in place";
}

TEST_F(SaveKill, AKillAtAnyMomentLeavesTheOldOrTheNewFileAndNoPartialTemporaryFile) {
    // The length of a save, from the moment its temporary file is open to its end.
    Clock::duration saveTime{};
    {
        const pid_t pid = Start(args, {});
        int status = 0;
        ASSERT_TRUE(WaitForTheSave(pid, folder.Path(), status)) << "no temporary file seen";
        const auto start = Clock::now();
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        saveTime = Clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        tools_test::WriteFile(settings, set.settings);
    }
    int killed = 0, endedFirst = 0, oldFiles = 0, newFiles = 0;
    for (int round = 0; round < kTimedRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t pid = Start(args, {});
        int status = 0;
        // A busy machine may let the save end before it is seen; then the round kills nothing.
        if (WaitForTheSave(pid, folder.Path(), status)) {
            std::this_thread::sleep_for(saveTime * round / kTimedRounds);
            kill(pid, SIGKILL);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        ++(WIFSIGNALED(status) ? killed : endedFirst);
        ++(CheckAfterKill() ? newFiles : oldFiles);
    }
    std::cout << "[  KILL    ] " << kTimedRounds << " kills spread over a save of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
              << " ms: " << killed << " killed (" << oldFiles << " old file, " << newFiles
              << " new file after them), " << endedFirst << " ended before the kill, "
              << wholeLeftovers << " whole temporary files left\n";
    EXPECT_GT(killed, 0) << "no round hit the save";
}

}  // namespace
