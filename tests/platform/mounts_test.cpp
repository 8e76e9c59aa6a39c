// Tests of the drives and folder listings of the folder chooser. The mount table, sysfs and the
// label links are fixtures written by the test, so nothing depends on this machine's mounts.

#include "platform/Mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Each line has the fields of /proc/mounts: device, mount path, file system, options and two
// numbers. The table writes a space inside a path as the four characters \040, octal for 32. The
// last line has too few fields and must be skipped.
const char* const kMountTable =
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "proc /proc proc rw 0 0\n"
    "sysfs /sys sysfs rw 0 0\n"
    "tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
    "devtmpfs /dev devtmpfs rw 0 0\n"
    "tmpfs /dev/shm tmpfs rw 0 0\n"
    "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
    "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
    "server:/export /mnt/nfs nfs4 rw 0 0\n"
    "//server/share /mnt/share cifs rw 0 0\n"
    "user@host:/x /mnt/ssh fuse.sshfs rw 0 0\n"
    "tmpfs /run tmpfs rw 0 0\n"
    "/dev/fd0 /media/floppy vfat rw 0 0\n"
    "/dev/sdc /mnt/data ext4 rw 0 0\n"
    "/dev/sdd1 /mnt/data ext4 rw 0 0\n"
    "ramfs /mnt/ram ramfs rw 0 0\n"
    "/dev/sde1 /mnt/udf udf ro 0 0\n"
    "broken line\n";

// Builds a small machine out of files in a scratch folder and points the platform functions at it.
// Each test gets a fresh folder, so it may add entries of its own without disturbing another.
class MountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path, folder_ / "mounts" would be "/mounts" and the fixture would write to
        // the root folder. A fatal failure here also keeps the test body from running.
        ASSERT_FALSE(folder_.Path().empty());
        Write("mounts", kMountTable);
        // sysfs: a removable disk sdb with its partition sdb1, an optical drive (also
        // removable), a fixed disk sda with its partition sda1 and a fixed disk sdc.
        Write("sys/devices/sdb/removable", "1\n");
        // The partition's folder has no removable file of its own; the flag lies one level up, in
        // the folder of the disk.
        Write("sys/devices/sdb/sdb1/partition", "1\n");
        Write("sys/devices/sr0/removable", "1\n");
        Write("sys/devices/sda/removable", "0\n");
        Write("sys/devices/sda/sda1/partition", "1\n");
        // sdd carries the mount that is seen at /mnt/data. sdc, mounted there earlier, is covered
        // by it and gets no sysfs entry.
        Write("sys/devices/sdd/removable", "0\n");
        Write("sys/devices/sdd/sdd1/partition", "1\n");
        // Link does not make parent folders as Write does, so the folders that hold only links are
        // made first.
        fs::create_directories(folder_ / "sys/class/block");
        // The target is relative to the link's own folder, so it leads to sys/devices/sdb/sdb1
        // inside the fixture, and its parent is the disk.
        Link("../../devices/sdb/sdb1", "sys/class/block/sdb1");
        Link("../../devices/sr0", "sys/class/block/sr0");
        Link("../../devices/sda/sda1", "sys/class/block/sda1");
        Link("../../devices/sdd/sdd1", "sys/class/block/sdd1");
        fs::create_directories(folder_ / "by-label");
        // From by-label this target leads out of the fixture, to /tmp/sdd1. Finding a label must
        // therefore not depend on the target being there.
        Link("../../sdd1", "by-label/DATA");
        Link("../../sdb1", "by-label/USB\\x20STICK");
        // Eight escaped bytes that form four Cyrillic letters in UTF-8: \xd0\x94 is Д, and the
        // whole name reads ДИСК.
        Link("../../sr0", "by-label/\\xd0\\x94\\xd0\\x98\\xd0\\xa1\\xd0\\x9a");
        platform::SetMountTablePath(folder_ / "mounts");
        platform::SetSysfsRoot(folder_ / "sys");
        platform::SetLabelFolder(folder_ / "by-label");
    }
    void TearDown() override {
        // The three settings belong to the platform code and outlive the fixture, so they are
        // given up before folder_ is destroyed and its files go.
        platform::SetMountTablePath("");
        platform::SetSysfsRoot("");
        platform::SetLabelFolder("");
    }

    void Write(const std::string& name, const std::string& text) const {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before anything reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    void Link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, folder_ / name);
    }

    // The result points into mounts and holds only while that vector lives unchanged; it is null
    // when no mount has exactly this path.
    static const platform::MountedFileSystem* Find(
        const std::vector<platform::MountedFileSystem>& mounts, const std::string& path) {
        for (const auto& mount : mounts) {
            if (mount.mountPath == path) {
                return &mount;
            }
        }
        return nullptr;
    }

    testing_shared::ScratchFolder folder_{"orvanta-mounts-"};
};

TEST_F(MountsTest, TheTableIsReadInMountPathOrderOnceForEveryPath) {
    const auto mounts = platform::MountedFileSystems();
    std::vector<std::string> paths;
    for (const auto& mount : mounts) {
        paths.push_back(mount.mountPath);
    }
    // Eighteen lines give sixteen paths: the broken one is dropped and the two for /mnt/data
    // become one.
    const std::vector<std::string> expected = {
        "/",         "/dev",     "/dev/shm", "/media/cdrom",   "/media/floppy", "/media/usb stick",
        "/mnt/data", "/mnt/nfs", "/mnt/ram", "/mnt/share",     "/mnt/ssh",      "/mnt/udf",
        "/proc",     "/run",     "/sys",     "/sys/fs/cgroup",
    };
    EXPECT_EQ(paths, expected);
    // The later of two mounts at one path is the one that is seen there.
    ASSERT_NE(Find(mounts, "/mnt/data"), nullptr);
    EXPECT_EQ(Find(mounts, "/mnt/data")->device, "/dev/sdd1");
    EXPECT_EQ(Find(mounts, "/media/usb stick")->fileSystem, "vfat");
}

TEST_F(MountsTest, KernelInterfacesAndWhatIsMountedInsideThemArePseudo) {
    const auto mounts = platform::MountedFileSystems();
    struct Case {
        const char* path;
        bool pseudo;
        bool floppy;
    };
    // /dev/shm and /run are both tmpfs, but only the first lies inside a kernel mount, so the file
    // system's name alone cannot decide.
    const Case cases[] = {
        {"/", false, false},         {"/proc", true, false},
        {"/sys", true, false},       {"/sys/fs/cgroup", true, false},
        {"/dev", true, false},       {"/dev/shm", true, false},
        {"/run", false, false},      {"/media/floppy", false, true},
        {"/mnt/data", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* mount = Find(mounts, c.path);
        // The lines below use the pointer, so a missing mount has to end the test here.
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(mount->pseudo, c.pseudo);
        EXPECT_EQ(mount->floppy, c.floppy);
    }
}

TEST_F(MountsTest, DriveTypesComeFromTheFileSystemThenTheDevice) {
    const auto mounts = platform::MountedFileSystems();
    using platform::DriveType;
    struct Case {
        const char* path;
        DriveType type;
    };
    // /dev/fd0 and /dev/sde1 have no sysfs entry, so their types must come from the mount table:
    // nothing else in the fixture describes them.
    const Case cases[] = {
        {"/", DriveType::Fixed},                     // a partition of a fixed disk
        {"/mnt/data", DriveType::Fixed},             // the same, with a label
        {"/media/usb stick", DriveType::Removable},  // the flag of the partition's disk
        {"/media/floppy", DriveType::Removable},     // a floppy drive
        {"/media/cdrom", DriveType::Optical},        // removable by its flag, optical by iso9660
        {"/mnt/udf", DriveType::Optical},
        {"/mnt/nfs", DriveType::Network},
        {"/mnt/share", DriveType::Network},
        {"/mnt/ssh", DriveType::Network},
        {"/run", DriveType::Ram},
        {"/mnt/ram", DriveType::Ram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* mount = Find(mounts, c.path);
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(platform::TypeOfDrive(*mount), c.type);
    }
}

TEST_F(MountsTest, LabelsComeFromTheLabelLinksWithTheirEscapesDecoded) {
    const auto mounts = platform::MountedFileSystems();
    struct Case {
        const char* path;
        const char* label;
    };
    // The lookup goes from mount path to device to link: /media/usb stick is on /dev/sdb1, the
    // link ending in sdb1 is USB\x20STICK, and \x20 becomes a space.
    const Case cases[] = {
        {"/mnt/data", "DATA"},
        {"/media/usb stick", "USB STICK"},
        {"/media/cdrom", "ДИСК"},
        {"/", ""},         // a device without a label link
        {"/mnt/nfs", ""},  // no device under /dev
        {"/run", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* mount = Find(mounts, c.path);
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(platform::VolumeLabel(*mount), c.label);
    }
}

TEST_F(MountsTest, ARootIsTheMountPathWithAFinalSlash) {
    // Only mountPath is filled in, as the root has to follow from it alone. "/" already ends in a
    // slash and must not get a second one.
    platform::MountedFileSystem mount;
    mount.mountPath = "/";
    EXPECT_EQ(platform::DriveRoot(mount), "/");
    mount.mountPath = "/mnt/data";
    EXPECT_EQ(platform::DriveRoot(mount), "/mnt/data/");
}

TEST_F(MountsTest, APathBelongsToTheLongestMountPathThatHoldsIt) {
    const auto mounts = platform::MountedFileSystems();
    struct Case {
        const char* path;
        const char* mountPath;  // null: no file system holds it
    };
    // A match must end at a slash or at the end of the path: "/mnt/database/" starts with
    // "/mnt/data", but 'b' follows, so it falls back to "/". A relative path does not even belong
    // to "/".
    const Case cases[] = {
        {"/mnt/data/x/y/", "/mnt/data"},
        {"/mnt/data/", "/mnt/data"},
        {"/mnt/data", "/mnt/data"},
        {"/mnt/database/", "/"},
        {"/mnt/", "/"},
        {"/", "/"},
        {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup"},
        {"/media/usb stick/a", "/media/usb stick"},
        {"relative/path", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int index = platform::MountHolding(mounts, c.path);
        if (c.mountPath == nullptr) {
            EXPECT_EQ(index, -1);
        } else {
            // Without this check an index of -1 would turn into a huge std::size_t and read
            // outside the vector.
            ASSERT_GE(index, 0);
            EXPECT_EQ(mounts[static_cast<std::size_t>(index)].mountPath, c.mountPath);
        }
    }
    // "/" sorts first, so leaving out the first element removes the root mount, the fallback for
    // every absolute path. The next line confirms that nothing else was lost.
    std::vector<platform::MountedFileSystem> withoutRoot(mounts.begin() + 1, mounts.end());
    ASSERT_EQ(withoutRoot.front().mountPath, "/dev");
    EXPECT_EQ(platform::MountHolding(withoutRoot, "/home/user/"), -1);
}

TEST_F(MountsTest, AMissingTableGivesNoMounts) {
    // TearDown resets the path, so the missing table does not reach the next test.
    platform::SetMountTablePath(folder_ / "missing");
    EXPECT_TRUE(platform::MountedFileSystems().empty());
}

TEST_F(MountsTest, OnlyVisibleFoldersAreListed) {
    const std::string tree = folder_ / "tree";
    for (const char* name : {"a", "B", ".hidden", "Папка", "with space"}) {
        fs::create_directories(tree + "/" + name);
    }
    Write("tree/file.txt", "x");
    Write("tree/.profile", "x");
    // A link is judged by what it leads to, but hidden by its own name: .hidden-link leads to the
    // same folder and is left out.
    Link("a", "tree/link-to-folder");
    Link("file.txt", "tree/link-to-file");
    Link("missing", "tree/broken-link");
    Link("a", "tree/.hidden-link");
    for (const std::string& path : {tree, tree + "/"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> names = platform::VisibleSubfolders(path);
        // The order of a folder listing is not fixed, so the names are sorted by bytes: "B" (0x42)
        // before "a" (0x61), and the Cyrillic name last.
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected = {"B", "a", "link-to-folder", "with space",
                                                   "Папка"};
        EXPECT_EQ(names, expected);
    }
    // A path that cannot be listed gives an empty result, just as a folder without visible
    // subfolders would.
    EXPECT_TRUE(platform::VisibleSubfolders(tree + "/file.txt").empty());
    EXPECT_TRUE(platform::VisibleSubfolders(tree + "/missing").empty());
}

TEST_F(MountsTest, FolderTestFollowsLinks) {
    fs::create_directories(folder_ / "dir");
    Write("file", "x");
    Link("dir", "link");
    struct Case {
        // A std::string, because folder_ / "dir" returns a temporary; a const char* into it would
        // dangle once the table is built.
        std::string path;
        bool folder;
    };
    const Case cases[] = {
        {folder_ / "dir", true},
        {folder_ / "dir/", true},
        {folder_ / "link", true},
        {folder_ / "file", false},
        {folder_ / "file/", false},
        {folder_ / "none", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::IsFolder(c.path), c.folder);
    }
}

// The working folder is shared by the whole process, so the results are gathered first and
// compared only after the old folder is back.
TEST_F(MountsTest, TheCurrentFolderIsTheProcesssWorkingFolder) {
    const std::string before = platform::CurrentFolder();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    const std::string inside = platform::CurrentFolder();
    ASSERT_EQ(chdir("/"), 0);
    const std::string atRoot = platform::CurrentFolder();
    ASSERT_EQ(chdir(before.c_str()), 0);
    // The system reports the working folder with links resolved, so the expected path is made
    // canonical in case /tmp is itself a link.
    EXPECT_EQ(inside, fs::canonical(folder_.Path()).string());
    EXPECT_EQ(atRoot, "/");
}

}  // namespace
