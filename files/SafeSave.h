#pragma once
// The safe save of one file: new contents replace the previous ones without the file ever being
// half written, missing, or stripped of its owner, permissions, ACL, attributes or other links.
// It knows nothing of what the bytes mean; a writer given by the caller produces them.

#include <functional>

#include "foundation/Tansistring.h"
#include "platform/Files.h"

// Writes the whole new contents into file, which is empty and positioned at its start; false when
// they did not go out whole. It is called at most once per save. It must not close the file.
using ContentWriter = std::function<bool(platform::FileHandle file)>;

// Saves what write produces as the contents of fileName (a symbolic link is saved through to its
// target, and the link stays). The previous file is kept as fileName + ".bak" while the new bytes
// are written, then the new ones go in either by one rename of a complete, flushed temporary file
// from the same folder, or, where a rename would lose an owner, a second hard link or attributes,
// in place after a flushed safety copy, from which a failed write is undone. Only a missing file
// (ENOENT) counts as new: it is created as any other file (0666 less the umask). Any failure
// gives false and leaves the previous bytes under the name and no temporary file; the ".bak" goes
// too, except where it holds the only copy of the previous bytes, or could not be removed. True
// only when the file holds the new bytes with its old metadata and the ".bak" is gone. Nothing is
// reported: the caller says what failed. Before it writes, a save removes what killed saves of
// the same file left: their named temporary files (regular files of the saving user under the
// save's own name pattern that no running save holds) and a ".bak" that is a second name of the
// file itself, which would otherwise count as a link to keep. An exception from write is passed on,
// after the same undoing as a failure.
bool SaveFileSafely(const TAnsiString& fileName, const ContentWriter& write);
