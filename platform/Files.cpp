#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Codepage.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {
namespace {

// The remaining bytes the write seam lets through; negative when the seam is off.
std::int64_t g_writeBudget = -1;

// Runs a system call again for as long as a signal interrupts it (-1 with EINTR): none of the
// calls retried this way has done anything when it was interrupted.
template <typename Call>
auto Retrying(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

// The name /proc/self/fd/N of an open file, through which a nameless file gets its first name.
std::string ProcFdName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Longest chain of symbolic links that ResolveLinks follows, as the kernel's own limit.
constexpr int kMaxLinkDepth = 40;

// The UTF-8 form of a 1251 name, or nothing for a missing or empty name (errno ENOENT, as the
// OS would answer for an empty path).
std::optional<std::string> OsName(const char* name1251) {
    if (name1251 == nullptr || *name1251 == '\0') {
        errno = ENOENT;
        return std::nullopt;
    }
    return Cp1251ToUtf8(name1251);
}

// The folder part of a UTF-8 path: "." for a bare name, "/" for a name right under the root.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// The open file fd when it is a regular file, now in blocking mode; otherwise it is closed.
int KeepIfRegular(int fd) {
    struct stat st;
    if (Retrying([&] { return fstat(fd, &st); }) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return kInvalidFile;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return kInvalidFile;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return kInvalidFile;
    }
    return fd;
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO or a device from blocking the open;
// such names are refused by the type check and the flag is cleared for a regular file.
int OpenRegularForReading(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    const int fd = Retrying([&] { return open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    return fd < 0 ? kInvalidFile : KeepIfRegular(fd);
}

// write() until every byte is out. EINTR is retried; an error or a write that makes no progress
// is a failure, because a full disk can show up as either.
bool WriteLoop(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const std::size_t chunk = std::min<std::size_t>(n, SSIZE_MAX);
        const ssize_t done = write(fd, p, chunk);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// What the save and its tests need to know of a file.
FileInfo Describe(const struct stat& st) {
    FileInfo info;
    info.exists = true;
    info.isRegular = S_ISREG(st.st_mode);
    info.isFolder = S_ISDIR(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.uid = static_cast<unsigned>(st.st_uid);
    info.gid = static_cast<unsigned>(st.st_gid);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

// The target of the symbolic link `path`, read with a buffer that grows until it holds it.
std::optional<std::string> ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t len =
            Retrying([&] { return readlink(path.c_str(), buffer.data(), buffer.size()); });
        if (len < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(len) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(len));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool CanOpenForReading(const char* name1251) {
    const int fd = OpenRegularForReading(name1251);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

FileHandle OpenForReading(const char* name1251) {
    return OpenRegularForReading(name1251);
}

FileHandle CreateForWriting(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    const int fd = Retrying(
        [&] { return open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle CreateNew(const char* name1251, unsigned mode) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    const int fd = Retrying([&] {
        return open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
    });
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle CreateNameless(const char* besideName1251, unsigned mode, bool& unsupported) {
    unsupported = false;
    const auto name = OsName(besideName1251);
    if (!name) {
        return kInvalidFile;
    }
    // The file gets its name through /proc/self/fd; without /proc it could never get one.
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) {
        unsupported = true;
        errno = EOPNOTSUPP;
        return kInvalidFile;
    }
    const std::string folder = FolderOf(*name);
    const int fd = Retrying([&] {
        return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
    });
    if (fd < 0) {
        // Kernels and file systems without O_TMPFILE answer in one of these ways.
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return kInvalidFile;
    }
    return fd;
}

bool NameNamelessFile(FileHandle file, const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return false;
    }
    const std::string source = ProcFdName(file);
    return Retrying([&] {
               return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW);
           }) == 0;
}

FileHandle OpenForOverwriting(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    const int fd = Retrying(
        [&] { return open(name->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
    return fd < 0 ? kInvalidFile : KeepIfRegular(fd);
}

bool TruncateFile(FileHandle file, std::uint64_t size) {
    return Retrying([&] { return ftruncate(file, static_cast<off_t>(size)); }) == 0;
}

bool FileSize(FileHandle file, std::uint64_t& size) {
    struct stat st;
    if (Retrying([&] { return fstat(file, &st); }) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool ReadBytes(FileHandle file, void* buffer, std::size_t n, std::size_t& got) {
    // Like the read call it stands for, this fills the buffer unless the file ends first.
    got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < n) {
        const std::size_t chunk = std::min<std::size_t>(n - got, SSIZE_MAX);
        const ssize_t done = read(file, p + got, chunk);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (done == 0) {
            break;
        }
        got += static_cast<std::size_t>(done);
    }
    return true;
}

bool WriteAll(FileHandle file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    if (g_writeBudget < 0) {
        return WriteLoop(file, p, n);
    }
    // The seam writes what the budget allows, then fails as a full disk does.
    const std::size_t allowed = std::min<std::size_t>(n, static_cast<std::size_t>(g_writeBudget));
    const bool ok = WriteLoop(file, p, allowed);
    g_writeBudget -= static_cast<std::int64_t>(allowed);
    if (!ok) {
        return false;
    }
    if (allowed < n) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool SyncFile(FileHandle file) {
    return Retrying([&] { return fsync(file); }) == 0;
}

bool CloseFile(FileHandle file) {
    if (file < 0) {
        errno = EBADF;
        return false;
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never retried; the
    // interruption loses nothing, since every file whose bytes matter was flushed before.
    return close(file) == 0 || errno == EINTR;
}

bool MoveNoReplace(const char* from1251, const char* to1251) {
    const auto from = OsName(from1251);
    const auto to = OsName(to1251);
    if (!from || !to) {
        return false;
    }
    if (Retrying([&] {
            return renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE);
        }) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: link() refuses an existing target just as well,
    // and removing the old name completes the move.
    if (Retrying([&] { return link(from->c_str(), to->c_str()); }) != 0) {
        return false;
    }
    if (Retrying([&] { return unlink(from->c_str()); }) != 0) {
        const int saved = errno;
        Retrying([&] { return unlink(to->c_str()); });
        errno = saved;
        return false;
    }
    return true;
}

bool MoveReplace(const char* from1251, const char* to1251) {
    const auto from = OsName(from1251);
    const auto to = OsName(to1251);
    return from && to && Retrying([&] { return rename(from->c_str(), to->c_str()); }) == 0;
}

bool HardLink(const char* existing1251, const char* newName1251) {
    const auto existing = OsName(existing1251);
    const auto newName = OsName(newName1251);
    return existing && newName &&
           Retrying([&] { return link(existing->c_str(), newName->c_str()); }) == 0;
}

bool DeleteFile(const char* name1251) {
    const auto name = OsName(name1251);
    return name && Retrying([&] { return unlink(name->c_str()); }) == 0;
}

bool SyncFolderOf(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return false;
    }
    const std::string folder = FolderOf(*name);
    const int fd =
        Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return false;
    }
    // A file system that cannot flush a folder says EINVAL; it has nothing to flush then.
    const bool ok = Retrying([&] { return fsync(fd); }) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

FileInfo StatName(const char* name1251) {
    FileInfo info;
    const auto name = OsName(name1251);
    struct stat st;
    if (!name || Retrying([&] { return lstat(name->c_str(), &st); }) != 0) {
        info.missing = errno == ENOENT;
        return info;
    }
    return Describe(st);
}

FileInfo StatFile(FileHandle file) {
    struct stat st;
    if (Retrying([&] { return fstat(file, &st); }) != 0) {
        return FileInfo{};
    }
    return Describe(st);
}

std::string ResolveLinks(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return {};
    }
    std::string current = *name;
    bool followed = false;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        struct stat st;
        if (Retrying([&] { return lstat(current.c_str(), &st); }) != 0) {
            // A name that does not exist yet (or a link to one) is where a save creates the
            // file; any other error leaves the name unusable.
            if (errno != ENOENT) {
                return {};
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            break;
        }
        if (depth == kMaxLinkDepth) {
            errno = ELOOP;
            return {};
        }
        const auto target = ReadLink(current);
        if (!target || target->empty()) {
            return {};
        }
        if ((*target)[0] == '/') {
            current = *target;
        } else {
            // A relative target is read from the folder that holds the link.
            std::string folder = FolderOf(current);
            if (folder[0] != '/') {
                char cwd[PATH_MAX];
                if (getcwd(cwd, sizeof cwd) == nullptr) {
                    return {};
                }
                folder = folder == "." ? std::string(cwd) : std::string(cwd) + "/" + folder;
            }
            current = folder == "/" ? "/" + *target : folder + "/" + *target;
        }
        followed = true;
    }
    if (!followed) {
        return name1251;
    }
    // A target whose name the code page cannot hold could not be reached again through 1251.
    std::string result = Utf8ToCp1251(current);
    if (Cp1251ToUtf8(result) != current) {
        errno = EILSEQ;
        return {};
    }
    return result;
}

bool SetMode(FileHandle file, unsigned mode) {
    return Retrying([&] { return fchmod(file, static_cast<mode_t>(mode & 07777)); }) == 0;
}

bool SetOwner(FileHandle file, unsigned uid, unsigned gid) {
    return Retrying(
               [&] { return fchown(file, static_cast<uid_t>(uid), static_cast<gid_t>(gid)); }) == 0;
}

bool ListAttributeNames(FileHandle file, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = Retrying([&] { return flistxattr(file, nullptr, 0); });
        if (size < 0) {
            // A file system without extended attributes has none to keep.
            return errno == ENOTSUP || errno == ENOSYS;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got =
            size == 0 ? 0 : Retrying([&] { return flistxattr(file, list.data(), list.size()); });
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: the list grew meanwhile; ask for its size again
            return false;
        }
    }
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end =
            std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') -
            list.begin();
        if (end > start) {
            names.emplace_back(list.data() + start, end - start);
        }
        start = end + 1;
    }
    return true;
}

bool ReadAttributes(FileHandle file, std::vector<ExtendedAttribute>& attributes) {
    attributes.clear();
    std::vector<std::string> names;
    if (!ListAttributeNames(file, names)) {
        return false;
    }
    for (std::string& name : names) {
        std::string value;
        bool gone = false;
        for (;;) {
            const ssize_t size =
                Retrying([&] { return fgetxattr(file, name.c_str(), nullptr, 0); });
            if (size < 0) {
                gone = errno == ENODATA;  // removed since the list was read
                if (!gone) {
                    return false;
                }
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = size == 0 ? 0 : Retrying([&] {
                return fgetxattr(file, name.c_str(), value.data(), value.size());
            });
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE) {
                return false;
            }
        }
        if (!gone) {
            attributes.push_back({std::move(name), std::move(value)});
        }
    }
    return true;
}

bool WriteAttribute(FileHandle file, const ExtendedAttribute& attribute) {
    return Retrying([&] {
               return fsetxattr(file, attribute.name.c_str(), attribute.value.data(),
                                attribute.value.size(), 0);
           }) == 0;
}

bool RemoveAttribute(FileHandle file, const std::string& name) {
    return Retrying([&] { return fremovexattr(file, name.c_str()); }) == 0 || errno == ENODATA;
}

void SetWriteFailureAfter(std::int64_t bytes) {
    g_writeBudget = bytes < 0 ? -1 : bytes;
}

}  // namespace platform
