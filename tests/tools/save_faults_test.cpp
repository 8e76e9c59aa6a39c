// The save of orvanta-check through failing file-system calls. A preloaded library fails the calls
// as a full disk, a failing device, an exceeded quota or a signal would: every call occurrence of
// a save in turn, and named calls in a table of cases. After each run the settings file must be
// the old or the complete new one, with its mode, owner, ACL and attributes, no other file may be
// left in the folder, and the exit code must tell the truth about it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/ScratchFolder.h"
#include "tools/SaveFaults.h"
#include "tools/ToolsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace save_faults;
using tools_test::Contents;
using tools_test::Listing;

// The calls that learn or set metadata; these are also failed twice in a row, since a second
// failure strikes the path that the save takes after the first.
const std::set<std::string> kMetadataKinds = {"lstat",     "fstat",     "stat",        "fstatat",
                                              "statx",     "fchmod",    "fchown",      "flistxattr",
                                              "fgetxattr", "fsetxattr", "fremovexattr"};

struct SweepCase {
    const char* id;
    const char* name;
    FileSet (*files)();
    bool secondLink;               // the file has a second hard link: it is written in place
    bool noNamelessFiles = false;  // as on a file system without O_TMPFILE
    bool large = false;            // too slow for the sanitizers' build
};

void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << c.name;
}

FileSet TenThousandKeys() {
    return GeneratedSet(100, 100);
}

class SaveFaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SaveFaultSweep, EveryFailingCallLeavesTheOldOrTheWholeNewFile) {
    const SweepCase& c = GetParam();
    if (kSanitizedChecker && c.large) {
        GTEST_SKIP() << "this sweep takes many minutes under the sanitizers; its calls take the "
                        "paths that the sweeps of the examples take";
    }
    const testing_shared::ScratchFolder folder("orvanta_sweep_");
    ASSERT_FALSE(folder.Path().empty());
    const FileSet set = c.files();
    WriteInputs(folder, set);
    const SettingsFile settings(folder, "Parameters.ini", set.settings, c.secondLink);
    if (!settings.notes.empty()) {
        std::cout << "[  NOTE    ] checked less: " << settings.notes << "\n";
    }

    // The run without a fault gives the new bytes and the calls that a save makes.
    settings.Reset();
    const std::vector<std::string> listing = Listing(folder.Path());
    // Without nameless files the first opening of "." in the folder, the one for such a file,
    // fails as such a file system answers; the save then writes a named temporary file.
    const std::string always =
        c.noNamelessFiles ? "open:1:1:" + std::to_string(EOPNOTSUPP) + ":" + folder.Path() + "/."
                          : "";
    const FaultedRun clean = RunWithFaults(folder, settings.path, always);
    ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
    if (c.noNamelessFiles) {
        ASSERT_EQ(clean.firedPerFault, std::vector<long>{1}) << "no nameless file was asked for";
    }
    const std::string fresh = Contents(settings.path);
    ASSERT_TRUE(fresh != settings.old);
    ASSERT_EQ(MetadataOf(settings.path), settings.expected);
    ASSERT_EQ(Listing(folder.Path()), listing);
    if (c.secondLink) {
        EXPECT_TRUE(Contents(settings.linkPath) == fresh);
    }

    int runs = 0, succeeded = 0, refused = 0, failedWithNewFile = 0;
    for (const auto& [kind, count] : clean.counts) {
        const int maxTimes = kMetadataKinds.count(kind) ? 2 : 1;
        for (int times = 1; times <= maxTimes; ++times) {
            for (long nth = 1; nth <= count; ++nth) {
                for (const FaultError& error : kFaultErrors) {
                    const std::string fault = kind + ":" + std::to_string(nth) + ":" +
                                              std::to_string(times) + ":" +
                                              std::to_string(error.number);
                    SCOPED_TRACE(std::to_string(times) + " x " + kind + " #" + std::to_string(nth) +
                                 " fails with " + error.name);
                    settings.Reset();
                    const std::uint64_t inode = InodeOf(settings.path);
                    const FaultedRun run = RunWithFaults(
                        folder, settings.path, always.empty() ? fault : always + ";" + fault);
                    ++runs;
                    const std::string now = Contents(settings.path);
                    const bool isOld = now == settings.old;
                    const bool isNew = now == fresh;

                    ASSERT_FALSE(run.firedPerFault.empty());
                    EXPECT_GE(run.firedPerFault.back(), 1) << "the fault did not strike";
                    EXPECT_TRUE(isOld || isNew) << now.size() << " bytes of neither";
                    ASSERT_TRUE(run.result.exitCode == 0 || run.result.exitCode == 1)
                        << "ended abnormally: " << run.result.exitCode;
                    if (run.result.exitCode == 0) {
                        EXPECT_TRUE(isNew) << "success reported, but the old file is there";
                        EXPECT_EQ(run.result.err, "");
                        ++succeeded;
                    } else {
                        EXPECT_NE(run.result.err, "") << "failed without a message";
                        if (isNew) {
                            // Only the save's own failure may leave the new file: never one
                            // of loading.
                            EXPECT_EQ(run.result.err, SaveFailureLine(settings.path));
                            ++failedWithNewFile;
                        } else {
                            ++refused;
                        }
                    }
                    if (error.number == EINTR) {
                        EXPECT_EQ(run.result.exitCode, 0)
                            << "an interrupted call was not made again: " << run.result.err;
                    }
                    EXPECT_EQ(MetadataOf(settings.path), settings.expected);
                    EXPECT_EQ(Listing(folder.Path()), listing);
                    if (c.secondLink) {
                        // Written in place: the inode and with it the second name stay.
                        EXPECT_EQ(InodeOf(settings.path), inode);
                        EXPECT_EQ(InodeOf(settings.linkPath), inode);
                    }
                    if (::testing::Test::HasFailure()) {
                        return;  // the first failing run tells all
                    }
                }
            }
        }
    }
    std::cout << "[  SWEEP   ] " << c.name << ": " << runs << " runs over " << clean.counts.size()
              << " kinds of call: " << succeeded << " saved, " << refused
              << " refused with the old file, " << failedWithNewFile
              << " reported failure with the new file in place\n";
    EXPECT_GT(runs, 0);
}

std::string CaseId(const ::testing::TestParamInfo<SweepCase>& info) {
    return info.param.id;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SaveFaultSweep,
    ::testing::Values(
        SweepCase{"Examples", "examples", ExamplesSet, false},
        SweepCase{"ExamplesWithASecondLink", "examples with a second hard link", ExamplesSet, true},
        SweepCase{"ExamplesWithoutNamelessFiles",
                  "examples on a file system without nameless files", ExamplesSet, false, true,
                  true},
        SweepCase{"TenThousandKeys", "10,000 keys", TenThousandKeys, false, false, true}),
    CaseId);

// A small service whose settings file the writer gives other bytes: CR LF, no blanks around "=",
// an empty line after the section.
const char* const kTypes = "[Main]\r\nPort = int\r\nHost = ansistring\r\n";
const char* const kOldSettings = "[Main]\nPort = 8080\nHost = example\n";
const char* const kNewSettings = "[Main]\r\nPort=8080\r\nHost=example\r\n\r\n";

enum class Bytes { kOld, kNew, kNeither };

struct FaultCase {
    const char* name;
    std::string faults;  // "{folder}" stands for the folder's path
    int fires;           // calls that the faults must fail
    int exitCode;
    Bytes bytes;
    bool written_in_place;  // the file keeps its inode
    bool backupLeft;        // the safety copy stays beside the file, with the old bytes
    bool secondLink = false;
    bool needsAttributes = false;  // skipped where the file system has no extended attributes
};

std::string Fault(const char* kind, int nth, int times, int error, const std::string& path = {}) {
    return std::string(kind) + ":" + std::to_string(nth) + ":" + std::to_string(times) + ":" +
           std::to_string(error) + (path.empty() ? "" : ":" + path);
}

TEST(SaveFaults, NamedFailuresEndAsDesigned) {
    const std::string folderMark = "{folder}";
    // The first two look-ups of the name are the load's: the loading step follows its links to
    // find a safety copy that an interrupted save left, and the session notes where the name
    // leads. The third is the session's at the save, which checks that the name still leads
    // there; the safe save's own look-ups come after it.
    const std::vector<FaultCase> cases = {
        {"the look-up of the file's state fails: the save is refused and nothing changes",
         Fault("lstat", 5, 1, EIO, "/Parameters.ini"), 1, 1, Bytes::kOld, false, false},
        {"the look-up that follows links fails: refused too",
         Fault("lstat", 4, 1, EIO, "/Parameters.ini"), 1, 1, Bytes::kOld, false, false},
        {"that look-up and the flush of the folder fail together: the old file stays",
         Fault("lstat", 5, 1, EIO, "/Parameters.ini") + ";" + Fault("fsync", 1, 1, EIO, folderMark),
         1, 1, Bytes::kOld, false, false},
        {"the flush of the folder fails after the rename: the new file stays, failure reported",
         Fault("fsync", 1, 1, EIO, folderMark), 1, 1, Bytes::kNew, false, false},
        {"the rename fails: the temporary file and the safety copy go", Fault("rename", 1, 1, EIO),
         1, 1, Bytes::kOld, false, false},
        {"naming the finished nameless file fails: nothing is left",
         Fault("link", 1, 1, ENOSPC, ".tmp"), 1, 1, Bytes::kOld, false, false},
        {"closing the finished file reports a late write error: refused, nothing is left",
         Fault("close", 1, 1, EIO, "(deleted)"), 1, 1, Bytes::kOld, false, false},
        {"the file system has no nameless files: a named temporary file serves",
         Fault("open", 1, 1, EOPNOTSUPP, folderMark + "/."), 1, 0, Bytes::kNew, false, false},
        {"removing the safety copy fails once: the second attempt removes it",
         Fault("unlink", 2, 1, EIO, "/Parameters.ini.bak"), 1, 0, Bytes::kNew, false, false},
        {"removing the safety copy fails twice: the failure is reported, the copy stays",
         Fault("unlink", 2, 2, EIO, "/Parameters.ini.bak"), 2, 1, Bytes::kNew, false, true},
        {"the safety copy can be neither linked nor copied: the save goes on without one",
         Fault("link", 1, 1, EPERM, "/Parameters.ini.bak") + ";" +
             Fault("open", 1, 1, EDQUOT, "/Parameters.ini.bak"),
         2, 0, Bytes::kNew, false, false},
        {"the owner cannot be given to the new file: the file is written in place",
         Fault("fchown", 1, 1, EPERM), 1, 0, Bytes::kNew, true, false},
        {"the attributes cannot be read: the file is written in place",
         Fault("flistxattr", 1, 1, EIO), 1, 0, Bytes::kNew, true, false},
        {"an attribute cannot be given to the new file: the file is written in place",
         Fault("fsetxattr", 1, 1, EOPNOTSUPP), 1, 0, Bytes::kNew, true, false, false, true},
        {"a second hard link: the file is written in place and both names get the new bytes", "", 0,
         0, Bytes::kNew, true, false, true},
        {"written in place, a write fails: the old bytes come back from the safety copy",
         Fault("fchown", 1, 1, EPERM) + ";" + Fault("write", 1, 1, ENOSPC, "/Parameters.ini"), 2, 1,
         Bytes::kOld, true, false},
        {"written in place, the flush fails: the old bytes come back",
         Fault("fsync", 1, 1, EIO, "/Parameters.ini"), 1, 1, Bytes::kOld, true, false, true},
        {"written in place, the write and the restoring write fail: the copy keeps the old bytes",
         Fault("fchown", 1, 1, EPERM) + ";" + Fault("write", 1, 2, ENOSPC, "/Parameters.ini"), 3, 1,
         Bytes::kNeither, true, true},
        {"the safety copy for a write in place cannot be made: refused, nothing changes",
         Fault("fchown", 1, 1, EPERM) + ";" + Fault("open", 1, 1, ENOSPC, "/Parameters.ini.bak"), 2,
         1, Bytes::kOld, true, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_shared::ScratchFolder folder("orvanta_faults_");
        ASSERT_FALSE(folder.Path().empty());
        tools_test::WriteFile(folder / "Values.ini", kTypes);
        tools_test::WriteFile(folder / "StartUp.ini", "[include]\r\n*\r\n");
        const SettingsFile settings(folder, "Parameters.ini", kOldSettings, c.secondLink);
        if (c.needsAttributes && settings.expected.attributes.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << settings.notes << "\n";
            continue;
        }
        settings.Reset();
        const std::vector<std::string> listing = Listing(folder.Path());
        const std::uint64_t inode = InodeOf(settings.path);
        std::string faults = c.faults;
        for (std::size_t at; (at = faults.find(folderMark)) != std::string::npos;) {
            faults.replace(at, folderMark.size(), folder.Path());
        }

        const FaultedRun run = RunWithFaults(folder, settings.path, faults);
        EXPECT_EQ(run.fired, c.fires);
        EXPECT_EQ(run.result.exitCode, c.exitCode);
        EXPECT_EQ(run.result.err, c.exitCode == 0 ? "" : SaveFailureLine(settings.path));
        const std::string now = Contents(settings.path);
        switch (c.bytes) {
            case Bytes::kOld:
                EXPECT_EQ(now, kOldSettings);
                break;
            case Bytes::kNew:
                EXPECT_EQ(now, kNewSettings);
                break;
            case Bytes::kNeither:
                break;
        }
        EXPECT_EQ(MetadataOf(settings.path), settings.expected);
        if (c.written_in_place) {
            EXPECT_EQ(InodeOf(settings.path), inode);
        } else if (c.bytes == Bytes::kNew) {
            EXPECT_NE(InodeOf(settings.path), inode) << "replaced by a rename";
        }
        if (c.secondLink) {
            EXPECT_EQ(Contents(settings.linkPath), now);
        }
        std::vector<std::string> expected = listing;
        if (c.backupLeft) {
            const std::string backup = settings.path + ".bak";
            EXPECT_EQ(Contents(backup), kOldSettings);
            expected.push_back("Parameters.ini.bak");
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Listing(folder.Path()), expected);
    }
}

}  // namespace
