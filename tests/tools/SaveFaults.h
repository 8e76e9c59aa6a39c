#pragma once
// Helpers of the tests that save through failing file-system calls: the metadata of a file (mode,
// owner, extended attributes with the ACL among them), a settings file given the same metadata
// before every run, sets of files made by the test, and runs of the checker with the library
// that fails the calls preloaded.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shared/ScratchFolder.h"
#include "tools/ToolsTestSupport.h"

namespace save_faults {

namespace fs = std::filesystem;

inline const std::string kProgram = ORVANTA_CHECK_PROGRAM;
inline const std::string kShim = ORVANTA_FAULT_SHIM;

// The owner a settings file gets where the test may give it away (as root), so that a save that
// makes the saver the owner shows.
constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 1234;
constexpr uid_t kNobody = 65534;

struct Metadata {
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    std::map<std::string, std::string> attributes;  // the access ACL is one of them
    bool operator==(const Metadata&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Metadata& m) {
    out << "mode " << std::oct << m.mode << std::dec << ", owner " << m.uid << ":" << m.gid
        << ", attributes";
    for (const auto& [name, value] : m.attributes) {
        out << " " << name << "(" << value.size() << " bytes)";
    }
    return out;
}

inline Metadata MetadataOf(const std::string& path) {
    Metadata m;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no file " << path;
        return m;
    }
    m.mode = st.st_mode & 07777;
    m.uid = st.st_uid;
    m.gid = st.st_gid;
    std::string names(llistxattr(path.c_str(), nullptr, 0) > 0
                          ? static_cast<std::size_t>(llistxattr(path.c_str(), nullptr, 0))
                          : 0,
                      '\0');
    if (!names.empty()) {
        names.resize(
            static_cast<std::size_t>(llistxattr(path.c_str(), names.data(), names.size())));
    }
    for (std::size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        std::string value(4096, '\0');
        const ssize_t n = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        m.attributes[name] = value;
    }
    return m;
}

inline std::uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An access ACL in the kernel's form (the value of "system.posix_acl_access"): the owner may read
// and write, the user named may read, the group and the mask allow reading, others nothing -
// the ACL of a 0640 file that one more user may read.
inline std::string AclValue(uid_t reader) {
    std::string value;
    const auto put = [&value](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((number >> (8 * i)) & 0xFF);
        }
    };
    put(2, 4);  // version
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFFu},   // owner
                   {0x02, 4, reader},        // the named user
                   {0x04, 4, 0xFFFFFFFFu},   // group
                   {0x10, 4, 0xFFFFFFFFu},   // mask
                   {0x20, 0, 0xFFFFFFFFu}};  // others
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return value;
}

// A settings file that the test puts back, with all its metadata, before every run: mode 0640,
// another owner (as root), an ACL entry and a user attribute (where the file system has them), and
// optionally a second hard link.
class SettingsFile {
  public:
    SettingsFile(const testing_shared::ScratchFolder& folder, std::string name, std::string bytes,
                 bool secondLink = false)
        : path(folder / name),
          linkPath(folder / (name + ".link")),
          old(std::move(bytes)),
          withLink(secondLink) {
        const bool root = geteuid() == 0;
        expected.uid = root ? kOtherUser : geteuid();
        expected.gid = root ? kOtherGroup : getegid();
        expected.mode = 0640;
        // Which attributes this file system keeps is learnt on a probe file.
        const std::string probe = folder / "probe";
        tools_test::WriteFile(probe, "");
        const std::string acl = AclValue(kNobody);
        if (setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0) {
            expected.attributes["system.posix_acl_access"] = acl;
        } else {
            notes += "no ACL on this file system (" + std::string(strerror(errno)) + "); ";
        }
        if (setxattr(probe.c_str(), "user.orvanta", "kept", 4, 0) == 0) {
            expected.attributes["user.orvanta"] = "kept";
        } else {
            notes +=
                "no user attributes on this file system (" + std::string(strerror(errno)) + "); ";
        }
        fs::remove(probe);
    }

    // Puts the previous bytes and metadata back under a fresh inode.
    void Reset() const {
        fs::remove(path);
        fs::remove(linkPath);
        tools_test::WriteFile(path, old);
        ASSERT_EQ(chown(path.c_str(), expected.uid, expected.gid), 0);
        for (const auto& [name, value] : expected.attributes) {
            ASSERT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), expected.mode), 0);
        if (withLink) {
            ASSERT_EQ(link(path.c_str(), linkPath.c_str()), 0);
        }
        ASSERT_EQ(MetadataOf(path), expected);
    }

    const std::string path;
    const std::string linkPath;
    const std::string old;
    const bool withLink;
    Metadata expected;
    std::string notes;  // what this file system cannot keep, so that the test checks less
};

// A set of input files: the type description, the settings file in a form that the writer does
// not give (LF line ends, blanks around "=", a comment before the first section, so that the old
// and the new bytes differ everywhere), and the start-up file.
struct FileSet {
    std::string types;
    std::string settings;
    std::string startUp = "[include]\r\n*\r\n";
};

// `sections` sections of `keysPerSection` keys of three kinds.
inline FileSet GeneratedSet(int sections, int keysPerSection) {
    FileSet set;
    std::string types;
    std::string settings = "; written by hand\n";
    for (int s = 0; s < sections; ++s) {
        const std::string header = "[Section" + std::to_string(s) + "]";
        types += header + "\r\n";
        settings += header + "\n";
        for (int k = 0; k < keysPerSection; ++k) {
            const std::string key = "Key" + std::to_string(k);
            switch (k % 3) {
                case 0:
                    types += key + " = int; 0 <= value <= 100000000\r\n";
                    settings += key + " = " + std::to_string((s * 7919 + k * 104729) % 100000000);
                    break;
                case 1:
                    types += key + " = ansistring\r\n";
                    settings += key + " = text of key " + std::to_string(k) + " in " + header;
                    break;
                default:
                    types += key + " = bool\r\n";
                    settings += key + " = " + std::to_string((s + k) % 2);
                    break;
            }
            settings += "\n";
        }
    }
    set.types = std::move(types);
    set.settings = std::move(settings);
    return set;
}

// The shipped examples, with the settings file in the other form.
inline FileSet ExamplesSet() {
    const fs::path examples = fs::path(ORVANTA_SOURCE_DIR) / "examples";
    FileSet set;
    set.types = tools_test::Contents(examples / "Values.ini");
    set.startUp = tools_test::Contents(examples / "StartUp.ini");
    set.settings = "; written by hand\n";
    for (const char c : tools_test::Contents(examples / "Parameters.ini")) {
        if (c != '\r') {
            set.settings += c;
        }
    }
    return set;
}

inline void WriteInputs(const testing_shared::ScratchFolder& folder, const FileSet& set) {
    tools_test::WriteFile(folder / "Values.ini", set.types);
    tools_test::WriteFile(folder / "StartUp.ini", set.startUp);
}

inline std::vector<std::string> SaveArguments(const testing_shared::ScratchFolder& folder,
                                              const std::string& settingsPath) {
    return {"-vi:" + folder / "Values.ini", "-pi:" + settingsPath, "-si:" + folder / "StartUp.ini",
            "--save"};
}

// True when the checker is built with the sanitizers, which make it many times slower; the tests
// that start it hundreds of times or on large files take smaller samples then.
#ifdef ORVANTA_SANITIZED
inline constexpr bool kSanitizedChecker = true;
#else
inline constexpr bool kSanitizedChecker = false;
#endif

// The error number of each failure that the faults are made of.
struct FaultError {
    const char* name;
    int number;
};
// A full disk, a failing device, a signal and an exceeded quota. With the sanitizers, the two
// that the save tells apart from all others: EIO stands for every error that ends the save.
inline const std::vector<FaultError> kFaultErrors =
    kSanitizedChecker ? std::vector<FaultError>{{"EIO", EIO}, {"EINTR", EINTR}}
                      : std::vector<FaultError>{
                            {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EINTR", EINTR}, {"EDQUOT", EDQUOT}};

// What a run with the library preloaded gave: the checker's result, and the library's count of
// calls of each kind and of the calls it failed.
struct FaultedRun {
    tools_test::RunResult result;
    std::map<std::string, long> counts;
    long fired = 0;
    std::vector<long> firedPerFault;  // in the order the faults were given
};

// Runs the checker's save with `faults` ("kind:nth:times:errno[:path];...", see fault_shim.c),
// with the user, group and environment of base. The flushes that are not failed do not wait for
// the disk: the runs test what the save does with the answers of the calls, not the disk.
inline FaultedRun RunWithFaults(const testing_shared::ScratchFolder& folder,
                                const std::string& settingsPath, const std::string& faults,
                                const tools_test::RunOptions& base = {}) {
    const std::string countsFile = folder.Path() + ".counts";
    tools_test::RunOptions options = base;
    // A sanitizer's runtime wants to come first among the libraries; the preloaded library
    // takes no part in what it checks.
    const char* asan = getenv("ASAN_OPTIONS");
    options.environment = {
        {"LD_PRELOAD", kShim},
        {"ORVANTA_FAULTS", faults},
        {"ORVANTA_FAULT_COUNTS", countsFile},
        {"ORVANTA_FAULT_NO_SYNC", "1"},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
    options.environment.insert(options.environment.end(), base.environment.begin(),
                               base.environment.end());
    FaultedRun run;
    run.result = tools_test::RunProgram(kProgram, SaveArguments(folder, settingsPath), options);
    std::istringstream lines(tools_test::Contents(countsFile));
    std::string kind;
    long count = 0;
    while (lines >> kind >> count) {
        if (kind == "fired") {
            run.fired = count;
        } else if (kind.rfind("fault", 0) == 0) {
            run.firedPerFault.push_back(count);
        } else {
            run.counts[kind] = count;
        }
    }
    fs::remove(countsFile);
    return run;
}

// The line the checker prints for a failed save of path.
inline std::string SaveFailureLine(const std::string& path) {
    return "[Ошибка]: Не удаётся созранить параметры в файл '" + path + "'\n";
}

}  // namespace save_faults
