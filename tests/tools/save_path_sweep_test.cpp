// Every way the checker's save can take, each swept through failing file-system calls: every call
// occurrence of a save fails in turn, and each run ends in one class. A run may keep the old
// file with a message, give the new file, or report a failure with the new file already in
// place; every other class is a loss and must never occur. The table of classes per way is
// printed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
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

// A member of the owner's group, not the owner: it may write the file but not give a new one
// the owner, so its save writes in place.
constexpr uid_t kGroupMember = 1235;

enum class Owner {
    kSaver,          // the saving user's own file
    kOtherByRoot,    // another user's file, saved by root, who gives the new file that owner
    kOtherByMember,  // another user's file, saved by a member of its group
};

struct SavePath {
    const char* name;
    Owner owner = Owner::kSaver;
    bool secondLink = false;       // a second hard link keeps the file's inode: written in place
    bool behindLink = false;       // the name given is a symbolic link to the file
    bool noNamelessFiles = false;  // as on a file system without O_TMPFILE
    bool noBackupLink = false;     // the safety copy cannot be a hard link: it is copied
    bool attributes = false;       // an access ACL and a user attribute
    bool inPlace = false;          // the way keeps the file's inode
};

// The classes of a run. The losses come after kFirstLoss.
enum Class {
    kSaved,             // success, the new bytes
    kRefused,           // failure reported, the old bytes
    kFailedWithNew,     // failure reported after the new bytes had replaced the old ones
    kNotStruck,         // the call failed did not come: the run says nothing
    kMissing,           // no file under the name
    kEmptyOrPartial,    // empty, or the start of the old or of the new bytes
    kNeither,           // other bytes
    kSuccessNotNew,     // success reported, but the file is not the new one
    kLeftAfterSuccess,  // success reported, but a temporary file or the safety copy is left
    kNoMessage,         // failure without a message
    kAbnormalEnd,       // the checker did not end with 0 or 1
    kMetadataLost,      // mode, owner, attributes, the second link or the symbolic link changed
    kClasses
};
constexpr int kFirstLoss = kMissing;
const std::array<const char*, kClasses> kClassNames = {
    "saved",         "refused, old kept", "failed, new kept", "not struck",
    "missing",       "empty/partial",     "neither",          "success not new",
    "left after ok", "no message",        "abnormal end",     "metadata lost"};

// The metadata kinds are also failed twice in a row: a second failure strikes the path that the
// save takes after the first.
const std::set<std::string> kTwiceKinds = {"lstat",     "fstat",     "stat",        "fstatat",
                                           "statx",     "fchmod",    "fchown",      "flistxattr",
                                           "fgetxattr", "fsetxattr", "fremovexattr"};

// Whether part is the start of whole, shorter than it.
bool IsCutFrom(const std::string& part, const std::string& whole) {
    return part.size() < whole.size() && whole.compare(0, part.size(), part) == 0;
}

// One way's folder: the settings file put back with its metadata before each run.
class WayFolder {
  public:
    WayFolder(const SavePath& way, const FileSet& set) : way(way), set(set) {
        WriteInputs(folder, set);
        if (way.owner == Owner::kOtherByMember) {
            // The member makes the safety copy beside the file.
            fs::permissions(folder.Path(), fs::perms::all);
        }
        run.user = way.owner == Owner::kOtherByMember ? static_cast<int>(kGroupMember) : -1;
        run.group = way.owner == Owner::kOtherByMember ? static_cast<int>(kOtherGroup) : -1;
    }

    // False where this file system cannot keep what the way needs.
    bool Supported(std::string& why) const {
        if (!way.attributes) {
            return true;
        }
        const std::string probe = folder / "probe";
        tools_test::WriteFile(probe, "");
        const std::string acl = AclValue(kNobody);
        const bool ok =
            setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0 &&
            setxattr(probe.c_str(), "user.orvanta", "kept", 4, 0) == 0;
        why = ok ? "" : "no ACL or user attributes here: " + std::string(strerror(errno));
        fs::remove(probe);
        return ok;
    }

    void Reset() const {
        for (const std::string& name : {file, second, shown}) {
            fs::remove(name);
        }
        tools_test::WriteFile(file, set.settings);
        if (way.owner != Owner::kSaver) {
            ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherGroup), 0);
        }
        if (way.attributes) {
            const std::string acl = AclValue(kNobody);
            ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                      0);
            ASSERT_EQ(setxattr(file.c_str(), "user.orvanta", "kept", 4, 0), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), way.owner == Owner::kOtherByMember ? 0660 : 0640), 0);
        if (way.secondLink) {
            ASSERT_EQ(link(file.c_str(), second.c_str()), 0);
        }
        if (way.behindLink) {
            ASSERT_EQ(symlink("Parameters.ini", shown.c_str()), 0);
        }
    }

    // The faults that make the way, in front of the one swept.
    std::string Always() const {
        std::string always;
        if (way.noNamelessFiles) {
            always += "open:1:1:" + std::to_string(EOPNOTSUPP) + ":" + folder.Path() + "/.;";
        }
        if (way.noBackupLink) {
            always += "link:1:1:" + std::to_string(EPERM) + ":/Parameters.ini.bak;";
        }
        return always;
    }
    int AlwaysCount() const { return (way.noNamelessFiles ? 1 : 0) + (way.noBackupLink ? 1 : 0); }

    FaultedRun Save(const std::string& fault) const {
        return RunWithFaults(folder, way.behindLink ? shown : file, Always() + fault, run);
    }

    // Whether the names beside the file are as before the run.
    bool NamesKept(const Metadata& expected, std::uint64_t inode) const {
        struct stat st {};
        if (way.behindLink && (lstat(shown.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) {
            return false;
        }
        if (MetadataOf(file) != expected) {
            return false;
        }
        if (way.secondLink &&
            (InodeOf(second) != InodeOf(file) || Contents(second) != Contents(file))) {
            return false;
        }
        return !way.inPlace || InodeOf(file) == inode;
    }

    const SavePath& way;
    const FileSet& set;
    const testing_shared::ScratchFolder folder{"orvanta_paths_"};
    const std::string file = folder / "Parameters.ini";
    const std::string second = folder / "Parameters.ini.link";
    const std::string shown = folder / "Shown.ini";
    tools_test::RunOptions run;
};

using Row = std::array<long, kClasses>;

// The class of one run, from what is on disk and what the checker said.
Class Classify(const WayFolder& way, const FaultedRun& saved, const std::string& fresh,
               const std::vector<std::string>& listing, const Metadata& expected,
               std::uint64_t inode) {
    if (saved.firedPerFault.size() != static_cast<std::size_t>(way.AlwaysCount()) + 1 ||
        saved.firedPerFault.back() == 0) {
        return kNotStruck;
    }
    struct stat st {};
    if (lstat(way.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return kMissing;
    }
    const std::string now = Contents(way.file);
    const std::string& old = way.set.settings;
    const bool isOld = now == old;
    const bool isNew = now == fresh;
    if (!isOld && !isNew) {
        return now.empty() || IsCutFrom(now, old) || IsCutFrom(now, fresh) ? kEmptyOrPartial
                                                                           : kNeither;
    }
    const int code = saved.result.exitCode;
    if (code != 0 && code != 1) {
        return kAbnormalEnd;
    }
    if (!way.NamesKept(expected, inode)) {
        return kMetadataLost;
    }
    if (code == 0) {
        if (!isNew) {
            return kSuccessNotNew;
        }
        return Listing(way.folder.Path()) == listing ? kSaved : kLeftAfterSuccess;
    }
    if (saved.result.err.empty()) {
        return kNoMessage;
    }
    return isNew ? kFailedWithNew : kRefused;
}

TEST(SavePathSweep, NoFailingCallOfAnyWayLosesTheFile) {
    const bool root = geteuid() == 0;
    const std::vector<SavePath> ways = {
        {.name = "rename"},
        {.name = ".bak by copy", .noBackupLink = true},
        {.name = "named temporary", .noNamelessFiles = true},
        {.name = "in place, second link", .secondLink = true, .inPlace = true},
        {.name = "other user's, by root", .owner = Owner::kOtherByRoot},
        {.name = "other user's, in place", .owner = Owner::kOtherByMember, .inPlace = true},
        {.name = "ACL and xattr", .attributes = true},
        {.name = "behind a symlink", .behindLink = true},
    };
    const FileSet set = ExamplesSet();
    std::vector<std::pair<std::string, Row>> table;
    for (const SavePath& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.owner != Owner::kSaver && !root) {
            std::cout << "[  SKIPPED ] " << way.name << ": only root may give a file away\n";
            continue;
        }
        const WayFolder folder(way, set);
        ASSERT_FALSE(folder.folder.Path().empty());
        std::string why;
        if (!folder.Supported(why)) {
            std::cout << "[  SKIPPED ] " << way.name << ": " << why << "\n";
            continue;
        }

        // The run without a fault: the new bytes, the way the save took and the calls it made.
        folder.Reset();
        const Metadata expected = MetadataOf(folder.file);
        const std::vector<std::string> listing = Listing(folder.folder.Path());
        std::uint64_t inode = InodeOf(folder.file);
        const FaultedRun clean = folder.Save("");
        ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
        ASSERT_EQ(clean.fired, folder.AlwaysCount()) << "the way was not taken";
        const std::string fresh = Contents(folder.file);
        ASSERT_TRUE(fresh != set.settings);
        ASSERT_TRUE(folder.NamesKept(expected, inode));
        ASSERT_EQ(InodeOf(folder.file) == inode, way.inPlace) << "another way was taken";
        ASSERT_EQ(Listing(folder.folder.Path()), listing);

        Row row{};
        for (const auto& [kind, count] : clean.counts) {
            for (int times = 1; times <= (kTwiceKinds.count(kind) ? 2 : 1); ++times) {
                for (long nth = 1; nth <= count; ++nth) {
                    for (const FaultError& error : kFaultErrors) {
                        folder.Reset();
                        inode = InodeOf(folder.file);
                        const FaultedRun run =
                            folder.Save(kind + ":" + std::to_string(nth) + ":" +
                                        std::to_string(times) + ":" + std::to_string(error.number));
                        const Class c = Classify(folder, run, fresh, listing, expected, inode);
                        ++row[c];
                        EXPECT_LT(c, kFirstLoss)
                            << kClassNames[c] << ": " << times << " x " << kind << " #" << nth
                            << " failed with " << error.name << "; exit " << run.result.exitCode
                            << ", " << run.result.err;
                    }
                }
            }
        }
        EXPECT_GT(row[kSaved], 0);
        EXPECT_GT(row[kRefused], 0);
        EXPECT_LT(row[kNotStruck], row[kSaved] + row[kRefused] + row[kFailedWithNew])
            << "most faults did not strike";
        table.emplace_back(way.name, row);
    }

    // The table: runs by class and way, the losses on the right.
    std::string out = "[  TABLE   ] runs of the save by outcome, one failing call each\n";
    char cell[64];
    std::snprintf(cell, sizeof cell, "%-24s %6s", "way", "runs");
    out += cell;
    for (const char* name : kClassNames) {
        std::snprintf(cell, sizeof cell, " | %s", name);
        out += cell;
    }
    out += "\n";
    for (const auto& [name, row] : table) {
        long runs = 0;
        for (const long n : row) {
            runs += n;
        }
        std::snprintf(cell, sizeof cell, "%-24s %6ld", name.c_str(), runs);
        out += cell;
        for (int c = 0; c < kClasses; ++c) {
            std::snprintf(cell, sizeof cell, " | %*ld", static_cast<int>(strlen(kClassNames[c])),
                          row[c]);
            out += cell;
        }
        out += "\n";
    }
    std::cout << out;
}

}  // namespace
