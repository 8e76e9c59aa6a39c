#include "platform/Mounts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace platform {
namespace {

const char* const kSystemMountTable = "/proc/self/mounts";
const char* const kSystemSysfs = "/sys";
const char* const kSystemLabels = "/dev/disk/by-label";

std::string g_mountTable = kSystemMountTable;
std::string g_sysfs = kSystemSysfs;
std::string g_labels = kSystemLabels;

// File systems that are interfaces of the kernel rather than storage.
constexpr std::array<std::string_view, 24> kPseudoFileSystems = {
    "autofs",     "binfmt_misc", "bpf",       "cgroup",   "cgroup2", "configfs",
    "debugfs",    "devpts",      "devtmpfs",  "efivarfs", "fusectl", "hugetlbfs",
    "mqueue",     "nfsd",        "nsfs",      "proc",     "pstore",  "rootfs",
    "rpc_pipefs", "securityfs",  "selinuxfs", "sysfs",    "tracefs", "fuse.portal",
};
constexpr std::array<std::string_view, 7> kNetworkFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
};
constexpr std::array<std::string_view, 2> kOpticalFileSystems = {"iso9660", "udf"};
constexpr std::array<std::string_view, 2> kRamFileSystems = {"tmpfs", "ramfs"};

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The mount table writes a space, a tab, a line end and a backslash in a field as "\" and three
// octal digits.
std::string DecodeOctalEscapes(std::string_view field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// udev names a label link with every byte that is unsafe in a file name as "\x" and two hex
// digits (a space is "\x20").
std::string DecodeHexEscapes(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            HexDigit(name[i + 2]) >= 0 && HexDigit(name[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3]));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

// True when the path lies strictly inside the folder of mountPath.
bool StrictlyInside(std::string_view path, std::string_view mountPath) {
    if (mountPath == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    return path.size() > mountPath.size() && path.substr(0, mountPath.size()) == mountPath &&
           path[mountPath.size()] == '/';
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's name of a block device ("sdb1" for "/dev/sdb1" or a link to it such as
// "/dev/disk/by-uuid/..."); empty for a device that is no path under /dev.
std::string KernelDeviceName(const std::string& device) {
    if (device.rfind("/dev/", 0) != 0) {
        return {};
    }
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved) != nullptr) {
        return BaseName(resolved);
    }
    return BaseName(device);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The first line of a small text file, or nothing when it cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::getline(in, line);
    return true;
}

// A partition has no removable flag of its own; the flag of its disk, the folder above it in
// sysfs, counts.
bool RemovableFlagSet(const std::string& kernelName) {
    if (kernelName.empty()) {
        return false;
    }
    const std::string entry = g_sysfs + "/class/block/" + kernelName;
    std::string flag;
    if (ReadFirstLine(entry + "/removable", flag)) {
        return flag == "1";
    }
    if (FileExists(entry + "/partition") && ReadFirstLine(entry + "/../removable", flag)) {
        return flag == "1";
    }
    return false;
}

bool IsFloppyDevice(std::string_view device) {
    constexpr std::string_view prefix = "/dev/fd";
    return device.size() > prefix.size() && device.substr(0, prefix.size()) == prefix &&
           device[prefix.size()] >= '0' && device[prefix.size()] <= '9';
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace

std::vector<MountedFileSystem> MountedFileSystems() {
    std::ifstream in(g_mountTable);
    // Keyed by mount path: the map keeps the bytewise order and a later mount replaces an
    // earlier one at the same path.
    std::map<std::string, MountedFileSystem> byPath;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string path;
        std::string type;
        if (!(fields >> device >> path >> type)) {
            continue;
        }
        MountedFileSystem mount;
        mount.device = DecodeOctalEscapes(device);
        mount.mountPath = DecodeOctalEscapes(path);
        mount.fileSystem = DecodeOctalEscapes(type);
        if (mount.mountPath.empty() || mount.mountPath.front() != '/') {
            continue;
        }
        while (mount.mountPath.size() > 1 && mount.mountPath.back() == '/') {
            mount.mountPath.pop_back();
        }
        mount.pseudo = IsOneOf(mount.fileSystem, kPseudoFileSystems);
        mount.floppy = IsFloppyDevice(mount.device);
        byPath[mount.mountPath] = std::move(mount);
    }

    std::vector<MountedFileSystem> mounts;
    mounts.reserve(byPath.size());
    for (auto& [path, mount] : byPath) {
        mounts.push_back(std::move(mount));
    }
    for (MountedFileSystem& mount : mounts) {
        for (const MountedFileSystem& other : mounts) {
            if (IsOneOf(other.fileSystem, kPseudoFileSystems) &&
                StrictlyInside(mount.mountPath, other.mountPath)) {
                mount.pseudo = true;
            }
        }
    }
    return mounts;
}

std::string DriveRoot(const MountedFileSystem& mount) {
    return mount.mountPath == "/" ? mount.mountPath : mount.mountPath + "/";
}

DriveType TypeOfDrive(const MountedFileSystem& mount) {
    if (IsOneOf(mount.fileSystem, kNetworkFileSystems)) {
        return DriveType::Network;
    }
    // An optical drive also carries the removable flag, so the file system decides first.
    if (IsOneOf(mount.fileSystem, kOpticalFileSystems)) {
        return DriveType::Optical;
    }
    if (IsOneOf(mount.fileSystem, kRamFileSystems)) {
        return DriveType::Ram;
    }
    if (mount.floppy || RemovableFlagSet(KernelDeviceName(mount.device))) {
        return DriveType::Removable;
    }
    return DriveType::Fixed;
}

std::string VolumeLabel(const MountedFileSystem& mount) {
    const std::string device = KernelDeviceName(mount.device);
    if (device.empty()) {
        return {};
    }
    const DirHandle dir(opendir(g_labels.c_str()));
    if (!dir) {
        return {};
    }
    // Sorted, so that a device with two labels (which udev does not make) still gets the same
    // one every time.
    std::vector<std::string> labels;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::array<char, PATH_MAX> target{};
        const std::string link = g_labels + "/" + name;
        const ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
        if (length <= 0) {
            continue;
        }
        if (BaseName(std::string(target.data(), static_cast<std::size_t>(length))) == device) {
            labels.push_back(DecodeHexEscapes(name));
        }
    }
    if (labels.empty()) {
        return {};
    }
    std::sort(labels.begin(), labels.end());
    return labels.front();
}

int MountHolding(const std::vector<MountedFileSystem>& mounts, std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return -1;
    }
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const std::string& mountPath = mounts[i].mountPath;
        const bool holds = mountPath == "/" || path == mountPath || StrictlyInside(path, mountPath);
        if (holds && (best < 0 || mountPath.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = mountPath.size();
        }
    }
    return best;
}

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
    std::vector<std::string> names;
    const DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
        return names;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // "." and ".." begin with "." as well.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            isFolder = IsFolder(prefix + name);
        }
        if (isFolder) {
            names.push_back(name);
        }
    }
    return names;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return buffer.data();
        }
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

void SetMountTablePath(const std::string& path) {
    g_mountTable = path.empty() ? kSystemMountTable : path;
}

void SetSysfsRoot(const std::string& path) {
    g_sysfs = path.empty() ? kSystemSysfs : path;
}

void SetLabelFolder(const std::string& path) {
    g_labels = path.empty() ? kSystemLabels : path;
}

}  // namespace platform
