#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "shared/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

mode_t CurrentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Every test works in a fresh folder of its own under /tmp, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
    void TearDown() override { platform::SetWriteFailureAfter(-1); }

    // The 1251 name of an entry of the folder (the folder itself is plain ASCII).
    std::string Name(const char* name1251) const { return folder_ / name1251; }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::string ReadAllThrough(platform::FileHandle file) {
        std::string text(64, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(platform::ReadBytes(file, text.data(), text.size(), got));
        text.resize(got);
        return text;
    }

    testing_shared::ScratchFolder folder_{"orvanta-files-"};
};

TEST_F(FilesTest, OnlyARegularFileOpensForReading) {
    WriteText(Name("file.ini"), "x=1\n");
    fs::create_directory(Name("folder"));
    ASSERT_EQ(mkfifo(Name("pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string name;
        bool opens;
    };
    const Case cases[] = {
        {"a regular file opens", Name("file.ini"), true},
        {"a folder is refused", Name("folder"), false},
        {"a pipe is refused without blocking", Name("pipe"), false},
        {"a missing file is refused", Name("missing.ini"), false},
        {"a name under a file is refused", Name("file.ini/x"), false},
        {"the empty name is refused", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::CanOpenForReading(c.name.c_str()), c.opens);
        const platform::FileHandle file = platform::OpenForReading(c.name.c_str());
        EXPECT_EQ(file != platform::kInvalidFile, c.opens);
        if (file != platform::kInvalidFile) {
            EXPECT_EQ(ReadAllThrough(file), "x=1\n");
            platform::CloseFile(file);
        }
    }
    EXPECT_FALSE(platform::CanOpenForReading(nullptr));
}

TEST_F(FilesTest, CyrillicNameIsStoredAsUtf8) {
    const std::string name = Name("Настройки.ini"_cp);
    const platform::FileHandle file = platform::CreateForWriting(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "a", 1));
    platform::CloseFile(file);

    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"Настройки.ini"});
    EXPECT_TRUE(platform::CanOpenForReading(name.c_str()));
    EXPECT_TRUE(platform::StatName(name.c_str()).isRegular);
}

TEST_F(FilesTest, CreateForWritingTruncatesAndSizeAndReadFollow) {
    const std::string name = Name("settings.ini");
    WriteText(name, "old contents that are longer");

    platform::FileHandle file = platform::CreateForWriting(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    std::uint64_t size = 99;
    ASSERT_TRUE(platform::FileSize(file, size));
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(platform::WriteAll(file, "new", 3));
    EXPECT_TRUE(platform::SyncFile(file));
    // The handle is write-only: reading through it is a real failure.
    std::size_t got = 7;
    char byte;
    EXPECT_FALSE(platform::ReadBytes(file, &byte, 1, got));
    platform::CloseFile(file);

    file = platform::OpenForReading(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::FileSize(file, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(ReadAllThrough(file), "new");
    EXPECT_EQ(ReadAllThrough(file), "");  // at the end: success with nothing read
    EXPECT_FALSE(platform::WriteAll(file, "x", 1));
    platform::CloseFile(file);

    EXPECT_EQ(platform::CreateForWriting(Name("no-folder/x.ini").c_str()), platform::kInvalidFile);
    EXPECT_EQ(platform::CreateForWriting(folder_.Path().c_str()), platform::kInvalidFile);
    EXPECT_FALSE(platform::FileSize(platform::kInvalidFile, size));
}

TEST_F(FilesTest, CreateNewAppliesTheModeAndRefusesAnExistingName) {
    const std::string name = Name("new.tmp");
    const mode_t oldMask = umask(022);
    const platform::FileHandle file = platform::CreateNew(name.c_str(), 0640);
    umask(oldMask);
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "kept", 4));
    platform::CloseFile(file);
    EXPECT_EQ(platform::StatName(name.c_str()).mode, 0640u);

    EXPECT_EQ(platform::CreateNew(name.c_str(), 0600), platform::kInvalidFile);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(name), "kept");
}

TEST_F(FilesTest, SetModeAndSetOwnerChangeTheOpenFile) {
    const std::string name = Name("mode.ini");
    const platform::FileHandle file = platform::CreateForWriting(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_TRUE(platform::SetMode(file, 0604));
    EXPECT_TRUE(platform::SetOwner(file, getuid(), getgid()));
    platform::CloseFile(file);
    const platform::FileInfo info = platform::StatName(name.c_str());
    EXPECT_EQ(info.mode, 0604u);
    EXPECT_EQ(info.uid, getuid());
    EXPECT_EQ(info.gid, getgid());
    EXPECT_FALSE(platform::SetMode(platform::kInvalidFile, 0600));
    EXPECT_FALSE(platform::SetOwner(platform::kInvalidFile, getuid(), getgid()));
}

TEST_F(FilesTest, MoveReplaceHardLinkAndDelete) {
    const std::string a = Name("a.ini");
    const std::string b = Name("b.ini");
    const std::string bak = Name("b.ini.bak");
    WriteText(a, "A");
    WriteText(b, "B");

    ASSERT_TRUE(platform::HardLink(b.c_str(), bak.c_str()));
    EXPECT_EQ(fs::hard_link_count(b), 2u);
    EXPECT_TRUE(fs::equivalent(b, bak));
    EXPECT_FALSE(platform::HardLink(a.c_str(), bak.c_str()));  // the new name is taken
    EXPECT_FALSE(platform::HardLink(Name("missing").c_str(), Name("c").c_str()));

    ASSERT_TRUE(platform::MoveReplace(a.c_str(), b.c_str()));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ReadText(b), "A");
    EXPECT_EQ(ReadText(bak), "B");  // the old contents live on under the second name
    EXPECT_FALSE(platform::MoveReplace(a.c_str(), b.c_str()));

    EXPECT_TRUE(platform::DeleteFile(bak.c_str()));
    EXPECT_FALSE(fs::exists(bak));
    EXPECT_FALSE(platform::DeleteFile(bak.c_str()));
    EXPECT_FALSE(platform::DeleteFile(""));
}

TEST_F(FilesTest, SyncFolderOfFlushesTheHoldingFolder) {
    WriteText(Name("f.ini"), "x");
    EXPECT_TRUE(platform::SyncFolderOf(Name("f.ini").c_str()));
    EXPECT_TRUE(platform::SyncFolderOf(Name("not-yet-there.ini").c_str()));
    EXPECT_TRUE(platform::SyncFolderOf("bare-name.ini"));  // the current folder
    EXPECT_FALSE(platform::SyncFolderOf(Name("no-folder/f.ini").c_str()));
    EXPECT_FALSE(platform::SyncFolderOf(Name("f.ini/g.ini").c_str()));  // a file, no folder
}

TEST_F(FilesTest, StatNameDescribesTheNameItself) {
    WriteText(Name("file"), "x");
    ASSERT_EQ(chmod(Name("file").c_str(), 0751), 0);
    fs::create_directory(Name("folder"));
    fs::create_symlink("file", Name("link"));
    struct Case {
        const char* what;
        std::string name;
        bool exists, isRegular, isFolder, isSymlink;
    };
    const Case cases[] = {
        {"a regular file", Name("file"), true, true, false, false},
        {"a folder", Name("folder"), true, false, true, false},
        {"a link is not followed", Name("link"), true, false, false, true},
        {"a missing name", Name("missing"), false, false, false, false},
        {"the empty name", "", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::FileInfo info = platform::StatName(c.name.c_str());
        EXPECT_EQ(info.exists, c.exists);
        EXPECT_EQ(info.isRegular, c.isRegular);
        EXPECT_EQ(info.isFolder, c.isFolder);
        EXPECT_EQ(info.isSymlink, c.isSymlink);
    }
    const platform::FileInfo file = platform::StatName(Name("file").c_str());
    EXPECT_EQ(file.mode, 0751u);
    EXPECT_EQ(file.uid, getuid());
}

TEST_F(FilesTest, StatNameTellsAMissingNameFromAFailedLookUp) {
    WriteText(Name("file"), "x");
    std::string tooLong(300, 'n');
    struct Case {
        const char* what;
        std::string name;
        bool missing;
    };
    const Case cases[] = {
        {"no such name", Name("absent.ini"), true},
        {"no such folder", Name("absent/x.ini"), true},
        {"a file where a folder should be", Name("file/x.ini"), false},
        {"a name longer than the file system allows", Name(tooLong.c_str()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::FileInfo info = platform::StatName(c.name.c_str());
        EXPECT_FALSE(info.exists);
        EXPECT_EQ(info.missing, c.missing);
    }
    EXPECT_FALSE(platform::StatName(Name("file").c_str()).missing);
}

TEST_F(FilesTest, StatFileCountsLinksAndNamesTheInode) {
    WriteText(Name("file"), "x");
    ASSERT_EQ(link(Name("file").c_str(), Name("second").c_str()), 0);
    const platform::FileHandle file = platform::OpenForReading(Name("file").c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    const platform::FileInfo info = platform::StatFile(file);
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.isRegular);
    EXPECT_EQ(info.links, 2u);
    EXPECT_EQ(info.inode, platform::StatName(Name("second").c_str()).inode);
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_FALSE(platform::StatFile(file).exists);  // closed
    EXPECT_FALSE(platform::CloseFile(platform::kInvalidFile));
}

TEST_F(FilesTest, ANamelessFileAppearsOnlyWhenItIsNamed) {
    const std::string target = Name("settings.ini");
    bool unsupported = true;
    const platform::FileHandle file = platform::CreateNameless(target.c_str(), 0640, unsupported);
    if (file == platform::kInvalidFile && unsupported) {
        GTEST_SKIP() << "the file system of /tmp has no nameless files";
    }
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_FALSE(unsupported);
    ASSERT_TRUE(platform::WriteAll(file, "whole", 5));
    EXPECT_TRUE(fs::is_empty(folder_.Path()));

    WriteText(Name("taken"), "other");
    EXPECT_FALSE(platform::NameNamelessFile(file, Name("taken").c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(Name("taken")), "other");

    EXPECT_TRUE(platform::NameNamelessFile(file, Name("named").c_str()));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(ReadText(Name("named")), "whole");
    EXPECT_EQ(platform::StatName(Name("named").c_str()).mode & 0777, 0640u & ~CurrentUmask());

    // A folder that does not exist is a failure, not a missing feature.
    const platform::FileHandle none =
        platform::CreateNameless(Name("absent/settings.ini").c_str(), 0600, unsupported);
    EXPECT_EQ(none, platform::kInvalidFile);
    EXPECT_FALSE(unsupported);
}

TEST_F(FilesTest, OpenForOverwritingKeepsTheFileUntilItIsCut) {
    const std::string name = Name("settings.ini");
    WriteText(name, "previous bytes");
    ASSERT_EQ(link(name.c_str(), Name("second").c_str()), 0);
    const platform::FileHandle file = platform::OpenForOverwriting(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_EQ(ReadText(name), "previous bytes");  // opening truncates nothing
    ASSERT_TRUE(platform::TruncateFile(file, 0));
    ASSERT_TRUE(platform::WriteAll(file, "new", 3));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(ReadText(name), "new");
    EXPECT_EQ(ReadText(Name("second")), "new");  // the same file under both names

    fs::create_directory(Name("folder"));
    fs::create_symlink("settings.ini", Name("link"));
    for (const std::string& refused : {Name("folder"), Name("link"), Name("absent")}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(platform::OpenForOverwriting(refused.c_str()), platform::kInvalidFile);
    }
    EXPECT_FALSE(platform::TruncateFile(platform::kInvalidFile, 0));
}

TEST_F(FilesTest, ExtendedAttributesAreReadWrittenAndRemoved) {
    const std::string name = Name("file");
    WriteText(name, "x");
    const platform::FileHandle file = platform::OpenForOverwriting(name.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    std::vector<platform::ExtendedAttribute> attributes;
    ASSERT_TRUE(platform::ReadAttributes(file, attributes));
    if (!platform::WriteAttribute(file, {"user.first", "one"})) {
        platform::CloseFile(file);
        GTEST_SKIP() << "no user attributes on the file system of /tmp: " << strerror(errno);
    }
    // A value with a NUL byte and an empty value are kept exactly.
    const std::string binary("a\0b", 3);
    ASSERT_TRUE(platform::WriteAttribute(file, {"user.binary", binary}));
    ASSERT_TRUE(platform::WriteAttribute(file, {"user.empty", ""}));
    ASSERT_TRUE(platform::ReadAttributes(file, attributes));
    std::map<std::string, std::string> read;
    for (const auto& a : attributes) {
        read[a.name] = a.value;
    }
    const std::map<std::string, std::string> written = {
        {"user.binary", binary}, {"user.empty", ""}, {"user.first", "one"}};
    EXPECT_EQ(read, written);

    EXPECT_TRUE(platform::RemoveAttribute(file, "user.first"));
    EXPECT_TRUE(platform::RemoveAttribute(file, "user.first"));  // gone already
    std::vector<std::string> names;
    ASSERT_TRUE(platform::ListAttributeNames(file, names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.binary", "user.empty"}));
    EXPECT_TRUE(platform::CloseFile(file));

    EXPECT_FALSE(platform::ListAttributeNames(platform::kInvalidFile, names));
    EXPECT_FALSE(platform::WriteAttribute(platform::kInvalidFile, {"user.x", "y"}));
}

TEST_F(FilesTest, ResolveLinksFollowsARelativeChainToTheTarget) {
    // settings.ini -> sub/Звено -> ../Настоящий.ini, both targets relative to the link's folder.
    fs::create_directory(Name("sub"));
    WriteText(platform::Cp1251ToUtf8(Name("Настоящий.ini"_cp)), "real");
    fs::create_symlink("sub/Звено", Name("settings.ini"));
    fs::create_symlink("../Настоящий.ini", platform::Cp1251ToUtf8(Name("sub/Звено"_cp)));

    const std::string target = platform::ResolveLinks(Name("settings.ini").c_str());
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(target, Name("sub/../Настоящий.ini"_cp));
    const platform::FileInfo info = platform::StatName(target.c_str());
    EXPECT_TRUE(info.isRegular);

    // Writing to the resolved name changes the target and keeps the links.
    const platform::FileHandle file = platform::CreateForWriting(target.c_str());
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "saved", 5));
    platform::CloseFile(file);
    EXPECT_TRUE(platform::StatName(Name("settings.ini").c_str()).isSymlink);
    EXPECT_EQ(ReadText(Name("settings.ini")), "saved");
}

TEST_F(FilesTest, ResolveLinksEdgeCases) {
    WriteText(Name("plain.ini"), "x");
    fs::create_symlink("loop-b", Name("loop-a"));
    fs::create_symlink("loop-a", Name("loop-b"));
    fs::create_symlink(Name("absent.ini"), Name("dangling"));
    fs::create_symlink("日本.ini", Name("foreign"));
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"a name that is no link is returned as it is", Name("plain.ini"), Name("plain.ini")},
        {"a missing name is returned as it is", Name("new.ini"), Name("new.ini")},
        {"a dangling link gives the name a save creates", Name("dangling"), Name("absent.ini")},
        {"a loop of links fails", Name("loop-a"), ""},
        {"a target the code page cannot hold fails", Name("foreign"), ""},
        {"the empty name fails", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::ResolveLinks(c.name.c_str()), c.expected);
    }
}

// A link given by a bare name in the current folder resolves to an absolute name, so that the
// result does not depend on the current folder any more.
TEST_F(FilesTest, ResolveLinksOfABareNameIsAbsolute) {
    WriteText(Name("real.ini"), "x");
    fs::create_symlink("real.ini", Name("link.ini"));
    const fs::path previous = fs::current_path();
    fs::current_path(folder_.Path());
    const std::string target = platform::ResolveLinks("link.ini");
    fs::current_path(previous);
    EXPECT_EQ(target, Name("real.ini"));
}

// The write seam lets `limit` bytes through WriteAll in total, counted over several calls, and
// then fails as a full disk would; exactly the allowed bytes reach the file.
TEST_F(FilesTest, WriteSeamFailsPartWay) {
    struct Case {
        const char* what;
        std::int64_t limit;
        std::vector<std::string> chunks;
        std::vector<bool> results;
        std::string onDisk;
    };
    const std::vector<Case> cases = {
        {"the limit falls inside the only write", 5, {"0123456789"}, {false}, "01234"},
        {"the limit falls inside the second write",
         7,
         {"abcd", "efgh", "ij"},
         {true, false, false},
         "abcdefg"},
        {"a limit of zero lets nothing through", 0, {"abc"}, {false}, ""},
        {"writes within the limit succeed", 6, {"abc", "def"}, {true, true}, "abcdef"},
        {"a negative limit switches the seam off", -1, {"abc"}, {true}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = Name("seam.ini");
        const platform::FileHandle file = platform::CreateForWriting(name.c_str());
        ASSERT_NE(file, platform::kInvalidFile);
        platform::SetWriteFailureAfter(c.limit);
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            errno = 0;
            EXPECT_EQ(platform::WriteAll(file, c.chunks[i].data(), c.chunks[i].size()),
                      c.results[i]);
            if (!c.results[i]) {
                EXPECT_EQ(errno, ENOSPC);
            }
        }
        platform::SetWriteFailureAfter(-1);
        platform::CloseFile(file);
        EXPECT_EQ(ReadText(name), c.onDisk);
    }
}

// A file-size limit makes the kernel write only part of a buffer and fail the rest, which holds
// for root too. The child reports through its exit code: 0 when WriteAll failed with EFBIG.
TEST_F(FilesTest, WriteAllFailsAtARealFileSizeLimit) {
    const std::string name = Name("limited.ini");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(3);
        }
        const platform::FileHandle file = platform::CreateForWriting(name.c_str());
        if (file == platform::kInvalidFile) {
            _exit(4);
        }
        const std::string data(4096, 'x');
        const bool ok = platform::WriteAll(file, data.data(), data.size());
        const int error = errno;
        platform::CloseFile(file);
        _exit(ok ? 1 : error == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The first write was cut short at the limit; the loop went on and met the failure.
    EXPECT_EQ(fs::file_size(name), 1000u);
}

}  // namespace
