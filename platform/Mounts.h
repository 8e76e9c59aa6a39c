#pragma once
// The machine's drives as the folder chooser lists them: the mounted file systems with their type
// and volume label, and the folders inside a folder. Paths here are UTF-8, as the OS has them,
// because the folder chooser works with the toolkit's strings: a folder whose name Windows-1251
// cannot hold can still be browsed through.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DriveType { Removable, Fixed, Network, Optical, Ram };

struct MountedFileSystem {
    std::string device;      // as the mount table names it: "/dev/sda1", "server:/export", "tmpfs"
    std::string mountPath;   // absolute, without a final "/" except for the root "/" itself
    std::string fileSystem;  // "ext4", "nfs4", ...
    // A kernel interface such as proc or sysfs, or anything mounted inside one (/dev/shm,
    // /sys/fs/cgroup): never offered as a drive.
    bool pseudo = false;
    bool floppy = false;  // the device is a floppy drive /dev/fd<N>
};

// Every mount of the mount table in mount-path order (bytewise). A path mounted more than once
// counts once, with its last mount, the one that is visible there. An unreadable table gives none.
std::vector<MountedFileSystem> MountedFileSystems();

// The root of a drive: its mount path with a final "/".
std::string DriveRoot(const MountedFileSystem& mount);

// The type by the file system (network, optical, RAM), then by the device (a floppy, or a block
// device whose removable flag is set, also through the disk of a partition); fixed otherwise.
DriveType TypeOfDrive(const MountedFileSystem& mount);

// The label under which /dev/disk/by-label names the mount's device, with udev's \xHH escapes
// decoded; empty when the device has none.
std::string VolumeLabel(const MountedFileSystem& mount);

// The position in mounts of the file system with the longest mount path that holds path (whole
// names: "/mnt/data" holds "/mnt/data/x" but not "/mnt/database"); -1 when none does, also for a
// relative path.
int MountHolding(const std::vector<MountedFileSystem>& mounts, std::string_view path);

// The names of the folders in folder (symbolic links to folders included) that are not hidden,
// that is, do not begin with "."; in the order the OS lists them. A folder that cannot be listed
// gives none.
std::vector<std::string> VisibleSubfolders(const std::string& folder);

// True when path names an existing folder (a symbolic link is followed).
bool IsFolder(const std::string& path);

// The process's current folder without a final "/" (except "/"); empty when it cannot be told.
std::string CurrentFolder();

// Test seams: where the mount table, sysfs and the label links are read from. An empty path
// restores the system's own (/proc/self/mounts, /sys, /dev/disk/by-label).
void SetMountTablePath(const std::string& path);
void SetSysfsRoot(const std::string& path);
void SetLabelFolder(const std::string& path);

}  // namespace platform
