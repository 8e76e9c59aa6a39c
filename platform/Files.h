#pragma once
// File calls of the program: names are Windows-1251 bytes and are converted to UTF-8 here, before
// the operating system sees them. Every call that can fail, but for the plain question
// CanOpenForReading, returns a Status or a Result, which carries the error number of a failure;
// nothing throws. A call that a signal interrupts is made again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// True when the name is a regular file that can be opened for reading (the handle is closed at
// once). A folder, a missing or an unreadable file, and an empty name give false.
bool CanOpenForReading(const char* name1251);

// An opened file; a failure holds kInvalidFile.
using FileResult = Result<FileHandle>;

// open(O_RDONLY) of a regular file; a folder (EISDIR), a missing or unreadable file fail.
FileResult OpenForReading(const char* name1251);

// Opens the file that an error log is written to, write access only and not yet cut, so that the
// caller can refuse it before a byte of it is lost. A name that does not exist is created (mode
// 0666 less the umask) with O_EXCL, so that no file that appears meanwhile is taken. An existing
// name must be a regular file: a FIFO or a device is refused without being opened (EINVAL), a
// folder with EISDIR. Symbolic links are followed, except one in a folder that every user may
// write (sticky or not) that belongs neither to the folder's owner nor to this process's user:
// such a link may have been planted by anyone, and is refused with EACCES, for root too.
FileResult OpenLogForWriting(const char* name1251);

// Cuts the file or extends it with zeros to `size` bytes.
Status TruncateFile(FileHandle file, std::uint64_t size);

// The size of the file in bytes.
Result<std::uint64_t> FileSize(FileHandle file);

// Reads up to n bytes into buffer, fewer only where the file ends first; the count read.
Result<std::size_t> ReadBytes(FileHandle file, void* buffer, std::size_t n);

// Writes all n bytes, retrying partial writes; any failure or a write that makes no progress
// (ENOSPC) fails.
Status WriteAll(FileHandle file, const void* data, std::size_t n);

Status SyncFile(FileHandle file);
// Releases the handle. A failure when the system reported an error for the file on closing (a
// late write error of some file systems); the handle is released either way.
Status CloseFile(FileHandle file);

// Takes an exclusive advisory lock (flock) on the open file without waiting, and gives a second
// handle of it that holds the lock: the lock lasts until both handles are closed, so the first
// may be closed (and its error heard) while the lock still tells other processes that the file is
// in use. EWOULDBLOCK when another process holds a lock on it.
FileResult HoldLock(FileHandle file);

// The names in a folder ("." and ".." left out) in the order the system lists them. A name that
// the code page cannot hold is left out, since no 1251 name could reach it.
Result<std::vector<std::string>> FolderNames(const char* folder1251);

// Removes the name if it is a regular file (a symbolic link is not followed) owned by this
// process's user on which no process holds an exclusive advisory lock (see HoldLock); a shared
// lock is held while the name goes, so that no save can take the file up meanwhile. Otherwise the
// name stays: EINVAL for what is no regular file (ELOOP for a link), EPERM for another user's file,
// EWOULDBLOCK for a file in use.
Status DeleteUnusedOwnFile(const char* name1251);

struct FileInfo {
    bool isRegular = false;
    bool isFolder = false;
    bool isSymlink = false;
    unsigned mode = 0;  // permission bits
    unsigned uid = 0;
    unsigned gid = 0;
    std::uint64_t links = 0;  // hard links to the file
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
// Information about the file that the name reaches, its symbolic links followed.
Result<FileInfo> StatTarget(const char* name1251);
// Information about an open file.
Result<FileInfo> StatFile(FileHandle file);
// The name a symbolic link points to, resolved to an absolute path when it is relative; the name
// itself when it is no link, also when it does not exist. Never empty on success.
Result<std::string> ResolveLinks(const char* name1251);
Status SetMode(FileHandle file, unsigned mode);
Status SetOwner(FileHandle file, unsigned uid, unsigned gid);

// An extended attribute of a file; the access ACL is one of them ("system.posix_acl_access").
struct ExtendedAttribute {
    std::string name;
    std::string value;
    bool operator==(const ExtendedAttribute&) const = default;
};
// The names of the extended attributes of an open file; none on a file system without them.
Result<std::vector<std::string>> ListAttributeNames(FileHandle file);
// Every extended attribute of an open file with its value, in the order the system lists them.
Result<std::vector<ExtendedAttribute>> ReadAttributes(FileHandle file);
Status WriteAttribute(FileHandle file, const ExtendedAttribute& attribute);
// Removes the attribute; one that is not there counts as removed.
Status RemoveAttribute(FileHandle file, const std::string& name);

// An advisory lock on an open file (flock): shared ones stand beside each other, an exclusive one
// stands alone. The call waits until the lock is granted. Locks belong to the open file and go
// when it is closed; they bind only processes that take them too.
enum class LockKind { Shared, Exclusive };
Status LockFile(FileHandle file, LockKind kind);

// Calls relative to a folder held open: the file names they take are single names in that folder
// (no "/"), so that the folder stays the one that was opened even if its path is renamed or
// replaced meanwhile, and a name is never longer than one component, however deep the folder.

// Opens the folder that holds the named file (O_RDONLY | O_DIRECTORY), to be flushed and used by
// the calls below. A name without "/" is in the working folder.
FileResult OpenFolderOf(const char* name1251);
// The last component of a path: what the calls below take as the name in OpenFolderOf's folder.
// Empty for a path that ends with "/".
std::string LeafOf(const std::string& path1251);
// Information about the name in folder itself (a symbolic link is not followed).
Result<FileInfo> StatNameIn(FileHandle folder, const char* leaf1251);
// open(O_RDONLY) of a regular file in folder; a symbolic link is refused (ELOOP), as anything
// that is not a regular file.
FileResult OpenForReadingIn(FileHandle folder, const char* leaf1251);
// Creates a new file in folder that must not exist yet (EEXIST), open for reading and writing,
// with the given mode (less the umask).
FileResult CreateNewIn(FileHandle folder, const char* leaf1251, unsigned mode);
// Creates a file without a name (O_TMPFILE) in folder, write access only, with the given mode
// (less the umask, as any new file). A file killed while it is written this way leaves nothing
// behind. The error is EOPNOTSUPP, and only then, when the file system (or a missing /proc) lacks
// nameless files, so that the caller may make a named file instead.
FileResult CreateNamelessIn(FileHandle folder, unsigned mode);
// Gives a file made by CreateNamelessIn its first name in folder (the name must not exist yet:
// EEXIST).
Status NameNamelessFileIn(FileHandle file, FileHandle folder, const char* leaf1251);
// Opens an existing regular file in folder for writing in place: no truncation, a final symbolic
// link is not followed (ELOOP). Anything else fails.
FileResult OpenForOverwritingIn(FileHandle folder, const char* leaf1251);
// Renames within folder, atomically replacing an existing target.
Status MoveReplaceIn(FileHandle folder, const char* from1251, const char* to1251);
// A second name in folder for the file named existing there.
Status HardLinkIn(FileHandle folder, const char* existing1251, const char* newName1251);
Status DeleteFileIn(FileHandle folder, const char* leaf1251);
// Flushes the folder itself; a file system that cannot flush folders has nothing to flush.
Status SyncFolder(FileHandle folder);

// Puts the file position back to the start, so that a file written can be read again from there.
Status SeekToStart(FileHandle file);
// The user the process acts as (its effective user id): the owner of the files it creates.
unsigned CurrentUser();

// Makes a write beyond the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG, as a full
// disk would, instead of ending the process with SIGXFSZ: a save can then keep the previous file
// and report the failure. Called first thing in main, before any thread exists, so that every
// thread inherits it.
void IgnoreFileSizeSignal();

// Test seam: after `bytes` more bytes have been written by WriteAll, every further write fails as
// a full disk would. A negative value (the default) switches the seam off.
void SetWriteFailureAfter(std::int64_t bytes);

}  // namespace platform
