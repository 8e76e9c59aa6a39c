/*
 * Runs the platform file calls against the real file system and checks both what they leave on
 * disk and the exact errno they report. The fixture gives each test its own folder and one folder
 * handle, opened on first use and closed in TearDown, for the calls that take a leaf name relative
 * to a folder. Names given to the platform calls are code page 1251, while std::filesystem and the
 * streams see the raw UTF-8 bytes, so the two views check each other. The write limit, the umask
 * and the current folder belong to the whole process and have to be put back.
 */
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
#include "shared/FileSizeLimit.h"
#include "shared/OtherUser.h"
#include "shared/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The mask can only be read by setting it, so it is replaced for a moment and put straight back. A
// file created by another thread in between would get 022.
mode_t CurrentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Every test works in a fresh folder of its own under /tmp, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test builds names from an empty
    // folder path. TearDown still runs.
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
    void TearDown() override {
        // -1 switches the write limit off. A test that leaves early through an ASSERT would
        // otherwise pass its limit on to the tests after it.
        platform::SetWriteFailureAfter(-1);
        // The handle exists only if the test asked for Folder(). It is closed here, before the
        // members are destroyed.
        if (held_ != platform::kInvalidFile) {
            EXPECT_TRUE(platform::CloseFile(held_));
        }
    }

    // The 1251 name of an entry of the folder (the folder itself is plain ASCII).
    std::string Name(const char* name1251) const { return folder_ / name1251; }

    // Cuts or creates the file. The stream is a temporary, so the bytes are flushed and the file
    // closed at the end of the statement. The path is used as raw bytes: a Cyrillic 1251 name has
    // to go through Cp1251ToUtf8 first.
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened gives "" just as an empty one does, so comparing with "" does
    // not prove that the file exists.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The scratch folder, held open for the calls that work relative to a folder.
    platform::FileHandle Folder() {
        // OpenFolderOf opens the folder part of a name, so the leaf "x" need not exist. Later
        // calls return the same handle, which the fixture owns: tests must not close it.
        if (held_ == platform::kInvalidFile) {
            held_ = platform::OpenFolderOf(Name("x").c_str()).Value();
        }
        return held_;
    }
    // What the name itself is, looked up as the save does: its folder opened, then the last
    // component in it. The failure of whichever step failed.
    static platform::Result<platform::FileInfo> LookUp(const std::string& path1251) {
        // The lookup has two steps, so an error can come from either: for "absent/x.ini" it is the
        // folder that fails to open, for "absent.ini" the leaf that is not found.
        const platform::FileResult folder = platform::OpenFolderOf(path1251.c_str());
        if (!folder) {
            return platform::Result<platform::FileInfo>::Failure(folder.Error());
        }
        platform::Result<platform::FileInfo> info =
            platform::StatNameIn(*folder, platform::LeafOf(path1251).c_str());
        // The folder handle is needed only for the lookup and is closed whether or not the name
        // was found.
        EXPECT_TRUE(platform::CloseFile(*folder));
        return info;
    }
    static platform::FileInfo Info(const std::string& path1251) { return LookUp(path1251).Value(); }
    // Makes a single read of at most 64 bytes from the current position, which is enough for the
    // short texts used here; a longer file would come back cut. The position moves on, so a second
    // call at the end of the file returns "".
    static std::string ReadAllThrough(platform::FileHandle file) {
        std::string text(64, '\0');
        const platform::Result<std::size_t> got =
            platform::ReadBytes(file, text.data(), text.size());
        EXPECT_TRUE(got);
        text.resize(*got);
        return text;
    }

    testing_shared::ScratchFolder folder_{"orvanta-files-"};
    platform::FileHandle held_ = platform::kInvalidFile;
};

// Each kind of name is tried through both the yes-or-no check and the real open, which have to
// agree.
TEST_F(FilesTest, OnlyARegularFileOpensForReading) {
    WriteText(Name("file.ini"), "x=1\n");
    fs::create_directory(Name("folder"));
    // A plain blocking open of a FIFO for reading waits for a writer. There is none here, so an
    // open that blocks would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(Name("pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string name;
        bool opens;
        int error;
    };
    const Case cases[] = {
        {"a regular file opens", Name("file.ini"), true, 0},
        {"a folder is refused", Name("folder"), false, EISDIR},
        {"a pipe is refused without blocking", Name("pipe"), false, EINVAL},
        {"a missing file is refused", Name("missing.ini"), false, ENOENT},
        {"a name under a file is refused", Name("file.ini/x"), false, ENOTDIR},
        {"the empty name is refused", "", false, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::CanOpenForReading(c.name.c_str()), c.opens);
        const platform::FileResult file = platform::OpenForReading(c.name.c_str());
        EXPECT_EQ(file.Ok(), c.opens);
        // The two ways of seeing a failure must match: the result holds kInvalidFile exactly when
        // it is not Ok.
        EXPECT_EQ(file.Ok(), *file != platform::kInvalidFile);
        EXPECT_EQ(file.Error(), c.error);
        if (file) {
            EXPECT_EQ(ReadAllThrough(*file), "x=1\n");
            EXPECT_TRUE(platform::CloseFile(*file));
        }
    }
    // A null name counts as a file that cannot be opened.
    EXPECT_FALSE(platform::CanOpenForReading(nullptr));
}

// Creates the file through its 1251 name and then lists the folder through std::filesystem, which
// does no conversion on Linux. Had the 1251 bytes been stored as they are, the listed entry would
// differ from the UTF-8 literal.
TEST_F(FilesTest, CyrillicNameIsStoredAsUtf8) {
    const std::string name = Name("Настройки.ini"_cp);
    const platform::FileHandle file =
        platform::CreateNewIn(Folder(), "Настройки.ini"_cp, 0644).Value();
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "a", 1));
    EXPECT_TRUE(platform::CloseFile(file));

    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"Настройки.ini"});
    // The same 1251 name must find the file again, both by its full path and by its leaf in the
    // folder.
    EXPECT_TRUE(platform::CanOpenForReading(name.c_str()));
    EXPECT_TRUE(platform::StatNameIn(Folder(), "Настройки.ini"_cp)->isRegular);
}

// Follows one file through cutting, writing, closing and reading back, then checks the errors of
// opens that cannot succeed.
TEST_F(FilesTest, TruncateWriteSizeAndReadFollowTheFile) {
    const std::string name = Name("settings.ini");
    WriteText(name, "old contents that are longer");

    platform::FileHandle file = platform::OpenForOverwritingIn(Folder(), "settings.ini").Value();
    ASSERT_NE(file, platform::kInvalidFile);
    // The old text is 28 bytes long. Without the cut, writing "new" would replace only the first 3
    // and leave the other 25 behind.
    ASSERT_TRUE(platform::TruncateFile(file, 0));
    platform::Result<std::uint64_t> size = platform::FileSize(file);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 0u);
    ASSERT_TRUE(platform::WriteAll(file, "new", 3));
    EXPECT_TRUE(platform::SyncFile(file));
    // The handle is write-only: reading through it is a real failure.
    char byte;
    const platform::Result<std::size_t> got = platform::ReadBytes(file, &byte, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(got.Error(), EBADF);
    EXPECT_TRUE(platform::CloseFile(file));

    file = platform::OpenForReading(name.c_str()).Value();
    ASSERT_NE(file, platform::kInvalidFile);
    size = platform::FileSize(file);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 3u);
    EXPECT_EQ(ReadAllThrough(file), "new");
    EXPECT_EQ(ReadAllThrough(file), "");  // at the end: success with nothing read
    // This handle was opened for reading, so a write through it must fail and the file keeps its 3
    // bytes.
    EXPECT_FALSE(platform::WriteAll(file, "x", 1));
    EXPECT_TRUE(platform::CloseFile(file));

    // Only the folder part is opened, so the error is about "no-folder" and not about x.ini.
    const platform::FileResult noFolder = platform::OpenFolderOf(Name("no-folder/x.ini").c_str());
    EXPECT_EQ(*noFolder, platform::kInvalidFile);
    EXPECT_EQ(noFolder.Error(), ENOENT);
    fs::create_directory(Name("folder"));
    const platform::FileResult aFolder = platform::OpenForOverwritingIn(Folder(), "folder");
    EXPECT_EQ(*aFolder, platform::kInvalidFile);
    EXPECT_EQ(aFolder.Error(), EISDIR);
    EXPECT_EQ(platform::FileSize(platform::kInvalidFile).Error(), EBADF);
}

TEST_F(FilesTest, CreateNewInAppliesTheModeAndRefusesAnExistingName) {
    const std::string name = Name("new.tmp");
    // Pins the mask so that the outcome does not depend on the environment: 0640 shares no bit
    // with 022, so the full 0640 must arrive.
    const mode_t oldMask = umask(022);
    const platform::FileHandle file = platform::CreateNewIn(Folder(), "new.tmp", 0640).Value();
    // Put back before the first check, since a failing ASSERT leaves the test at once and would
    // keep the changed mask for the tests that follow.
    umask(oldMask);
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "kept", 4));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(Info(name).mode, 0640u);

    // The name must be taken by creation alone: the second call fails, and the text read below
    // shows that it did not cut the existing file either.
    const platform::FileResult again = platform::CreateNewIn(Folder(), "new.tmp", 0600);
    EXPECT_EQ(*again, platform::kInvalidFile);
    EXPECT_EQ(again.Error(), EEXIST);
    EXPECT_EQ(ReadText(name), "kept");
}

TEST_F(FilesTest, SetModeAndSetOwnerChangeTheOpenFile) {
    const std::string name = Name("mode.ini");
    const platform::FileHandle file = platform::CreateNewIn(Folder(), "mode.ini", 0600).Value();
    ASSERT_NE(file, platform::kInvalidFile);
    // 0604 differs from the 0600 given at creation, so the mode read back can only come from this
    // call.
    EXPECT_TRUE(platform::SetMode(file, 0604));
    // Giving a file to its own user and group is allowed without root, so this step works for
    // whoever runs the tests.
    EXPECT_TRUE(platform::SetOwner(file, getuid(), getgid()));
    EXPECT_TRUE(platform::CloseFile(file));
    const platform::FileInfo info = Info(name);
    EXPECT_EQ(info.mode, 0604u);
    EXPECT_EQ(info.uid, getuid());
    EXPECT_EQ(info.gid, getgid());
    EXPECT_EQ(platform::SetMode(platform::kInvalidFile, 0600).Error(), EBADF);
    EXPECT_FALSE(platform::SetOwner(platform::kInvalidFile, getuid(), getgid()));
}

// Goes through the steps of replacing a file while keeping a backup: a second name for the old
// file, the new file moved over the first name, then the backup removed.
TEST_F(FilesTest, MoveReplaceHardLinkAndDeleteInAFolder) {
    const std::string a = Name("a.ini");
    const std::string b = Name("b.ini");
    const std::string bak = Name("b.ini.bak");
    WriteText(a, "A");
    WriteText(b, "B");
    const platform::FileHandle folder = Folder();

    // The backup is a second name for the same inode and not a copy, hence the link count of 2 and
    // the equivalent paths.
    ASSERT_TRUE(platform::HardLinkIn(folder, "b.ini", "b.ini.bak"));
    EXPECT_EQ(fs::hard_link_count(b), 2u);
    EXPECT_TRUE(fs::equivalent(b, bak));
    EXPECT_EQ(platform::HardLinkIn(folder, "a.ini", "b.ini.bak").Error(), EEXIST);  // taken
    // EEXIST above and ENOENT here let a caller tell a taken new name from a missing source.
    EXPECT_EQ(platform::HardLinkIn(folder, "missing", "c").Error(), ENOENT);

    // Unlike HardLinkIn, the move replaces an existing target. Only the name b.ini changes the
    // file it stands for; the old inode stays reachable through b.ini.bak.
    ASSERT_TRUE(platform::MoveReplaceIn(folder, "a.ini", "b.ini"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ReadText(b), "A");
    EXPECT_EQ(ReadText(bak), "B");  // the old contents live on under the second name
    // The first move used up a.ini, so repeating it has no source. It must fail and leave b.ini as
    // it is.
    EXPECT_EQ(platform::MoveReplaceIn(folder, "a.ini", "b.ini").Error(), ENOENT);

    EXPECT_TRUE(platform::DeleteFileIn(folder, "b.ini.bak"));
    EXPECT_FALSE(fs::exists(bak));
    // A name that is gone already says so: the save counts it as removed.
    EXPECT_EQ(platform::DeleteFileIn(folder, "b.ini.bak").Error(), ENOENT);
    EXPECT_EQ(platform::DeleteFileIn(folder, "").Error(), ENOENT);
    fs::create_directory(Name("folder"));
    // Only files are removed by this call. EISDIR is what Linux answers when a folder is unlinked.
    EXPECT_EQ(platform::DeleteFileIn(folder, "folder").Error(), EISDIR);
}

TEST_F(FilesTest, TheFolderOfANameOpensAndFlushes) {
    WriteText(Name("f.ini"), "x");
    struct Case {
        const char* what;
        std::string name;
        int error;  // of opening the folder; 0 when it opens and flushes
    };
    // The leaf is not looked up, so a file that has not been made yet is no error. A bare name has
    // no folder part and stands for the current folder.
    const Case cases[] = {
        {"an existing file", Name("f.ini"), 0},
        {"a name not made yet", Name("not-yet-there.ini"), 0},
        {"a bare name is in the current folder", "bare-name.ini", 0},
        {"no such folder", Name("no-folder/f.ini"), ENOENT},
        {"a file where the folder should be", Name("f.ini/g.ini"), ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::FileResult folder = platform::OpenFolderOf(c.name.c_str());
        EXPECT_EQ(folder.Error(), c.error);
        // A folder that did not open has no handle to flush or close; its error was compared
        // above.
        if (folder) {
            EXPECT_TRUE(platform::SyncFolder(*folder));
            EXPECT_TRUE(platform::CloseFile(*folder));
        }
    }
    EXPECT_EQ(platform::SyncFolder(platform::kInvalidFile).Error(), EBADF);
}

TEST_F(FilesTest, StatNameInDescribesTheNameItself) {
    WriteText(Name("file"), "x");
    // chmod is not reduced by the umask, and 0751 has a different digit for owner, group and
    // others, so swapped or dropped bits would show.
    ASSERT_EQ(chmod(Name("file").c_str(), 0751), 0);
    fs::create_directory(Name("folder"));
    // The target is relative to the folder of the link, so it reaches the file above. A lookup
    // that followed it would report a regular file.
    fs::create_symlink("file", Name("link"));
    struct Case {
        const char* what;
        std::string name;
        bool exists, isRegular, isFolder, isSymlink;
    };
    // The last case is the folder path with a trailing slash: its leaf is "", which must fail as
    // the empty name does and not describe the folder.
    const Case cases[] = {
        {"a regular file", Name("file"), true, true, false, false},
        {"a folder", Name("folder"), true, false, true, false},
        {"a link is not followed", Name("link"), true, false, false, true},
        {"a missing name", Name("missing"), false, false, false, false},
        {"the empty name", "", false, false, false, false},
        {"an empty last component", Name(""), false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Result<platform::FileInfo> named = LookUp(c.name);
        EXPECT_EQ(named.Ok(), c.exists);
        // Reading a failed result is allowed here and gives a FileInfo whose flags are all false,
        // so the same checks serve the missing names.
        const platform::FileInfo& info = *named;  // a failure describes nothing
        EXPECT_EQ(info.isRegular, c.isRegular);
        EXPECT_EQ(info.isFolder, c.isFolder);
        EXPECT_EQ(info.isSymlink, c.isSymlink);
    }
    const platform::FileInfo file = Info(Name("file"));
    EXPECT_EQ(file.mode, 0751u);
    EXPECT_EQ(file.uid, getuid());
}

// ENOENT is the one error that means the name is absent. Other failures say nothing certain about
// it, and a caller must not take them for a free name.
TEST_F(FilesTest, ALookUpTellsAMissingNameFromAFailedOne) {
    WriteText(Name("file"), "x");
    // 300 bytes are more than the 255 that the usual Linux file systems allow for one component,
    // so the lookup fails with an error other than ENOENT.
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
        const platform::Result<platform::FileInfo> info = LookUp(c.name);
        EXPECT_FALSE(info);
        EXPECT_NE(info.Error(), 0);
        // Checks both directions: a missing name must give ENOENT, and a failure of another kind
        // must not.
        EXPECT_EQ(info.Error() == ENOENT, c.missing);
    }
    EXPECT_TRUE(LookUp(Name("file")));
    EXPECT_EQ(platform::StatNameIn(Folder(), "").Error(), ENOENT);
}

TEST_F(FilesTest, StatFileCountsLinksAndNamesTheInode) {
    WriteText(Name("file"), "x");
    // The second hard link gives the count of 2 checked below and another name through which to
    // compare the inode.
    ASSERT_EQ(link(Name("file").c_str(), Name("second").c_str()), 0);
    const platform::FileHandle file = platform::OpenForReading(Name("file").c_str()).Value();
    ASSERT_NE(file, platform::kInvalidFile);
    const platform::Result<platform::FileInfo> info = platform::StatFile(file);
    EXPECT_TRUE(info);
    EXPECT_TRUE(info->isRegular);
    EXPECT_EQ(info->links, 2u);
    // The handle was opened through "file" and the lookup goes through "second"; equal inodes show
    // that the two describe one file.
    EXPECT_EQ(info->inode, Info(Name("second")).inode);
    EXPECT_TRUE(platform::CloseFile(file));
    // Nothing may be opened between the close and this call: the system gives out the lowest free
    // descriptor again, and the old handle would then describe another file.
    EXPECT_EQ(platform::StatFile(file).Error(), EBADF);  // closed
    EXPECT_EQ(platform::CloseFile(platform::kInvalidFile).Error(), EBADF);
}

// The file has its contents before it has a name, so nobody listing the folder can see it half
// written.
TEST_F(FilesTest, ANamelessFileAppearsOnlyWhenItIsNamed) {
    const platform::FileResult created = platform::CreateNamelessIn(Folder(), 0640);
    // Not every file system supports such files, and this error alone leads to a skip. Other
    // failures have to fail the test.
    if (created.Error() == EOPNOTSUPP) {
        GTEST_SKIP() << "the file system of /tmp has no nameless files";
    }
    ASSERT_TRUE(created);
    const platform::FileHandle file = *created;
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::WriteAll(file, "whole", 5));
    // Five bytes are written by now, yet the folder still lists no entry.
    EXPECT_TRUE(fs::is_empty(folder_.Path()));

    WriteText(Name("taken"), "other");
    // Naming does not replace an existing file. The refusal also leaves the nameless file usable,
    // as the successful naming below shows.
    EXPECT_EQ(platform::NameNamelessFileIn(file, Folder(), "taken").Error(), EEXIST);
    EXPECT_EQ(ReadText(Name("taken")), "other");

    EXPECT_TRUE(platform::NameNamelessFileIn(file, Folder(), "named"));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(ReadText(Name("named")), "whole");
    // The mask applies to the requested mode: with 022 the file gets 0640, with 077 it gets 0600.
    // The mask has not changed since the file was created, so reading it now is good enough.
    EXPECT_EQ(Info(Name("named")).mode & 0777, 0640u & ~CurrentUmask());

    // A folder that cannot be used is a failure, not a missing feature.
    const platform::FileResult none = platform::CreateNamelessIn(platform::kInvalidFile, 0600);
    EXPECT_EQ(*none, platform::kInvalidFile);
    EXPECT_EQ(none.Error(), EBADF);
}

// The calls relative to a held folder keep working in that folder after its path is given to
// another one, and those that open a file never follow a link in its place.
TEST_F(FilesTest, CallsInAHeldFolderStayInItAndRefuseLinks) {
    fs::create_directory(Name("held"));
    WriteText(Name("held/a.ini"), "first");
    const platform::FileResult opened = platform::OpenFolderOf(Name("held/a.ini").c_str());
    ASSERT_TRUE(opened);
    const platform::FileHandle folder = *opened;
    // The handle refers to the folder itself and not to its path, so it now works in "moved".
    fs::rename(Name("held"), Name("moved"));
    // A new, empty folder takes over the old path. A call that went by path would leave its file
    // here or fail to find a.ini.
    fs::create_directory(Name("held"));

    EXPECT_TRUE(platform::StatNameIn(folder, "a.ini")->isRegular);
    EXPECT_TRUE(platform::HardLinkIn(folder, "a.ini", "b.ini"));
    EXPECT_TRUE(platform::MoveReplaceIn(folder, "b.ini", "c.ini"));
    const platform::FileResult created = platform::CreateNewIn(folder, "d.ini", 0600);
    ASSERT_TRUE(created);
    EXPECT_TRUE(platform::WriteAll(*created, "new", 3));
    // After the write the position is 3, at the end of the file. Without the seek the read would
    // return 0 bytes.
    ASSERT_TRUE(platform::SeekToStart(*created));
    char read[3] = {};
    EXPECT_EQ(*platform::ReadBytes(*created, read, 3), 3u);  // open for reading too
    EXPECT_EQ(std::string(read, 3), "new");
    EXPECT_TRUE(platform::CloseFile(*created));
    EXPECT_EQ(platform::CreateNewIn(folder, "d.ini", 0600).Error(), EEXIST);
    EXPECT_TRUE(platform::DeleteFileIn(folder, "a.ini"));
    EXPECT_TRUE(platform::SyncFolder(folder));
    // Nothing went astray into the folder that now has the old path.
    EXPECT_TRUE(fs::is_empty(Name("held")));
    // The text "first" went from a.ini to b.ini by a hard link and from there to c.ini by a move,
    // so it survives the deletion of a.ini.
    EXPECT_EQ(ReadText(Name("moved/c.ini")), "first");
    EXPECT_EQ(ReadText(Name("moved/d.ini")), "new");

    fs::create_symlink(Name("moved/c.ini"), Name("moved/link.ini"));
    EXPECT_TRUE(platform::StatNameIn(folder, "link.ini")->isSymlink);
    // Both opens refuse the link itself with ELOOP, although its target is an ordinary file that
    // would open.
    EXPECT_EQ(platform::OpenForReadingIn(folder, "link.ini").Error(), ELOOP);
    EXPECT_EQ(platform::OpenForOverwritingIn(folder, "link.ini").Error(), ELOOP);
    // For creation a link is simply a name already taken, so the error is EEXIST and not ELOOP.
    EXPECT_EQ(platform::CreateNewIn(folder, "link.ini", 0600).Error(), EEXIST);
    EXPECT_EQ(ReadText(Name("moved/c.ini")), "first");
    EXPECT_TRUE(platform::CloseFile(folder));

    EXPECT_EQ(platform::LeafOf("/a/b/c.ini"), "c.ini");
    EXPECT_EQ(platform::LeafOf("c.ini"), "c.ini");
    // A path that ends in a slash has an empty leaf, which StatNameIn and DeleteFileIn answer with
    // ENOENT.
    EXPECT_EQ(platform::LeafOf("/a/b/"), "");
}

TEST_F(FilesTest, OpenForOverwritingInKeepsTheFileUntilItIsCut) {
    const std::string name = Name("settings.ini");
    WriteText(name, "previous bytes");
    // The second name shows whether the file is changed in place or replaced by a new one.
    ASSERT_EQ(link(name.c_str(), Name("second").c_str()), 0);
    const platform::FileHandle file =
        platform::OpenForOverwritingIn(Folder(), "settings.ini").Value();
    ASSERT_NE(file, platform::kInvalidFile);
    EXPECT_EQ(ReadText(name), "previous bytes");  // opening truncates nothing
    ASSERT_TRUE(platform::TruncateFile(file, 0));
    ASSERT_TRUE(platform::WriteAll(file, "new", 3));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(ReadText(name), "new");
    // Writing in place reaches every name of the file. Moving a new file over settings.ini would
    // have left "previous bytes" here.
    EXPECT_EQ(ReadText(Name("second")), "new");  // the same file under both names

    fs::create_directory(Name("folder"));
    fs::create_symlink("settings.ini", Name("link"));
    ASSERT_EQ(mkfifo(Name("pipe").c_str(), 0600), 0);
    // "absent" is in the list because this call does not create files; that is left to
    // CreateNewIn.
    const std::pair<const char*, int> refused[] = {
        {"folder", EISDIR},
        {"link", ELOOP},
        {"absent", ENOENT},
        {"pipe", ENXIO}};  // no reader: refused without blocking
    for (const auto& [leaf, error] : refused) {
        SCOPED_TRACE(leaf);
        const platform::FileResult opened = platform::OpenForOverwritingIn(Folder(), leaf);
        EXPECT_EQ(*opened, platform::kInvalidFile);
        EXPECT_EQ(opened.Error(), error);
    }
    EXPECT_EQ(platform::TruncateFile(platform::kInvalidFile, 0).Error(), EBADF);
}

// The log is opened without being cut, so that its caller may still refuse it; only a regular
// file or a new name is taken, and nothing that is no regular file is even opened.
TEST_F(FilesTest, OpenLogForWritingTakesRegularFilesAndNewNamesOnly) {
    WriteText(Name("old.log"), "previous run");
    WriteText(Name("target.log"), "through a link");
    fs::create_symlink("target.log", Name("link.log"));
    // Its target does not exist yet. Opening the log through this link has to create created.log
    // and leave the link in place.
    fs::create_symlink("created.log", Name("dangling.log"));
    fs::create_directory(Name("folder"));
    ASSERT_EQ(mkfifo(Name("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Name("read-pipe").c_str(), 0600), 0);
    // A FIFO that has a reader would open for writing; it is refused all the same.
    const int reader = open(Name("read-pipe").c_str(), O_RDONLY | O_NONBLOCK);
    // The reader stays open until the loop is done. Without it the second FIFO case would only
    // repeat the first.
    ASSERT_GE(reader, 0);

    struct Case {
        const char* what;
        std::string name;
        int error;
        std::string reached;  // the file the open handle writes to, checked on success
        std::string bytes;    // what that file holds after the open
    };
    // Links are followed here, unlike in OpenForOverwritingIn, so "reached" names the target and
    // not the link. The refused cases leave "reached" and "bytes" empty because the loop does not
    // look at them.
    const Case cases[] = {
        {"an existing file opens uncut", Name("old.log"), 0, Name("old.log"), "previous run"},
        {"a new name is created", Name("new.log"), 0, Name("new.log"), ""},
        {"a link in a private folder is followed", Name("link.log"), 0, Name("target.log"),
         "through a link"},
        {"a dangling link creates its target", Name("dangling.log"), 0, Name("created.log"), ""},
        {"a FIFO without a reader", Name("pipe"), EINVAL, "", ""},
        {"a FIFO with a reader", Name("read-pipe"), EINVAL, "", ""},
        {"a device", "/dev/null", EINVAL, "", ""},
        {"a folder", Name("folder"), EISDIR, "", ""},
        {"a name in a missing folder", Name("absent/x.log"), ENOENT, "", ""},
        {"the empty name", "", ENOENT, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::FileResult log = platform::OpenLogForWriting(c.name.c_str());
        EXPECT_EQ(log.Error(), c.error);
        if (!log) {
            EXPECT_EQ(*log, platform::kInvalidFile);
            continue;
        }
        // Read before the first write, so an open that cut the file would be noticed here.
        EXPECT_EQ(ReadText(c.reached), c.bytes);
        ASSERT_TRUE(platform::WriteAll(*log, "!", 1));
        EXPECT_TRUE(platform::CloseFile(*log));
        // Writing starts at the first byte and does not append: "previous run" becomes "!revious
        // run". For a new file the bytes are empty, and the min keeps the position at 0, since
        // substr(1) of an empty string throws.
        EXPECT_EQ(ReadText(c.reached),
                  "!" + c.bytes.substr(std::min<std::size_t>(1, c.bytes.size())));
    }
    close(reader);
    // The refused FIFO must still be a FIFO and not have been replaced by a regular file.
    EXPECT_EQ(fs::status(Name("pipe")).type(), fs::file_type::fifo);
}

// A link in a folder that every user may write is followed only when the folder's owner or we
// made it: what another user planted there must not lead our writes to our own files.
TEST_F(FilesTest, OpenLogForWritingRefusesLinksOthersPlantedInSharedFolders) {
    if (!testing_shared::CanRunAsOtherUser()) {
        GTEST_SKIP() << "needs root and setpriv to plant a link as another user";
    }
    // The other user has to pass through the scratch folder to reach the shared ones inside it.
    // Only the right to pass is added, not the right to list or write.
    fs::permissions(folder_.Path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    const std::string secret = Name("secret");
    WriteText(secret, "private bytes");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

    // The two flags are independent: one says who owns the folder, the other who owns the link in
    // it.
    struct Case {
        const char* what;
        mode_t folderMode;
        bool folderOfOtherUser;
        bool plantedByOtherUser;
        int error;
    };
    // A refusal needs three things at once: others may write the folder, the link is not ours, and
    // it does not belong to the folder's owner. The last three cases each lack one of them and
    // must open. The sticky bit makes no difference to the outcome.
    const Case cases[] = {
        {"another user's link in a sticky shared folder", 01777, false, true, EACCES},
        {"another user's link in a shared folder", 0777, false, true, EACCES},
        {"our own link in a sticky shared folder", 01777, false, false, 0},
        {"the folder owner's link in a shared folder", 01777, true, true, 0},
        {"another user's link in a folder only its owner writes", 0755, false, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, shared0 to shared4, so owners and modes do not carry
        // over.
        const std::string shared = Name(("shared" + std::to_string(n++)).c_str());
        ASSERT_TRUE(fs::create_directory(shared));
        if (c.folderOfOtherUser) {
            ASSERT_EQ(chown(shared.c_str(), testing_shared::kOtherUser, testing_shared::kOtherUser),
                      0);
        }
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/errors.log";
        if (c.plantedByOtherUser) {
            // A folder only root writes takes the other user's link through lchown.
            if (c.folderMode == 0755) {
                fs::create_symlink(secret, link);
                // lchown changes the owner of the link itself. chown would follow it and give the
                // secret file to the other user.
                ASSERT_EQ(
                    lchown(link.c_str(), testing_shared::kOtherUser, testing_shared::kOtherUser),
                    0);
            } else {
                // Here the folder is writable for others, so the other user's own ln makes the
                // link, which then has the right owner from the start.
                ASSERT_TRUE(testing_shared::RunAsOtherUser({"ln", "-s", secret, link}));
            }
        } else {
            fs::create_symlink(secret, link);
        }
        const platform::FileResult log = platform::OpenLogForWriting(link.c_str());
        EXPECT_EQ(log.Error(), c.error);
        if (log) {
            const platform::Result<platform::FileInfo> reached = platform::StatFile(*log);
            // An accepted link must lead to the secret file itself, so the inodes are compared and
            // not just the success.
            EXPECT_EQ(reached->inode, Info(secret).inode);
            EXPECT_TRUE(platform::CloseFile(*log));
        }
        // Holds for refused and accepted links alike, because opening the log does not cut it.
        EXPECT_EQ(ReadText(secret), "private bytes");
    }
}

// StatTarget follows links where StatNameIn describes the link itself.
TEST_F(FilesTest, StatTargetDescribesWhatTheLinksReach) {
    WriteText(Name("file"), "x");
    fs::create_symlink("file", Name("link"));
    // The result describes the regular file behind the link, and the inode check below shows that
    // it is that very file.
    const platform::Result<platform::FileInfo> target = platform::StatTarget(Name("link").c_str());
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isRegular);
    EXPECT_EQ(target->inode, Info(Name("file")).inode);
    fs::create_symlink("absent", Name("dangling"));
    // The link exists but its target does not, and the error is about the target. LookUp would
    // succeed on the same name.
    EXPECT_EQ(platform::StatTarget(Name("dangling").c_str()).Error(), ENOENT);
    EXPECT_EQ(platform::StatTarget("").Error(), ENOENT);
}

// The lock of HoldLock outlives the handle it was taken through, and only what is a regular
// file of ours and nobody's locked file is removed.
TEST_F(FilesTest, DeleteUnusedOwnFileLeavesWhatIsInUseOrNotOurs) {
    const platform::FileResult file = platform::CreateNewIn(Folder(), "held", 0600);
    ASSERT_TRUE(file);
    // The lock belongs to the returned handle, so closing the first one below must not release it.
    // The file then stays in use until the holder is closed.
    const platform::FileResult holder = platform::HoldLock(*file);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(platform::CloseFile(*file));
    WriteText(Name("plain"), "x");
    fs::create_symlink("plain", Name("link"));
    fs::create_directory(Name("folder"));
    ASSERT_EQ(mkfifo(Name("pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string name;
        int error;
    };
    // The link points to a file of ours that may be deleted, yet it must be refused with ELOOP:
    // the name itself is judged, not its target.
    std::vector<Case> cases = {
        {"a file in use", Name("held"), EWOULDBLOCK}, {"a link", Name("link"), ELOOP},
        {"a folder", Name("folder"), EINVAL},         {"a FIFO", Name("pipe"), EINVAL},
        {"a missing name", Name("absent"), ENOENT},   {"a file of ours", Name("plain"), 0},
    };
    // Only root can give a file to someone else. Root could also delete it, so EPERM here comes
    // from the ownership check and not from the file system.
    if (geteuid() == 0) {
        WriteText(Name("theirs"), "x");
        ASSERT_EQ(chown(Name("theirs").c_str(), testing_shared::kOtherUser, 0), 0);
        cases.push_back({"another user's file", Name("theirs"), EPERM});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::DeleteUnusedOwnFile(c.name.c_str()).Error(), c.error);
    }
    // Closing the holder releases the lock, and the name refused with EWOULDBLOCK a moment ago can
    // now be deleted.
    EXPECT_TRUE(platform::CloseFile(*holder));
    EXPECT_TRUE(platform::DeleteUnusedOwnFile(Name("held").c_str()));
    std::vector<std::string> names = *platform::FolderNames(folder_.Path().c_str());
    // The order in which a folder lists its entries is not fixed, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    // "held" and "plain" are gone, and each refused name is still there.
    std::vector<std::string> expected = {"folder", "link", "pipe"};
    if (geteuid() == 0) {
        expected.push_back("theirs");
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ReadText(Name("link")), "");  // its target went, the link stayed
    EXPECT_EQ(platform::FolderNames(Name("absent").c_str()).Error(), ENOENT);
}

TEST_F(FilesTest, ExtendedAttributesAreReadWrittenAndRemoved) {
    WriteText(Name("file"), "x");
    const platform::FileHandle file = platform::OpenForOverwritingIn(Folder(), "file").Value();
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::ReadAttributes(file));
    // The first write also finds out whether the file system keeps user attributes at all. If it
    // does not, the test is skipped with the reason.
    const platform::Status first = platform::WriteAttribute(file, {"user.first", "one"});
    if (!first) {
        // GTEST_SKIP returns from the test, so the handle has to be closed before it.
        EXPECT_TRUE(platform::CloseFile(file));
        GTEST_SKIP() << "no user attributes on the file system of /tmp: "
                     << strerror(first.Error());
    }
    // A value with a NUL byte and an empty value are kept exactly.
    const std::string binary("a\0b", 3);
    ASSERT_TRUE(platform::WriteAttribute(file, {"user.binary", binary}));
    ASSERT_TRUE(platform::WriteAttribute(file, {"user.empty", ""}));
    const platform::Result<std::vector<platform::ExtendedAttribute>> attributes =
        platform::ReadAttributes(file);
    ASSERT_TRUE(attributes);
    // Attributes come back in no fixed order, so a map is used for the comparison. It also demands
    // that the three written names are the only ones.
    std::map<std::string, std::string> read;
    for (const auto& a : *attributes) {
        read[a.name] = a.value;
    }
    const std::map<std::string, std::string> written = {
        {"user.binary", binary}, {"user.empty", ""}, {"user.first", "one"}};
    EXPECT_EQ(read, written);

    EXPECT_TRUE(platform::RemoveAttribute(file, "user.first"));
    // Removing an attribute that is not there counts as success, unlike DeleteFileIn, which
    // reports ENOENT for a missing name.
    EXPECT_TRUE(platform::RemoveAttribute(file, "user.first"));  // gone already
    platform::Result<std::vector<std::string>> listed = platform::ListAttributeNames(file);
    ASSERT_TRUE(listed);
    std::vector<std::string> names = std::move(listed).Value();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.binary", "user.empty"}));
    EXPECT_TRUE(platform::CloseFile(file));

    EXPECT_EQ(platform::ListAttributeNames(platform::kInvalidFile).Error(), EBADF);
    EXPECT_EQ(platform::ReadAttributes(platform::kInvalidFile).Error(), EBADF);
    EXPECT_EQ(platform::WriteAttribute(platform::kInvalidFile, {"user.x", "y"}).Error(), EBADF);
    EXPECT_EQ(platform::RemoveAttribute(platform::kInvalidFile, "user.x").Error(), EBADF);
}

TEST_F(FilesTest, ResolveLinksFollowsARelativeChainToTheTarget) {
    // settings.ini -> sub/Звено -> ../Настоящий.ini, both targets relative to the link's folder.
    fs::create_directory(Name("sub"));
    // The stream needs the UTF-8 bytes, so the 1251 name is converted. In the links below, the
    // literals are already UTF-8 and become the stored target as they stand.
    WriteText(platform::Cp1251ToUtf8(Name("Настоящий.ini"_cp)), "real");
    fs::create_symlink("sub/Звено", Name("settings.ini"));
    fs::create_symlink("../Настоящий.ini", platform::Cp1251ToUtf8(Name("sub/Звено"_cp)));

    const platform::Result<std::string> resolved =
        platform::ResolveLinks(Name("settings.ini").c_str());
    ASSERT_TRUE(resolved);
    const std::string& target = *resolved;
    ASSERT_FALSE(target.empty());
    // Each target is joined to the folder of the link that holds it: settings.ini gives sub/Звено,
    // and that gives sub/../Настоящий.ini, returned in 1251. The ".." stays in the result;
    // dropping it together with "sub" would be wrong if sub were itself a link.
    EXPECT_EQ(target, Name("sub/../Настоящий.ini"_cp));
    EXPECT_TRUE(Info(target).isRegular);

    // Writing to the resolved name changes the target and keeps the links.
    const platform::FileHandle folder = platform::OpenFolderOf(target.c_str()).Value();
    ASSERT_NE(folder, platform::kInvalidFile);
    const platform::FileHandle file =
        platform::OpenForOverwritingIn(folder, platform::LeafOf(target).c_str()).Value();
    // The folder is needed only to open the file, whose handle works on without it.
    EXPECT_TRUE(platform::CloseFile(folder));
    ASSERT_NE(file, platform::kInvalidFile);
    ASSERT_TRUE(platform::TruncateFile(file, 0));
    ASSERT_TRUE(platform::WriteAll(file, "saved", 5));
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_TRUE(Info(Name("settings.ini")).isSymlink);
    // Reads through both links, so the new text shows that the chain still leads to the file that
    // was written.
    EXPECT_EQ(ReadText(Name("settings.ini")), "saved");
}

TEST_F(FilesTest, ResolveLinksEdgeCases) {
    WriteText(Name("plain.ini"), "x");
    // The two links point at each other, so following them never ends and has to be given up with
    // ELOOP.
    fs::create_symlink("loop-b", Name("loop-a"));
    fs::create_symlink("loop-a", Name("loop-b"));
    fs::create_symlink(Name("absent.ini"), Name("dangling"));
    // These characters do not exist in code page 1251, so the target cannot be returned as a 1251
    // name. It must be an error, not a changed name that would lead a save elsewhere.
    fs::create_symlink("日本.ini", Name("foreign"));
    struct Case {
        const char* what;
        std::string name;
        std::string expected;  // empty for a failure
        int error;
    };
    // A missing name is no failure, since a save may be about to create it. A name below a plain
    // file can never be created, so ENOTDIR is reported.
    const Case cases[] = {
        {"a name that is no link is returned as it is", Name("plain.ini"), Name("plain.ini"), 0},
        {"a missing name is returned as it is", Name("new.ini"), Name("new.ini"), 0},
        {"a dangling link gives the name a save creates", Name("dangling"), Name("absent.ini"), 0},
        {"a loop of links fails", Name("loop-a"), "", ELOOP},
        {"a target the code page cannot hold fails", Name("foreign"), "", EILSEQ},
        {"the empty name fails", "", "", ENOENT},
        {"a name under a file fails", Name("plain.ini/x"), "", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Result<std::string> resolved = platform::ResolveLinks(c.name.c_str());
        EXPECT_EQ(resolved.Error(), c.error);
        // A failed result holds an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(*resolved, c.expected);
    }
}

// A link given by a bare name in the current folder resolves to an absolute name, so that the
// result does not depend on the current folder any more.
TEST_F(FilesTest, ResolveLinksOfABareNameIsAbsolute) {
    WriteText(Name("real.ini"), "x");
    fs::create_symlink("real.ini", Name("link.ini"));
    const fs::path previous = fs::current_path();
    // The bare name can only be resolved while the scratch folder is the current one.
    fs::current_path(folder_.Path());
    const platform::Result<std::string> target = platform::ResolveLinks("link.ini");
    // The current folder belongs to the process. It is put back before the first check, and the
    // result still has to name the file from there.
    fs::current_path(previous);
    EXPECT_TRUE(target);
    EXPECT_EQ(*target, Name("real.ini"));
}

// The write seam lets `limit` bytes through WriteAll in total, counted over several calls, and
// then fails as a full disk would; exactly the allowed bytes reach the file.
TEST_F(FilesTest, WriteSeamFailsPartWay) {
    // chunks and results run in parallel: results[i] tells whether writing chunks[i] succeeds.
    struct Case {
        const char* what;
        std::int64_t limit;
        std::vector<std::string> chunks;
        std::vector<bool> results;
        std::string onDisk;
    };
    // With a limit of 7, "abcd" leaves 3 bytes, "efgh" gets "efg" through and fails, and "ij"
    // finds nothing left. With a limit of 6, two writes of 3 bytes use it up exactly and both
    // succeed.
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
        (void)platform::DeleteFileIn(Folder(), "seam.ini");
        // Creation refuses an existing name, which is why the file of the previous case is deleted
        // first.
        const platform::FileHandle file = platform::CreateNewIn(Folder(), "seam.ini", 0600).Value();
        ASSERT_NE(file, platform::kInvalidFile);
        platform::SetWriteFailureAfter(c.limit);
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            const platform::Status written =
                platform::WriteAll(file, c.chunks[i].data(), c.chunks[i].size());
            EXPECT_EQ(written.Ok(), c.results[i]);
            EXPECT_EQ(written.Error(), c.results[i] ? 0 : ENOSPC);
        }
        // Switched off before the checks, so that the next case and the cleanup start without a
        // limit.
        platform::SetWriteFailureAfter(-1);
        EXPECT_TRUE(platform::CloseFile(file));
        EXPECT_EQ(ReadText(name), c.onDisk);
    }
}

// A file-size limit makes the kernel write only part of a buffer and fail the rest, which holds
// for root too. The child reports through its exit code: 0 when WriteAll failed with EFBIG.
TEST_F(FilesTest, WriteAllFailsAtARealFileSizeLimit) {
    const std::string name = Name("limited.ini");
    // A write that starts at the limit also raises SIGXFSZ, whose default action ends the process;
    // EFBIG is seen only where that signal is ignored or caught.
    const int code = testing_shared::ExitCodeUnderFileSizeLimit(1000, [&] {
        const platform::FileResult folder = platform::OpenFolderOf(name.c_str());
        // A folder that failed to open is passed on as the result, so the one check below covers
        // both steps.
        const platform::FileResult file =
            folder ? platform::CreateNewIn(*folder, "limited.ini", 0600) : folder;
        if (!file) {
            return 4;
        }
        const std::string data(4096, 'x');
        const platform::Status written = platform::WriteAll(*file, data.data(), data.size());
        (void)platform::CloseFile(*file);
        // Exit code 1 means that the write claimed success, 2 that it failed with another error,
        // and 4 above that the file could not be created.
        return written ? 1 : written.Error() == EFBIG ? 0 : 2;
    });
    ASSERT_GE(code, 0);
    EXPECT_EQ(code, 0);
    // The first write was cut short at the limit; the loop went on and met the failure.
    EXPECT_EQ(fs::file_size(name), 1000u);
}

}  // namespace
