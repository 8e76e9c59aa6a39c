#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Codepage.h"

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

// The UTF-8 form of a 1251 name, or nothing for a missing or empty name, which fails with
// kNoName as the OS answers for an empty path.
std::optional<std::string> OsName(const char* name1251) {
    if (name1251 == nullptr || *name1251 == '\0') {
        return std::nullopt;
    }
    return Cp1251ToUtf8(name1251);
}
constexpr int kNoName = ENOENT;

// The outcome of a call that gives 0 on success and -1 with errno on failure.
Status StatusOf(int result) {
    return result == 0 ? Status() : Status::FromErrno();
}

// The outcome of a call that gives a descriptor, or -1 with errno on failure.
FileResult HandleOf(int fd) {
    return fd < 0 ? FileResult::FromErrno(kInvalidFile) : FileResult(fd);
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

// Closes fd, which is refused for error, and gives that failure.
FileResult Refuse(int fd, int error) {
    close(fd);
    return FileResult::Failure(error, kInvalidFile);
}

// The open file fd when it is a regular file, now in blocking mode; otherwise it is closed.
FileResult KeepIfRegular(int fd) {
    struct stat st;
    if (Retrying([&] { return fstat(fd, &st); }) != 0) {
        return Refuse(fd, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Refuse(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Refuse(fd, errno);
    }
    return fd;
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO or a device from blocking the open;
// such names are refused by the type check and the flag is cleared for a regular file.
FileResult OpenRegularForReading(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    const int fd = Retrying([&] { return open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    return fd < 0 ? FileResult::FromErrno(kInvalidFile) : KeepIfRegular(fd);
}

// write() until every byte is out. EINTR is retried; an error or a write that makes no progress
// is a failure, because a full disk can show up as either.
Status WriteLoop(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const std::size_t chunk = std::min<std::size_t>(n, SSIZE_MAX);
        const ssize_t done = write(fd, p, chunk);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::FromErrno();
        }
        if (done == 0) {
            return Status::Failure(ENOSPC);
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return {};
}

// What the save and its tests need to know of a file.
FileInfo Describe(const struct stat& st) {
    FileInfo info;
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
Result<std::string> ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t len =
            Retrying([&] { return readlink(path.c_str(), buffer.data(), buffer.size()); });
        if (len < 0) {
            return Result<std::string>::FromErrno();
        }
        if (static_cast<std::size_t>(len) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(len));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The end of a chain of symbolic links: the UTF-8 path that no longer is a link, whether it
// exists (and then what it is), and whether any link was followed to reach it.
struct ChainEnd {
    std::string path;
    bool exists = false;
    struct stat st = {};
    bool followed = false;
};

// Follows the symbolic links of the last part of `name` until a name that is no link or does not
// exist. Each link is handed to `check` with its own information before it is followed; a failure
// of the check ends the walk with that failure.
template <typename LinkCheck>
Result<ChainEnd> FollowChain(const std::string& name, LinkCheck check) {
    using End = Result<ChainEnd>;
    ChainEnd end;
    end.path = name;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        if (Retrying([&] { return lstat(end.path.c_str(), &end.st); }) != 0) {
            // A name that does not exist yet (or a link to one) is where a writer creates the
            // file; any other error leaves the name unusable.
            if (errno != ENOENT) {
                return End::FromErrno();
            }
            return end;
        }
        if (!S_ISLNK(end.st.st_mode)) {
            end.exists = true;
            return end;
        }
        if (depth == kMaxLinkDepth) {
            return End::Failure(ELOOP);
        }
        if (const Status allowed = check(end.path, end.st); !allowed) {
            return End::Failure(allowed.Error());
        }
        const Result<std::string> target = ReadLink(end.path);
        if (!target) {
            return End::Failure(target.Error());
        }
        if (target->empty()) {
            return End::Failure(ENOENT);  // as the kernel answers for an empty target
        }
        if ((*target)[0] == '/') {
            end.path = *target;
        } else {
            // A relative target is read from the folder that holds the link.
            std::string folder = FolderOf(end.path);
            if (folder[0] != '/') {
                char cwd[PATH_MAX];
                if (getcwd(cwd, sizeof cwd) == nullptr) {
                    return End::FromErrno();
                }
                folder = folder == "." ? std::string(cwd) : std::string(cwd) + "/" + folder;
            }
            end.path = folder == "/" ? "/" + *target : folder + "/" + *target;
        }
        end.followed = true;
    }
    return End::Failure(ELOOP);
}

// The rule of the kernel's protected_symlinks, widened to every folder that all users may write
// and applied to root as well: a link there is followed only when it belongs to the folder's
// owner or to this process's user, since anyone else may have planted it to make us write
// through it. EACCES, as the kernel answers.
Status MayFollowInSharedFolder(const std::string& link, const struct stat& linkInfo) {
    struct stat folder;
    if (Retrying([&] { return stat(FolderOf(link).c_str(), &folder); }) != 0) {
        return Status::FromErrno();
    }
    const bool shared = (folder.st_mode & S_IWOTH) != 0;
    const bool trusted = linkInfo.st_uid == folder.st_uid || linkInfo.st_uid == geteuid();
    return shared && !trusted ? Status::Failure(EACCES) : Status();
}

// The 1251 form of a UTF-8 path the walk reached. A name that the code page cannot hold could not
// be reached again through 1251.
Result<std::string> To1251(const std::string& utf8) {
    std::string result = Utf8ToCp1251(utf8);
    if (Cp1251ToUtf8(result) != utf8) {
        return Result<std::string>::Failure(EILSEQ);
    }
    return result;
}

}  // namespace

bool CanOpenForReading(const char* name1251) {
    const FileResult file = OpenRegularForReading(name1251);
    if (!file) {
        return false;
    }
    close(file.Value());
    return true;
}

FileResult OpenForReading(const char* name1251) {
    return OpenRegularForReading(name1251);
}

Status TruncateFile(FileHandle file, std::uint64_t size) {
    return StatusOf(Retrying([&] { return ftruncate(file, static_cast<off_t>(size)); }));
}

Result<std::uint64_t> FileSize(FileHandle file) {
    struct stat st;
    if (Retrying([&] { return fstat(file, &st); }) != 0) {
        return Result<std::uint64_t>::FromErrno();
    }
    return static_cast<std::uint64_t>(st.st_size);
}

Result<std::size_t> ReadBytes(FileHandle file, void* buffer, std::size_t n) {
    // Like the read call it stands for, this fills the buffer unless the file ends first.
    std::size_t got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < n) {
        const std::size_t chunk = std::min<std::size_t>(n - got, SSIZE_MAX);
        const ssize_t done = read(file, p + got, chunk);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Result<std::size_t>::FromErrno(got);
        }
        if (done == 0) {
            break;
        }
        got += static_cast<std::size_t>(done);
    }
    return got;
}

Status WriteAll(FileHandle file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    if (g_writeBudget < 0) {
        return WriteLoop(file, p, n);
    }
    // The seam writes what the budget allows, then fails as a full disk does.
    const std::size_t allowed = std::min<std::size_t>(n, static_cast<std::size_t>(g_writeBudget));
    const Status written = WriteLoop(file, p, allowed);
    g_writeBudget -= static_cast<std::int64_t>(allowed);
    if (!written) {
        return written;
    }
    if (allowed < n) {
        return Status::Failure(ENOSPC);
    }
    return {};
}

Status SyncFile(FileHandle file) {
    return StatusOf(Retrying([&] { return fsync(file); }));
}

Status CloseFile(FileHandle file) {
    if (file < 0) {
        return Status::Failure(EBADF);
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never retried; the
    // interruption loses nothing, since every file whose bytes matter was flushed before.
    return close(file) == 0 || errno == EINTR ? Status() : Status::FromErrno();
}

FileResult HoldLock(FileHandle file) {
    if (Retrying([&] { return flock(file, LOCK_EX | LOCK_NB); }) != 0) {
        return FileResult::FromErrno(kInvalidFile);
    }
    const int holder = fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (holder < 0) {
        const int error = errno;
        (void)flock(file, LOCK_UN);
        return FileResult::Failure(error, kInvalidFile);
    }
    return holder;
}

Result<std::vector<std::string>> FolderNames(const char* folder1251) {
    using Names = Result<std::vector<std::string>>;
    const auto folder = OsName(folder1251);
    if (!folder) {
        return Names::Failure(kNoName);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder->c_str()), closedir);
    if (!dir) {
        return Names::FromErrno();
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return Names::FromErrno();
            }
            return names;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (const Result<std::string> name1251 = To1251(name)) {
            names.push_back(*name1251);
        }
    }
}

Status DeleteUnusedOwnFile(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return Status::Failure(kNoName);
    }
    // Looked at before it is opened, since opening a device may already act on it.
    struct stat named;
    if (Retrying([&] { return lstat(name->c_str(), &named); }) != 0) {
        return Status::FromErrno();
    }
    if (!S_ISREG(named.st_mode)) {
        return Status::Failure(S_ISLNK(named.st_mode) ? ELOOP : EINVAL);
    }
    if (named.st_uid != geteuid()) {
        return Status::Failure(EPERM);
    }
    const int fd = Retrying(
        [&] { return open(name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        return Status::FromErrno();
    }
    const auto remove = [&]() -> Status {
        struct stat opened;
        if (Retrying([&] { return fstat(fd, &opened); }) != 0) {
            return Status::FromErrno();
        }
        if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            return Status::Failure(EAGAIN);  // another file took the name meanwhile
        }
        // A shared lock is enough to meet an exclusive one, and unlike an exclusive lock on
        // NFS, where it becomes a lock of the whole file, it needs no write access.
        if (Retrying([&] { return flock(fd, LOCK_SH | LOCK_NB); }) != 0) {
            return Status::FromErrno();
        }
        return StatusOf(Retrying([&] { return unlink(name->c_str()); }));
    };
    const Status removed = remove();
    close(fd);  // releases the lock
    return removed;
}

Result<FileInfo> StatTarget(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return Result<FileInfo>::Failure(kNoName);
    }
    struct stat st;
    if (Retrying([&] { return stat(name->c_str(), &st); }) != 0) {
        return Result<FileInfo>::FromErrno();
    }
    return Describe(st);
}

Result<FileInfo> StatFile(FileHandle file) {
    struct stat st;
    if (Retrying([&] { return fstat(file, &st); }) != 0) {
        return Result<FileInfo>::FromErrno();
    }
    return Describe(st);
}

Result<std::string> ResolveLinks(const char* name1251) {
    using Resolved = Result<std::string>;
    const auto name = OsName(name1251);
    if (!name) {
        return Resolved::Failure(kNoName);
    }
    const Result<ChainEnd> end =
        FollowChain(*name, [](const std::string&, const struct stat&) { return Status(); });
    if (!end) {
        return Resolved::Failure(end.Error());
    }
    if (!end->followed) {
        return std::string(name1251);
    }
    return To1251(end->path);
}

FileResult OpenLogForWriting(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    // A name that changes between the look and the open (a file appears, a link takes the place
    // of a file) is looked at again; a name that keeps changing is given up.
    constexpr int kAttempts = 8;
    int error = EAGAIN;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Result<ChainEnd> end = FollowChain(*name, MayFollowInSharedFolder);
        if (!end) {
            return FileResult::Failure(end.Error(), kInvalidFile);
        }
        const std::string& path = end->path;
        int fd = -1;
        if (!end->exists) {
            fd = Retrying([&] {
                return open(path.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0666);
            });
        } else if (!S_ISREG(end->st.st_mode)) {
            // Refused before any open: opening a device may already act on it.
            return FileResult::Failure(S_ISDIR(end->st.st_mode) ? EISDIR : EINVAL, kInvalidFile);
        } else {
            fd = Retrying(
                [&] { return open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        }
        if (fd >= 0) {
            return KeepIfRegular(fd);
        }
        error = errno;
        // EEXIST: a file appeared after the look; ELOOP: the name became a link.
        if (error != EEXIST && error != ELOOP) {
            return FileResult::Failure(error, kInvalidFile);
        }
    }
    return FileResult::Failure(error, kInvalidFile);
}

Status SetMode(FileHandle file, unsigned mode) {
    return StatusOf(Retrying([&] { return fchmod(file, static_cast<mode_t>(mode & 07777)); }));
}

Status SetOwner(FileHandle file, unsigned uid, unsigned gid) {
    return StatusOf(
        Retrying([&] { return fchown(file, static_cast<uid_t>(uid), static_cast<gid_t>(gid)); }));
}

Result<std::vector<std::string>> ListAttributeNames(FileHandle file) {
    using Names = Result<std::vector<std::string>>;
    std::vector<char> list;
    for (;;) {
        const ssize_t size = Retrying([&] { return flistxattr(file, nullptr, 0); });
        if (size < 0) {
            // A file system without extended attributes has none to keep.
            if (errno == ENOTSUP || errno == ENOSYS) {
                return std::vector<std::string>();
            }
            return Names::FromErrno();
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got =
            size == 0 ? 0 : Retrying([&] { return flistxattr(file, list.data(), list.size()); });
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: the list grew meanwhile; ask for its size again
            return Names::FromErrno();
        }
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end =
            std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') -
            list.begin();
        if (end > start) {
            names.emplace_back(list.data() + start, end - start);
        }
        start = end + 1;
    }
    return names;
}

Result<std::vector<ExtendedAttribute>> ReadAttributes(FileHandle file) {
    using Attributes = Result<std::vector<ExtendedAttribute>>;
    Result<std::vector<std::string>> names = ListAttributeNames(file);
    if (!names) {
        return Attributes::Failure(names.Error());
    }
    std::vector<ExtendedAttribute> attributes;
    for (std::string& name : names.Value()) {
        std::string value;
        bool gone = false;
        for (;;) {
            const ssize_t size =
                Retrying([&] { return fgetxattr(file, name.c_str(), nullptr, 0); });
            if (size < 0) {
                gone = errno == ENODATA;  // removed since the list was read
                if (!gone) {
                    return Attributes::FromErrno();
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
                return Attributes::FromErrno();
            }
        }
        if (!gone) {
            attributes.push_back({std::move(name), std::move(value)});
        }
    }
    return attributes;
}

Status WriteAttribute(FileHandle file, const ExtendedAttribute& attribute) {
    return StatusOf(Retrying([&] {
        return fsetxattr(file, attribute.name.c_str(), attribute.value.data(),
                         attribute.value.size(), 0);
    }));
}

Status RemoveAttribute(FileHandle file, const std::string& name) {
    if (Retrying([&] { return fremovexattr(file, name.c_str()); }) == 0 || errno == ENODATA) {
        return {};
    }
    return Status::FromErrno();
}

FileResult OpenFolderOf(const char* name1251) {
    const auto name = OsName(name1251);
    if (!name) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    const std::string folder = FolderOf(*name);
    return HandleOf(
        Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

std::string LeafOf(const std::string& path1251) {
    const std::size_t slash = path1251.rfind('/');
    return slash == std::string::npos ? path1251 : path1251.substr(slash + 1);
}

Result<FileInfo> StatNameIn(FileHandle folder, const char* leaf1251) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return Result<FileInfo>::Failure(kNoName);
    }
    struct stat st;
    if (Retrying([&] { return fstatat(folder, leaf->c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
        return Result<FileInfo>::FromErrno();
    }
    return Describe(st);
}

FileResult OpenForReadingIn(FileHandle folder, const char* leaf1251) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    const int fd = Retrying([&] {
        return openat(folder, leaf->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    });
    return fd < 0 ? FileResult::FromErrno(kInvalidFile) : KeepIfRegular(fd);
}

FileResult CreateNewIn(FileHandle folder, const char* leaf1251, unsigned mode) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    return HandleOf(Retrying([&] {
        return openat(folder, leaf->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & 07777));
    }));
}

FileResult CreateNamelessIn(FileHandle folder, unsigned mode) {
    // The file gets its name through /proc/self/fd; without /proc it could never get one.
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) {
        return FileResult::Failure(EOPNOTSUPP, kInvalidFile);
    }
    const int fd = Retrying([&] {
        return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      static_cast<mode_t>(mode & 07777));
    });
    if (fd < 0) {
        // Kernels and file systems without O_TMPFILE answer in one of these ways; the caller
        // hears one answer for all of them.
        const int error = errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
        return FileResult::Failure(error, kInvalidFile);
    }
    return fd;
}

Status NameNamelessFileIn(FileHandle file, FileHandle folder, const char* leaf1251) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return Status::Failure(kNoName);
    }
    // AT_EMPTY_PATH would need a capability that a plain user lacks; the name in /proc serves
    // every user.
    const std::string source = ProcFdName(file);
    return StatusOf(Retrying([&] {
        return linkat(AT_FDCWD, source.c_str(), folder, leaf->c_str(), AT_SYMLINK_FOLLOW);
    }));
}

FileResult OpenForOverwritingIn(FileHandle folder, const char* leaf1251) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return FileResult::Failure(kNoName, kInvalidFile);
    }
    const int fd = Retrying([&] {
        return openat(folder, leaf->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    });
    return fd < 0 ? FileResult::FromErrno(kInvalidFile) : KeepIfRegular(fd);
}

Status MoveReplaceIn(FileHandle folder, const char* from1251, const char* to1251) {
    const auto from = OsName(from1251);
    const auto to = OsName(to1251);
    if (!from || !to) {
        return Status::Failure(kNoName);
    }
    return StatusOf(Retrying([&] { return renameat(folder, from->c_str(), folder, to->c_str()); }));
}

Status HardLinkIn(FileHandle folder, const char* existing1251, const char* newName1251) {
    const auto existing = OsName(existing1251);
    const auto newName = OsName(newName1251);
    if (!existing || !newName) {
        return Status::Failure(kNoName);
    }
    return StatusOf(
        Retrying([&] { return linkat(folder, existing->c_str(), folder, newName->c_str(), 0); }));
}

Status DeleteFileIn(FileHandle folder, const char* leaf1251) {
    const auto leaf = OsName(leaf1251);
    if (!leaf) {
        return Status::Failure(kNoName);
    }
    return StatusOf(Retrying([&] { return unlinkat(folder, leaf->c_str(), 0); }));
}

Status SyncFolder(FileHandle folder) {
    // A file system that cannot flush a folder says EINVAL; it has nothing to flush then.
    if (Retrying([&] { return fsync(folder); }) != 0 && errno != EINVAL) {
        return Status::FromErrno();
    }
    return {};
}

Status SeekToStart(FileHandle file) {
    return lseek(file, 0, SEEK_SET) == 0 ? Status() : Status::FromErrno();
}

unsigned CurrentUser() {
    return static_cast<unsigned>(geteuid());
}

void SetWriteFailureAfter(std::int64_t bytes) {
    g_writeBudget = bytes < 0 ? -1 : bytes;
}

Status LockFile(FileHandle file, LockKind kind) {
    const int operation = kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH;
    if (Retrying([&] { return flock(file, operation); }) != 0) {
        return Status::FromErrno();
    }
    return Status();
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
