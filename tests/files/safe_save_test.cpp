// Tests of the safe save on its own, with plain bytes from a writer and no settings tree: how the
// new bytes get under the name (a rename, or in place where a rename would lose something), what
// of the previous file is kept, and that every failure leaves the previous bytes and nothing else.

#include "files/SafeSave.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/Files.h"
#include "shared/FileBytes.h"
#include "shared/FileSizeLimit.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Contents;
using testing_shared::Listing;
using testing_shared::WriteFile;

namespace fs = std::filesystem;
using testing_shared::Names;

const std::string kBefore = "previous bytes, longer than the new ones";
const std::string kAfter = "new bytes";

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// A writer that puts bytes into the file it is given, through the platform's checked write.
ContentWriter Writing(const std::string& bytes) {
    return [bytes](platform::FileHandle file) {
        return platform::WriteAll(file, bytes.data(), bytes.size()).Ok();
    };
}

class SafeSaveTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
    void TearDown() override { platform::SetWriteFailureAfter(-1); }

    bool Save(const ContentWriter& write) { return SaveFileSafely(file.c_str(), write); }

    testing_shared::ScratchFolder folder{"orvanta_safe_save_"};
    std::string file = folder / "data.bin";
};

TEST_F(SafeSaveTest, AnExistingFileIsReplacedByARenameAndNoBackupStays) {
    WriteFile(file, kBefore);
    WriteFile(file + ".bak", "a stale safety copy");
    const ino_t inode = StatOf(file).st_ino;
    int calls = 0;
    EXPECT_TRUE(Save([&](platform::FileHandle handle) {
        ++calls;
        return Writing(kAfter)(handle);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_NE(StatOf(file).st_ino, inode);
    EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});
}

TEST_F(SafeSaveTest, ANewFileGetsTheUsualModeLessTheUmask) {
    for (const mode_t mask : {022, 027, 077}) {
        SCOPED_TRACE(mask);
        fs::remove(file);
        const mode_t oldMask = umask(mask);
        const bool saved = Save(Writing(kAfter));
        umask(oldMask);
        EXPECT_TRUE(saved);
        EXPECT_EQ(Contents(file), kAfter);
        EXPECT_EQ(StatOf(file).st_mode & 07777, 0666u & ~mask);
        EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});
    }
}

TEST_F(SafeSaveTest, ThePermissionBitsOfThePreviousFileAreKept) {
    const mode_t oldMask = umask(022);
    for (const unsigned mode : {0600u, 0666u, 0640u, 0444u, 0755u}) {
        SCOPED_TRACE(mode);
        WriteFile(file, kBefore);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        EXPECT_TRUE(Save(Writing(kAfter)));
        EXPECT_EQ(Contents(file), kAfter);
        EXPECT_EQ(StatOf(file).st_mode & 07777, mode);
        fs::remove(file);
    }
    umask(oldMask);
}

TEST_F(SafeSaveTest, AFileWithASecondHardLinkIsWrittenInPlace) {
    const std::string other = folder / "other.bin";
    WriteFile(file, kBefore);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const ino_t inode = StatOf(file).st_ino;
    // The writer meets an empty file: nothing of the longer previous bytes is left after it.
    EXPECT_TRUE(Save(Writing(kAfter)));
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_EQ(Contents(other), kAfter);
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 2u);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(folder.Path()), (Names{"data.bin", "other.bin"}));
}

// A killed save can leave its safety link, a second name of the file; the next save knows it
// for its own, removes it and goes by rename, so that no reader ever sees the file cut short.
TEST_F(SafeSaveTest, ALeftoverSafetyLinkDoesNotSendTheSaveInPlace) {
    WriteFile(file, kBefore);
    ASSERT_EQ(link(file.c_str(), (file + ".bak").c_str()), 0);
    const ino_t inode = StatOf(file).st_ino;
    EXPECT_TRUE(Save(Writing(kAfter)));
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_NE(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 1u);
    EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});

    // With a third name besides the leftover, the file still has another link to keep: it is
    // written in place, and that name sees the new bytes.
    const std::string other = folder / "other.bin";
    ASSERT_EQ(link(file.c_str(), (file + ".bak").c_str()), 0);
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const ino_t kept = StatOf(file).st_ino;
    EXPECT_TRUE(Save(Writing(kBefore)));
    EXPECT_EQ(StatOf(file).st_ino, kept);
    EXPECT_EQ(Contents(other), kBefore);
    EXPECT_EQ(Listing(folder.Path()), (Names{"data.bin", "other.bin"}));
}

// Temporary files that killed saves left under the save's own pattern go with the next save;
// everything that only looks like them stays: other names, other users' files, links, and a
// temporary file that a running save still holds.
TEST_F(SafeSaveTest, ASaveRemovesTheTemporaryFilesOfKilledSavesAndNothingElse) {
    const bool root = geteuid() == 0;
    WriteFile(file, kBefore);
    const Names leftovers = {"data.bin.0123456789abcdef.tmp", "data.bin.fedcba9876543210.tmp"};
    for (const std::string& name : leftovers) {
        WriteFile(folder / name, kAfter);
    }
    Names lookAlikes = {
        "data.bin",
        "other.bin.0123456789abcdef.tmp",     // another file's
        "data.bin.0123456789abcde.tmp",       // 15 digits
        "data.bin.0123456789abcdef0.tmp",     // 17 digits
        "data.bin.0123456789ABCDEF.tmp",      // capitals
        "data.bin.0123456789abcdeg.tmp",      // no hex digit
        "data.bin.0123456789abcdef.tmp.old",  // more after the pattern
        "xdata.bin.0123456789abcdef.tmp",
        "data.bin.1111111111111111.tmp",  // in use: a save holds it
        "data.bin.2222222222222222.tmp",  // a link to a file of ours
        "data.bin.3333333333333333.tmp",  // a folder
        "target-of-link",
    };
    for (const std::string& name : lookAlikes) {
        if (name != "data.bin" && name.find("2222") == std::string::npos &&
            name.find("3333") == std::string::npos) {
            WriteFile(folder / name, "stays");
        }
    }
    fs::create_symlink("target-of-link", folder / "data.bin.2222222222222222.tmp");
    fs::create_directory(folder / "data.bin.3333333333333333.tmp");
    if (root) {
        lookAlikes.insert("data.bin.4444444444444444.tmp");  // another user's
        WriteFile(folder / "data.bin.4444444444444444.tmp", "stays");
        ASSERT_EQ(chown((folder / "data.bin.4444444444444444.tmp").c_str(), 65534, 65534), 0);
    }
    // Opened apart, then renamed.
    const int inUse =
        open((folder / "in-use").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(inUse, 0);
    ASSERT_EQ(
        rename((folder / "in-use").c_str(), (folder / "data.bin.1111111111111111.tmp").c_str()), 0);
    const platform::FileResult held = platform::HoldLock(inUse);
    ASSERT_TRUE(held);

    EXPECT_TRUE(Save(Writing(kAfter)));
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_EQ(Listing(folder.Path()), lookAlikes);
    for (const std::string& name : lookAlikes) {
        if (name != "data.bin" && name.find("3333") == std::string::npos &&
            name.find("1111") == std::string::npos) {
            EXPECT_EQ(Contents(folder / name), "stays") << name;
        }
    }
    EXPECT_TRUE(platform::CloseFile(*held));
    EXPECT_TRUE(platform::CloseFile(inUse));
    if (!root) {
        GTEST_SKIP() << "another user's file needs root to be made; the other cases ran";
    }
}

// The pattern holds the name as the temporary names hold it: cut to its first 200 bytes.
TEST_F(SafeSaveTest, TheTemporaryFilesOfALongNameAreRecognisedByItsCutName) {
    const std::string name(240, 'n');
    file = folder / name;
    WriteFile(file, kBefore);
    const std::string leftover = name.substr(0, 200) + ".0123456789abcdef.tmp";
    const std::string longer = name.substr(0, 201) + ".0123456789abcdef.tmp";
    WriteFile(folder / leftover, kAfter);
    WriteFile(folder / longer, "stays");
    EXPECT_TRUE(Save(Writing(kAfter)));
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_EQ(Listing(folder.Path()), (Names{name, longer}));
}

TEST_F(SafeSaveTest, ASymbolicLinkIsSavedThroughAndStays) {
    fs::create_directory(folder / "real");
    const std::string target = folder / "real/target.bin";
    WriteFile(target, kBefore);
    fs::create_symlink("real/target.bin", file);
    EXPECT_TRUE(Save(Writing(kAfter)));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file).string(), "real/target.bin");
    EXPECT_EQ(Contents(target), kAfter);
    EXPECT_EQ(Listing(folder.Path()), (Names{"data.bin", "real"}));
    EXPECT_EQ(Listing(folder / "real"), Names{"target.bin"});

    // A link whose target is missing gets the target made.
    fs::remove(target);
    EXPECT_TRUE(Save(Writing("again")));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Contents(target), "again");
}

// Every way a writer can fail, over a file that is renamed and one that is written in place:
// the previous bytes stay under the name (in the very same file, where it was written in place),
// and neither a temporary file nor the safety copy is left.
TEST_F(SafeSaveTest, AFailingWriterLeavesThePreviousBytesAndNoLeftovers) {
    struct Row {
        const char* sentence;
        ContentWriter write;
    };
    const Row rows[] = {
        {"the writer fails before writing anything", [](platform::FileHandle) { return false; }},
        {"the writer fails after some bytes",
         [](platform::FileHandle file) {
             (void)platform::WriteAll(file, "part", 4);
             return false;
         }},
        {"the writer throws after some bytes",
         [](platform::FileHandle file) -> bool {
             (void)platform::WriteAll(file, "part", 4);
             throw std::runtime_error("writer failed");
         }},
        {"the disk fills under the writer",
         [](platform::FileHandle file) {
             platform::SetWriteFailureAfter(3);
             const bool ok = platform::WriteAll(file, kAfter.data(), kAfter.size()).Ok();
             platform::SetWriteFailureAfter(-1);
             return ok;
         }},
    };
    const std::string other = folder / "other.bin";
    for (const bool inPlace : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.sentence) + (inPlace ? ", in place" : ", by a rename"));
            fs::remove(other);
            WriteFile(file, kBefore);
            ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            Names expected{"data.bin"};
            if (inPlace) {
                ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
                expected.insert("other.bin");
            }
            const ino_t inode = StatOf(file).st_ino;
            bool saved = true;
            try {
                saved = Save(row.write);
            } catch (const std::runtime_error&) {
                saved = false;
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(Contents(file), kBefore);
            EXPECT_EQ(StatOf(file).st_ino, inode);
            EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
            EXPECT_EQ(Listing(folder.Path()), expected);
        }
    }
}

// Another user who may write in the folder swaps the safety copy for a link to a private file
// of the saver while the file is written in place, and the write then fails. The previous bytes
// come back from the copy as it was made, never from what the name leads to now; the planted
// link is not the save's to remove.
TEST_F(SafeSaveTest, TheRestoreAfterAFailedWriteInPlaceReadsTheCopyItMade) {
    const std::string secret = folder / "secret.bin";
    const std::string backup = file + ".bak";
    WriteFile(file, kBefore);
    WriteFile(secret, "the saver's private bytes");
    ASSERT_EQ(link(file.c_str(), (folder / "other.bin").c_str()), 0);
    bool swapped = false;
    EXPECT_FALSE(Save([&](platform::FileHandle handle) {
        swapped = fs::remove(backup);
        fs::create_symlink(secret, backup);
        (void)platform::WriteAll(handle, "part", 4);
        return false;
    }));
    EXPECT_TRUE(swapped) << "the save made no safety copy";
    EXPECT_EQ(Contents(file), kBefore);
    EXPECT_EQ(Contents(folder / "other.bin"), kBefore);
    EXPECT_EQ(Contents(secret), "the saver's private bytes");
    EXPECT_TRUE(fs::is_symlink(backup));
}

TEST_F(SafeSaveTest, AFailingWriterOfANewFileLeavesNothing) {
    EXPECT_FALSE(Save([](platform::FileHandle file) {
        (void)platform::WriteAll(file, "part", 4);
        return false;
    }));
    EXPECT_TRUE(Listing(folder.Path()).empty());
}

// A real limit of the kernel rather than a seam: the writer's bytes exceed the file-size limit
// of a child, whose safety copy of the small previous file still fits.
TEST_F(SafeSaveTest, AFileSizeLimitStopsTheWriterAndThePreviousFileStays) {
    const std::string other = folder / "other.bin";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by a rename");
        fs::remove(other);
        WriteFile(file, kBefore);
        if (inPlace) {
            ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        }
        const int code = testing_shared::ExitCodeUnderFileSizeLimit(
            1000, [&] { return Save(Writing(std::string(4096, 'x'))) ? 1 : 0; });
        ASSERT_GE(code, 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Contents(file), kBefore);
        const Names expected = inPlace ? Names{"data.bin", "other.bin"} : Names{"data.bin"};
        EXPECT_EQ(Listing(folder.Path()), expected);
    }
}

// A path of 4,080 bytes leaves no room for the 21 more bytes of a temporary name: the save must
// never name a file by its whole path. Each way of saving is taken once.
TEST_F(SafeSaveTest, APathNearTheSystemsLimitSaves) {
    std::string deep = folder.Path();
    const std::string leaf = "/data.bin";
    while (deep.size() + leaf.size() < 4080) {
        const std::size_t room = 4080 - leaf.size() - deep.size() - 1;
        deep += "/" + std::string(std::min<std::size_t>(room, 200), 'd');
    }
    ASSERT_TRUE(fs::create_directories(deep));
    const std::string longFile = deep + leaf;
    ASSERT_EQ(longFile.size(), 4080u);
    const std::string other = deep + "/other.bin";
    for (const char* way : {"a new file", "by a rename", "in place"}) {
        SCOPED_TRACE(way);
        fs::remove(longFile);
        fs::remove(other);
        if (std::string(way) != "a new file") {
            WriteFile(longFile, kBefore);
        }
        if (std::string(way) == "in place") {
            ASSERT_EQ(link(longFile.c_str(), other.c_str()), 0);
        }
        EXPECT_TRUE(SaveFileSafely(longFile.c_str(), Writing(kAfter)));
        EXPECT_EQ(Contents(longFile), kAfter);
        const Names expected =
            std::string(way) == "in place" ? Names{"data.bin", "other.bin"} : Names{"data.bin"};
        EXPECT_EQ(Listing(deep), expected);
    }
}

// The folder that holds the file is moved away and an empty one put in its place while the new
// bytes are written. The save holds the folder it started in: the file it looked at gets the new
// bytes there, nothing goes into the folder that now has the path, and no safety copy is left.
TEST_F(SafeSaveTest, AFolderSwappedDuringTheSaveCannotRedirectTheNewFile) {
    const std::string original = folder / "settings";
    const std::string moved = folder / "moved";
    const std::string inside = original + "/data.bin";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by a rename");
        fs::remove_all(original);
        fs::remove_all(moved);
        fs::create_directory(original);
        WriteFile(inside, kBefore);
        if (inPlace) {
            ASSERT_EQ(link(inside.c_str(), (original + "/other.bin").c_str()), 0);
        }
        const ino_t inode = StatOf(inside).st_ino;
        const ContentWriter swapping = [&](platform::FileHandle handle) {
            fs::rename(original, moved);
            fs::create_directory(original);
            return Writing(kAfter)(handle);
        };
        EXPECT_TRUE(SaveFileSafely(inside.c_str(), swapping));
        EXPECT_TRUE(Listing(original).empty());
        EXPECT_EQ(Contents(moved + "/data.bin"), kAfter);
        EXPECT_EQ(StatOf(moved + "/data.bin").st_ino == inode, inPlace);
        const Names expected = inPlace ? Names{"data.bin", "other.bin"} : Names{"data.bin"};
        EXPECT_EQ(Listing(moved), expected);
    }
}

// The identity of the file as it was loaded goes with the save: a name that leads elsewhere by
// then is refused before anything is written, and every file stays as it was.
TEST_F(SafeSaveTest, ANameThatNoLongerLeadsToTheLoadedFileIsRefused) {
    const std::string elsewhere = folder / "private.bin";
    const std::string kPrivate = "bytes that were never loaded";
    struct Row {
        const char* sentence;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"the name became a link to another file",
         [&] {
             fs::remove(file);
             fs::create_symlink(elsewhere, file);
         }},
        {"another file was renamed over the name",
         [&] {
             WriteFile(folder / "planted.bin", kPrivate);
             fs::rename(folder / "planted.bin", file);
         }},
        {"the file is gone", [&] { fs::remove(file); }},
    };
    for (const bool inPlace : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.sentence) + (inPlace ? ", in place" : ", by a rename"));
            for (const auto& entry : fs::directory_iterator(folder.Path())) {
                fs::remove(entry.path());
            }
            WriteFile(file, kBefore);
            WriteFile(elsewhere, kPrivate);
            if (inPlace) {
                ASSERT_EQ(link(file.c_str(), (folder / "other.bin").c_str()), 0);
            }
            const std::optional<FileIdentity> loaded = IdentifyFile(file.c_str());
            ASSERT_TRUE(loaded.has_value());
            row.change();
            const Names before = Listing(folder.Path());
            int calls = 0;
            EXPECT_FALSE(SaveFileSafely(
                file.c_str(),
                [&](platform::FileHandle handle) {
                    ++calls;
                    return Writing(kAfter)(handle);
                },
                loaded));
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(Contents(elsewhere), kPrivate);
            EXPECT_EQ(Listing(folder.Path()), before);
            if (inPlace) {
                EXPECT_EQ(Contents(folder / "other.bin"), kBefore);
            }
        }
    }
}

// The file that was loaded saves, also through a link that was there at the load, and each save
// gives the identity that the next one expects: a rename makes a new inode.
TEST_F(SafeSaveTest, TheLoadedFileSavesAndEachSaveGivesTheNextExpectation) {
    fs::create_directory(folder / "real");
    const std::string target = folder / "real/target.bin";
    WriteFile(target, kBefore);
    fs::create_symlink("real/target.bin", file);
    std::optional<FileIdentity> expected = IdentifyFile(file.c_str());
    ASSERT_TRUE(expected.has_value());
    for (const std::string bytes : {"first save", "second save", "third save"}) {
        SCOPED_TRACE(bytes);
        FileIdentity saved;
        EXPECT_TRUE(SaveFileSafely(file.c_str(), Writing(bytes), expected, &saved));
        EXPECT_EQ(Contents(target), bytes);
        EXPECT_NE(saved, *expected);
        EXPECT_EQ(IdentifyFile(file.c_str()), saved);
        expected = saved;
    }
    EXPECT_TRUE(fs::is_symlink(file));
    // The expectation of a save before the last one is stale now.
    EXPECT_FALSE(SaveFileSafely(file.c_str(), Writing(kAfter), FileIdentity{1, 1}));
    EXPECT_EQ(Contents(target), "third save");
}

// What a save stopped half way can leave beside the file, and what the recovery before a load
// makes of it: a complete copy goes back into the file itself, a partial copy or a second name
// of the file goes, and whatever a save of this user did not make stays as it is.
TEST_F(SafeSaveTest, TheRecoveryBeforeALoadPutsBackOnlyACompleteCopyOfASave) {
    const std::string backup = file + ".bak";
    const std::string other = folder / "other.bin";
    const std::string cut = "previous by";  // a write in place stopped after its first bytes
    enum class Bak { kNone, kCopy, kPartialCopy, kSecondName, kForeignMode, kLink };
    struct Row {
        const char* sentence;
        Bak bak;
        bool fileThere;
        std::string fileAfter;  // "" with fileThere false: still missing
        bool bakStays;
    };
    const Row rows[] = {
        {"no copy: nothing changes", Bak::kNone, true, cut, false},
        {"a complete copy of a save goes back into the cut file", Bak::kCopy, true, kBefore, false},
        {"a copy whose making was cut short goes, the file stays", Bak::kPartialCopy, true, cut,
         false},
        {"a second name of the file goes", Bak::kSecondName, true, cut, false},
        {"a file whose mode no save's copy has stays", Bak::kForeignMode, true, cut, true},
        {"a symbolic link stays", Bak::kLink, true, cut, true},
        {"beside a missing file the copy stays", Bak::kCopy, false, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            fs::remove(entry.path());
        }
        if (row.fileThere) {
            WriteFile(file, cut);
            ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        }
        switch (row.bak) {
            case Bak::kNone:
                break;
            case Bak::kCopy:
            case Bak::kPartialCopy:
            case Bak::kForeignMode:
                WriteFile(backup, row.bak == Bak::kPartialCopy ? "previ" : kBefore);
                ASSERT_EQ(chmod(backup.c_str(), row.bak == Bak::kCopy          ? 0600
                                                : row.bak == Bak::kPartialCopy ? 0
                                                                               : 0644),
                          0);
                break;
            case Bak::kSecondName:
                ASSERT_EQ(link(file.c_str(), backup.c_str()), 0);
                break;
            case Bak::kLink:
                WriteFile(folder / "elsewhere", kBefore);
                fs::create_symlink(folder / "elsewhere", backup);
                break;
        }
        const ino_t inode = row.fileThere ? StatOf(file).st_ino : 0;

        EXPECT_TRUE(RecoverInterruptedSave(file.c_str()));
        if (row.fileThere) {
            EXPECT_EQ(Contents(file), row.fileAfter);
            EXPECT_EQ(Contents(other), row.fileAfter);
            EXPECT_EQ(StatOf(file).st_ino, inode);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(backup)), row.bakStays);
    }
}

// A copy that cannot be put back whole (here beyond a file-size limit) stays, and the recovery
// says that the file must not be loaded: the copy is then the only complete one.
TEST_F(SafeSaveTest, ACopyThatCannotBePutBackStaysAndTheLoadIsStopped) {
    const std::string backup = file + ".bak";
    const std::string previous(4096, 'p');
    WriteFile(file, "cut");
    WriteFile(backup, previous);
    ASSERT_EQ(chmod(backup.c_str(), 0600), 0);
    const int code = testing_shared::ExitCodeUnderFileSizeLimit(
        1000, [&] { return RecoverInterruptedSave(file.c_str()) ? 1 : 0; });
    ASSERT_GE(code, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Contents(backup), previous);
    // Without the limit the next recovery puts it back.
    EXPECT_TRUE(RecoverInterruptedSave(file.c_str()));
    EXPECT_EQ(Contents(file), previous);
    EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});
}

// A save by rename of a file that only its owner may read, caught between its rename and the
// removal of its backup: the backup is the previous file under its second name, with the mode of
// a complete copy, and the save holds the lock of that file. A load meanwhile must leave the new
// file as it is; once the save is over, the same backup is a leftover and is mended as such.
TEST_F(SafeSaveTest, TheBackupOfASaveByRenameThatStillRunsIsNotPutBack) {
    const std::string backup = file + ".bak";
    WriteFile(file, kBefore);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const int held = open(file.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(link(file.c_str(), backup.c_str()), 0);
    const std::string renamed = folder / "data.bin.new";
    WriteFile(renamed, kAfter);
    ASSERT_EQ(chmod(renamed.c_str(), 0600), 0);
    ASSERT_EQ(rename(renamed.c_str(), file.c_str()), 0);

    EXPECT_TRUE(RecoverInterruptedSave(file.c_str()));
    EXPECT_EQ(Contents(file), kAfter);
    EXPECT_EQ(Contents(backup), kBefore);

    close(held);
    EXPECT_TRUE(RecoverInterruptedSave(file.c_str()));
    EXPECT_EQ(Contents(file), kBefore);
    EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});
}

TEST_F(SafeSaveTest, ANameThatCannotBeSavedIsLeftAloneAndTheWriterIsNotCalled) {
    fs::create_directory(file);
    WriteFile(file + "/inside", kBefore);
    const std::string missingFolder = folder / "no such folder/data.bin";
    int calls = 0;
    const ContentWriter counting = [&](platform::FileHandle handle) {
        ++calls;
        return Writing(kAfter)(handle);
    };
    EXPECT_FALSE(SaveFileSafely(file.c_str(), counting));
    EXPECT_FALSE(SaveFileSafely(missingFolder.c_str(), counting));
    EXPECT_FALSE(SaveFileSafely("", counting));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Contents(file + "/inside"), kBefore);
    EXPECT_EQ(Listing(folder.Path()), Names{"data.bin"});
}

}  // namespace
