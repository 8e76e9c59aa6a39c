#pragma once
// File calls of the program: names are Windows-1251 bytes and are converted to UTF-8 here, before
// the operating system sees them. Every call reports failure by its result (errno tells why);
// nothing throws. A call that a signal interrupts is made again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// True when the name is a regular file that can be opened for reading (the handle is closed at
// once). A folder, a missing or an unreadable file, and an empty name give false.
bool CanOpenForReading(const char* name1251);

// open(O_RDONLY) of a regular file; kInvalidFile for a folder, a missing or unreadable file.
FileHandle OpenForReading(const char* name1251);

// Creates the file anew (an existing one is truncated), write access only, mode 0666 less umask.
FileHandle CreateForWriting(const char* name1251);

// Creates a new file that must not exist yet (O_EXCL), write access only, with the given mode.
FileHandle CreateNew(const char* name1251, unsigned mode);

// Creates a file without a name (O_TMPFILE) in the folder that holds `besideName1251`, write
// access only, with the given mode (less the umask, as any new file). A file killed while it is
// written this way leaves nothing behind. kInvalidFile on failure; `unsupported` then tells
// whether the file system (or a missing /proc) lacks nameless files, so that the caller may make
// a named file instead.
FileHandle CreateNameless(const char* besideName1251, unsigned mode, bool& unsupported);
// Gives a file made by CreateNameless its first name (the name must not exist yet: EEXIST).
bool NameNamelessFile(FileHandle file, const char* name1251);

// Opens an existing regular file for writing in place: no truncation, a final symbolic link is
// not followed. kInvalidFile for anything else.
FileHandle OpenForOverwriting(const char* name1251);
// Cuts the file or extends it with zeros to `size` bytes.
bool TruncateFile(FileHandle file, std::uint64_t size);

bool FileSize(FileHandle file, std::uint64_t& size);

// Reads up to n bytes; got receives the count. A failed read gives false.
bool ReadBytes(FileHandle file, void* buffer, std::size_t n, std::size_t& got);

// Writes all n bytes, retrying partial writes; any failure or a write that makes no progress
// gives false.
bool WriteAll(FileHandle file, const void* data, std::size_t n);

bool SyncFile(FileHandle file);
// Releases the handle. False when the system reported an error for the file on closing (a late
// write error of some file systems); the handle is released either way.
bool CloseFile(FileHandle file);

// Renames, atomically replacing an existing target.
bool MoveReplace(const char* from1251, const char* to1251);
// Creates a second name for an existing file (a hard link).
bool HardLink(const char* existing1251, const char* newName1251);
bool DeleteFile(const char* name1251);

// Flushes the folder that holds the named file, so that a rename in it is durable.
bool SyncFolderOf(const char* name1251);

struct FileInfo {
    bool exists = false;
    // The look-up failed only because there is no such name (ENOENT); any other failure leaves
    // both exists and missing false.
    bool missing = false;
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
// Information about the name itself (a symbolic link is not followed).
FileInfo StatName(const char* name1251);
// Information about an open file.
FileInfo StatFile(FileHandle file);
// The name a symbolic link points to, resolved to an absolute path when it is relative; the name
// itself when it is no link. Empty on failure.
std::string ResolveLinks(const char* name1251);
bool SetMode(FileHandle file, unsigned mode);
bool SetOwner(FileHandle file, unsigned uid, unsigned gid);

// An extended attribute of a file; the access ACL is one of them ("system.posix_acl_access").
struct ExtendedAttribute {
    std::string name;
    std::string value;
    bool operator==(const ExtendedAttribute&) const = default;
};
// The names of the extended attributes of an open file; none on a file system without them.
bool ListAttributeNames(FileHandle file, std::vector<std::string>& names);
// Every extended attribute of an open file with its value, in the order the system lists them.
bool ReadAttributes(FileHandle file, std::vector<ExtendedAttribute>& attributes);
bool WriteAttribute(FileHandle file, const ExtendedAttribute& attribute);
bool RemoveAttribute(FileHandle file, const std::string& name);

// Test seam: after `bytes` more bytes have been written by WriteAll, every further write fails as
// a full disk would. A negative value (the default) switches the seam off.
void SetWriteFailureAfter(std::int64_t bytes);

}  // namespace platform
