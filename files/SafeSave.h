#pragma once
// The safe save of one file: new contents replace the previous ones without the file ever being
// half written, missing, or stripped of its owner, permissions, ACL, attributes or other links.
// It knows nothing of what the bytes mean; a writer given by the caller produces them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Tansistring.h"
#include "platform/Files.h"

// Writes the whole new contents into file, which is empty and positioned at its start; false when
// they did not go out whole. It is called at most once per save. It must not close the file.
using ContentWriter = std::function<bool(platform::FileHandle file)>;

// Mends what a save stopped half way (killed, or the machine down) may have left beside
// fileName, before the file is read: a complete safety copy ".bak" of the bytes before that save
// goes back into the file (in place, so that its owner and links stay) and then goes; a partial
// copy, or a second name of the file, is removed. Only a ".bak" that is a regular file of this
// user with the marks of a save's copy is touched. False when a complete copy could not be put
// back: the file may then be cut short, the copy stays, and the file must not be loaded.
bool RecoverInterruptedSave(const TAnsiString& fileName);

// Which file a name stood for when it was looked at: the device and inode of the file itself.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that fileName names now (its symbolic links followed), as a load of
// it sees it; nothing when it cannot be opened for reading.
std::optional<FileIdentity> IdentifyFile(const TAnsiString& fileName);

// Where fileName leads now, its symbolic links followed; empty when that cannot be learnt.
std::string TargetOf(const TAnsiString& fileName);

// Saves what write produces as the contents of fileName (a symbolic link is saved through to its
// target, and the link stays). The previous file is kept as fileName + ".bak" while the new bytes
// are written, then the new ones go in either by one rename of a complete, flushed temporary file
// from the same folder, or, where a rename would lose an owner, a second hard link or attributes,
// in place after a flushed safety copy, from which a failed write is undone. Only a missing file
// (ENOENT) counts as new: it is created as any other file (0666 less the umask). The folder
// that holds the file is opened once and every step is taken in it, by the file's last name
// alone: a folder moved or replaced meanwhile does not send the new file elsewhere. Any failure
// gives false and leaves the previous bytes under the name and no temporary file; the ".bak" goes
// too, except where it holds the only copy of the previous bytes, or could not be removed. True
// only when the file holds the new bytes with its old metadata and the ".bak" is gone. Nothing is
// reported: the caller says what failed. Before it writes, a save removes what killed saves of
// the same file left: their named temporary files (regular files of the saving user under the
// save's own name pattern that no running save holds) and a ".bak" that is a second name of the
// file itself, which would otherwise count as a link to keep. An exception from write is passed on,
// after the same undoing as a failure.
// With an expected identity (the file as loaded or last saved) the save is refused, before
// anything is written, unless fileName still leads to that very file: a name swapped since for
// another file or for a link to one, or one whose file is gone, saves nothing. saved, when given,
// receives the identity of the file that holds the new bytes after a successful save (a rename
// gives it a new inode), the expectation for the next save.
bool SaveFileSafely(const TAnsiString& fileName, const ContentWriter& write,
                    const std::optional<FileIdentity>& expected = std::nullopt,
                    FileIdentity* saved = nullptr);
