#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "platform/Codepage.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {
namespace {

// The remaining bytes the write seam lets through; negative when the seam is off.
std::int64_t g_writeBudget = -1;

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

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO or a device from blocking the open;
// such names are refused by the type check and the flag is cleared for a regular file.
int OpenRegularForReading(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    int fd;
    do {
        fd = open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return kInvalidFile;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return kInvalidFile;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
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

// The target of the symbolic link `path`, read with a buffer that grows until it holds it.
std::optional<std::string> ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t len = readlink(path.c_str(), buffer.data(), buffer.size());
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
    int fd;
    do {
        fd = open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle CreateNew(const char* name1251, unsigned mode) {
    const auto name = OsName(name1251);
    if (!name) {
        return kInvalidFile;
    }
    int fd;
    do {
        fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(mode & 07777));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : fd;
}

bool FileSize(FileHandle file, std::uint64_t& size) {
    struct stat st;
    if (fstat(file, &st) != 0) {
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
    return fsync(file) == 0;
}

void CloseFile(FileHandle file) {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (file >= 0) {
        close(file);
    }
}

bool MoveNoReplace(const char* from1251, const char* to1251) {
    const auto from = OsName(from1251);
    const auto to = OsName(to1251);
    if (!from || !to) {
        return false;
    }
    if (syscall(SYS_renameat2, AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: link() refuses an existing target just as well,
    // and removing the old name completes the move.
    if (link(from->c_str(), to->c_str()) != 0) {
        return false;
    }
    if (unlink(from->c_str()) != 0) {
        const int saved = errno;
        unlink(to->c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool MoveReplace(const char* from1251, const char* to1251) {
    const auto from = OsName(from1251);
    const auto to = OsName(to1251);
    return from && to && rename(from->c_str(), to->c_str()) == 0;
}

bool HardLink(const char* existing1251, const char* newName1251) {
    const auto existing = OsName(existing1251);
    const auto newName = OsName(newName1251);
    return existing && newName && link(existing->c_str(), newName->c_str()) == 0;
}

bool DeleteFile(const char* name1251) {
    const auto name = OsName(name1251);
    return name && unlink(name->c_str()) == 0;
}

bool SyncFolderOf(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return false;
    }
    const int fd = open(FolderOf(*name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A file system that cannot flush a folder says EINVAL; it has nothing to flush then.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

FileInfo StatName(const char* name1251) {
    FileInfo info;
    const auto name = OsName(name1251);
    struct stat st;
    if (!name || lstat(name->c_str(), &st) != 0) {
        return info;
    }
    info.exists = true;
    info.isRegular = S_ISREG(st.st_mode);
    info.isFolder = S_ISDIR(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.uid = static_cast<unsigned>(st.st_uid);
    info.gid = static_cast<unsigned>(st.st_gid);
    return info;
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
        if (lstat(current.c_str(), &st) != 0) {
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
    return fchmod(file, static_cast<mode_t>(mode & 07777)) == 0;
}

bool SetOwner(FileHandle file, unsigned uid, unsigned gid) {
    return fchown(file, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0;
}

void SetWriteFailureAfter(std::int64_t bytes) {
    g_writeBudget = bytes < 0 ? -1 : bytes;
}

}  // namespace platform
