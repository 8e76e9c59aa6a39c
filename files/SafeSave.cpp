#include "files/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Longest part of the file's own name that goes into the temporary name, so that the temporary
// name stays within the file system's limit of 255 bytes.
constexpr std::size_t kMaxBaseInTemporaryName = 200;

// How often a temporary name is drawn again when the one drawn exists already.
constexpr int kTemporaryNameAttempts = 16;

// Bytes copied at a time when the safety copy has to be a copy rather than a second name, and
// when the previous bytes go back into a file written in place.
constexpr std::size_t kCopyChunk = std::size_t{64} * 1024;

// The folder of the file being saved, held open from the start of a save to its end. Every step
// names files in it by their last component alone, so that a folder moved or replaced during the
// save cannot take the new file elsewhere, and a path near the system's limit still leaves room
// for the longer names of the temporary file and the safety copy.
class HeldFolder {
  public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() {
        if (handle != platform::kInvalidFile) {
            (void)platform::CloseFile(handle);  // read only: its close has nothing to report
        }
    }

    // Opens the folder that holds fileName.
    bool Open(const TAnsiString& fileName) {
        handle = platform::OpenFolderOf(fileName.Data()).Value();
        return handle != platform::kInvalidFile;
    }
    platform::FileHandle Handle() const { return handle; }

  private:
    platform::FileHandle handle = platform::kInvalidFile;
};

// Removes a name in folder; one that is gone already counts as removed. A failure is tried once
// more, since a file left behind is worse than a second call.
bool RemoveName(platform::FileHandle folder, const TAnsiString& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const platform::Status removed = platform::DeleteFileIn(folder, name.Data());
        if (removed || removed.Error() == ENOENT) {
            return true;
        }
    }
    return false;
}

// Copies the rest of in to out; false at the first failed read or write.
bool CopyContents(platform::FileHandle in, platform::FileHandle out) {
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    for (;;) {
        const platform::Result<std::size_t> got = platform::ReadBytes(in, chunk.get(), kCopyChunk);
        if (!got) {
            return false;
        }
        if (*got == 0) {
            return true;
        }
        if (!platform::WriteAll(out, chunk.get(), *got)) {
            return false;
        }
    }
}

// Puts the bytes of the safety copy back into the file target itself (its inode, owner and
// links stay). Both are the files as opened by the save: a name swapped meanwhile for a link to
// some other file cannot bring that file's bytes in.
bool RestoreFromBackup(platform::FileHandle backup, platform::FileHandle target) {
    return platform::SeekToStart(backup) && platform::SeekToStart(target) &&
           platform::TruncateFile(target, 0) && CopyContents(backup, target) &&
           platform::SyncFile(target);
}

// The permission bits that mark a safety copy as complete. It is made without any and gets
// these only once its bytes are flushed, so that a save stopped while it copies leaves a copy
// that RecoverInterruptedSave knows to be partial (mode 0) and never puts back.
constexpr unsigned kCompleteBackupMode = 0600;

// Copies the previous file to backup, flushed, and gives the copy open for reading and writing.
// Made where a second name is not possible, and always for a file written in place, whose
// second name would change with it. The copy belongs to the saver, who can thus always remove it
// again, and only the saver may read it. A partial copy is removed.
platform::FileResult CopyToBackup(platform::FileHandle previous, platform::FileHandle folder,
                                  const TAnsiString& backup) {
    const platform::FileResult out = platform::CreateNewIn(folder, backup.Data(), 0);
    if (!out) {
        return out;
    }
    // The mark is flushed after the bytes and on its own, so that no crash can keep the mark of
    // a copy whose bytes were lost.
    if (CopyContents(previous, *out) && platform::SyncFile(*out) &&
        platform::SetMode(*out, kCompleteBackupMode) && platform::SyncFile(*out)) {
        return out;
    }
    (void)platform::CloseFile(*out);  // the copy is given up: its close has nothing to tell
    RemoveName(folder, backup);
    return platform::FileResult::Failure(EIO, platform::kInvalidFile);
}

// A write by a process other than root clears the set-user-ID and set-group-ID bits of a file;
// a file written in place gets them back.
bool KeepMode(platform::FileHandle file, const platform::FileInfo& previous) {
    if ((previous.mode & 06000) == 0) {
        return true;
    }
    const platform::Result<platform::FileInfo> now = platform::StatFile(file);
    return now && (now->mode == previous.mode || platform::SetMode(file, previous.mode));
}

// The random part of a temporary name: "." and 16 lowercase hex digits, then ".tmp".
constexpr std::size_t kRandomDigits = 16;
constexpr char kTemporaryEnd[] = ".tmp";

// What the temporary names of a save of the file named leaf begin with: that name, cut short so
// that a temporary name stays within the file system's limit.
std::string TemporaryBase(const TAnsiString& leaf) {
    return std::string(leaf.Data(), leaf.Length()).substr(0, kMaxBaseInTemporaryName);
}

// A fresh name beside the file named leaf that no file has yet: that name, a random part and
// ".tmp". The names need not be unpredictable, only unlikely to meet: a name that exists is
// refused by the system and another one drawn.
TAnsiString TemporaryName(const TAnsiString& leaf) {
    static std::mt19937_64 generator{
        static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&generator)};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx%s", static_cast<int>(kRandomDigits),
                  static_cast<unsigned long long>(generator()), kTemporaryEnd);
    return TAnsiString((TemporaryBase(leaf) + suffix).c_str());
}

// True for a name that TemporaryName gives in a folder for a file whose name begins with base.
bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string_view end(kTemporaryEnd);
    if (name.size() != base.size() + 1 + kRandomDigits + end.size() ||
        name.compare(0, base.size(), base) != 0 || name[base.size()] != '.' ||
        name.compare(name.size() - end.size(), end.size(), end) != 0) {
        return false;
    }
    const std::string_view digits(name.data() + base.size() + 1, kRandomDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the named temporary files that earlier saves of the file named leaf in folderPath left
// when they were killed (without nameless files, and for an instant with them, the temporary
// file has a name): only names of the pattern of TemporaryName, only regular files of the saving
// user, and none that a save still writes, since a running save holds a lock on its temporary
// file. Whatever cannot be removed stays; the save does not depend on it.
void RemoveLeftoverTemporaries(const std::string& folderPath, const TAnsiString& leaf) {
    const std::string base = TemporaryBase(leaf);
    const platform::Result<std::vector<std::string>> names =
        platform::FolderNames(folderPath.empty() ? "." : folderPath.c_str());
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        if (IsTemporaryName(name, base)) {
            (void)platform::DeleteUnusedOwnFile((folderPath + name).c_str());
        }
    }
}

// The files of a save that has not completed: the temporary file with the new contents, the
// safety copy of the previous file, and the previous file itself while it is written in place.
// Whatever is still named here is undone on destruction (also when writing throws): the
// temporary file goes, a file written in place gets its previous bytes back from the safety copy,
// and the safety copy goes unless it is the only place left that holds the previous bytes.
class PendingSave {
  public:
    platform::FileHandle folder = platform::kInvalidFile;  // held by the save, every name is in it
    platform::FileHandle temporary = platform::kInvalidFile;
    // A second handle of the temporary file that holds a lock on it until the rename is done,
    // so that a save running meanwhile does not take it for a leftover of a killed one.
    platform::FileHandle temporaryLock = platform::kInvalidFile;
    TAnsiString temporaryName;  // empty while the temporary file has no name
    TAnsiString backupName;
    // The safety copy where it is a copy (not a second name of the previous file), open from its
    // making to the end of the save.
    platform::FileHandle backup = platform::kInvalidFile;
    platform::FileHandle overwriting = platform::kInvalidFile;
    // The file whose previous bytes are in the safety copy alone, while it is written in place:
    // its name in the folder and the identity it must have.
    TAnsiString overwritten;
    FileIdentity overwrittenIdentity;

    PendingSave() = default;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave() {
        DropTemporary();
        if (!overwritten.IsEmpty() && !Restore()) {
            backupName = TAnsiString();
        }
        CloseOverwriting();
        RemoveBackup();
        (void)Close(backup);  // flushed when it was made: its close has nothing to report
    }

    // False when the system reported an error on closing.
    bool CloseTemporary() { return Close(temporary); }
    bool CloseOverwriting() { return Close(overwriting); }
    void ReleaseTemporaryLock() { (void)Close(temporaryLock); }

    // Closes the temporary file and removes its name if it has one; false when the name stays.
    bool DropTemporary() {
        CloseTemporary();
        ReleaseTemporaryLock();
        if (temporaryName.IsEmpty()) {
            return true;
        }
        const bool removed = RemoveName(folder, temporaryName);
        temporaryName = TAnsiString();
        return removed;
    }

    // True when no safety copy is left. One that cannot be removed is given up: it stays, and
    // the save reports the failure, rather than being tried again and again. A name that no
    // longer holds the copy made is someone else's and stays as it is.
    bool RemoveBackup() {
        if (backupName.IsEmpty()) {
            return true;
        }
        bool removed = true;
        if (backup == platform::kInvalidFile || HoldsBackup()) {
            removed = RemoveName(folder, backupName);
        }
        backupName = TAnsiString();
        return removed;
    }

  private:
    // Puts the previous bytes back through the handle the file was written with; one whose close
    // has failed is opened again, and only when the name still leads to that file.
    bool Restore() {
        if (overwriting == platform::kInvalidFile) {
            overwriting = platform::OpenForOverwritingIn(folder, overwritten.Data()).Value();
            const platform::Result<platform::FileInfo> opened = platform::StatFile(overwriting);
            if (!opened || FileIdentity{opened->device, opened->inode} != overwrittenIdentity) {
                return false;
            }
        }
        return RestoreFromBackup(backup, overwriting);
    }

    bool HoldsBackup() const {
        const platform::Result<platform::FileInfo> named =
            platform::StatNameIn(folder, backupName.Data());
        const platform::Result<platform::FileInfo> made = platform::StatFile(backup);
        // Without an answer the name is taken for the copy, so that it is not left behind.
        return !named || !made || (named->device == made->device && named->inode == made->inode);
    }

    static bool Close(platform::FileHandle& file) {
        if (file == platform::kInvalidFile) {
            return true;
        }
        const bool ok = platform::CloseFile(file).Ok();
        file = platform::kInvalidFile;
        return ok;
    }
};

// The file that a save replaces, as the save found it. It stays open for reading, so that its
// attributes and the bytes of its safety copy come from the very file that was looked at.
struct PreviousFile {
    platform::FileHandle handle = platform::kInvalidFile;
    platform::FileInfo info;
    std::vector<platform::ExtendedAttribute> attributes;
    bool attributesRead = false;

    PreviousFile() = default;
    PreviousFile(const PreviousFile&) = delete;
    PreviousFile& operator=(const PreviousFile&) = delete;
    ~PreviousFile() {
        if (handle != platform::kInvalidFile) {
            (void)platform::CloseFile(handle);  // read only: its close has nothing to report
        }
    }
};

// One save, step by step. The previous file is never cut short before its bytes are safe:
// either the complete, flushed new file replaces it in one rename, or it is written in place
// after a flushed copy. Every step returns false on failure; whatever is pending then is undone
// when the object ends.
class SafeSave {
  public:
    SafeSave(const TAnsiString& fileName, const ContentWriter& write,
             const std::optional<FileIdentity>& expected)
        : fileName(fileName), write(write), expected(expected) {}
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    bool Run() {
        if (!ResolveTarget()) {
            return false;
        }
        const Lookup lookup = LookUpPrevious();
        if (lookup == Lookup::kRefused) {
            return false;
        }
        exists = lookup == Lookup::kExisting;
        if (expected && (!exists || Identity(previous.info) != *expected)) {
            return false;  // not the file that was loaded: whatever took its name stays as it is
        }
        // Before this save makes a temporary file of its own, so that the space of the
        // leftovers, each as large as the file, is free for it.
        RemoveLeftoverTemporaries(folderPath, target);
        if (exists && previous.info.links > 1) {
            DropStaleBackupLink();
        }
        // A second hard link would keep the previous contents after a rename.
        bool inPlace = exists && previous.info.links > 1;
        if (!inPlace) {
            // Until it has the attributes of the previous file only its owner may read the new
            // one; a new file is created as any other (0666 less the umask).
            if (!CreateTemporary(exists ? 0600 : 0666)) {
                return false;
            }
            if (exists && !TakeOverAttributes()) {
                if (!pending.DropTemporary()) {
                    return false;
                }
                inPlace = true;
            }
        }
        return inPlace ? OverwriteInPlace() : ReplaceByRename();
    }

    // The file that holds the new bytes after a successful run.
    std::optional<FileIdentity> SavedIdentity() const {
        const platform::Result<platform::FileInfo> now =
            platform::StatNameIn(folder.Handle(), target.Data());
        if (!now) {
            return std::nullopt;
        }
        return Identity(*now);
    }

  private:
    static FileIdentity Identity(const platform::FileInfo& info) {
        return FileIdentity{info.device, info.inode};
    }

    enum class Lookup { kNewFile, kExisting, kRefused };

    // A symbolic link is saved through: its target is replaced and the link stays. From here on
    // the target's folder is held and the target named by its last component alone.
    bool ResolveTarget() {
        const platform::Result<std::string> resolved = platform::ResolveLinks(fileName.Data());
        if (!resolved) {
            return false;
        }
        const std::string leaf = platform::LeafOf(*resolved);
        target = TAnsiString(leaf.c_str());
        if (target.IsEmpty() || !folder.Open(TAnsiString(resolved->c_str()))) {
            return false;
        }
        folderPath = resolved->substr(0, resolved->size() - leaf.size());
        pending.folder = folder.Handle();
        backup = target + ".bak";
        return true;
    }

    // Learns the state of the file that the save replaces. Only a name that does not exist
    // (ENOENT) makes a new file: any other failure to learn the state refuses the save, since
    // taking an existing file for a new one would drop its safety copy, owner and permissions.
    Lookup LookUpPrevious() {
        const platform::Result<platform::FileInfo> named =
            platform::StatNameIn(folder.Handle(), target.Data());
        if (!named) {
            return named.Error() == ENOENT ? Lookup::kNewFile : Lookup::kRefused;
        }
        if (!named->isRegular) {
            return Lookup::kRefused;
        }
        previous.handle = platform::OpenForReadingIn(folder.Handle(), target.Data()).Value();
        if (previous.handle == platform::kInvalidFile) {
            return Lookup::kRefused;
        }
        const platform::Result<platform::FileInfo> opened = platform::StatFile(previous.handle);
        if (!opened || opened->device != named->device || opened->inode != named->inode) {
            return Lookup::kRefused;  // another file took the name meanwhile
        }
        previous.info = *opened;
        // Attributes that cannot be read cannot be copied; the file is then written in place.
        platform::Result<std::vector<platform::ExtendedAttribute>> attributes =
            platform::ReadAttributes(previous.handle);
        previous.attributesRead = attributes.Ok();
        previous.attributes = std::move(attributes).Value();
        return Lookup::kExisting;
    }

    // A save killed between its safety link and its rename leaves backup as a second name of
    // the file itself. That name is ours and holds nothing the file does not, but it counts as a
    // second link and would send this save, and every later one, the in-place way, where a
    // reader can see the file cut short. It is removed and the links are counted again; one
    // that cannot be removed leaves the save in place, which loses nothing either.
    void DropStaleBackupLink() {
        const platform::Result<platform::FileInfo> named =
            platform::StatNameIn(folder.Handle(), backup.Data());
        if (!named || !named->isRegular || named->device != previous.info.device ||
            named->inode != previous.info.inode ||
            !platform::DeleteFileIn(folder.Handle(), backup.Data())) {
            return;
        }
        const platform::Result<platform::FileInfo> now = platform::StatFile(previous.handle);
        if (now) {
            previous.info.links = now->links;
        }
    }

    // Creates the temporary file beside target. It has no name while it is written, so that a
    // save killed half way leaves nothing; where the file system cannot make such a file, it is
    // created under a fresh name with O_EXCL, so that no other file is ever reused.
    bool CreateTemporary(unsigned mode) {
        const platform::FileResult nameless = platform::CreateNamelessIn(folder.Handle(), mode);
        pending.temporary = nameless.Value();
        if (nameless) {
            LockTemporary();
            return true;
        }
        if (nameless.Error() != EOPNOTSUPP) {
            return false;
        }
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const TAnsiString name = TemporaryName(target);
            const platform::FileResult file =
                platform::CreateNewIn(folder.Handle(), name.Data(), mode);
            if (file) {
                pending.temporaryName = name;
                pending.temporary = *file;
                LockTemporary();
                return true;
            }
            if (file.Error() != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // A file system without advisory locks leaves the temporary file unlocked: the save goes on,
    // and a leftover there is never taken for one that is not in use, so it is not removed.
    void LockTemporary() { pending.temporaryLock = platform::HoldLock(pending.temporary).Value(); }

    // Gives the complete temporary file the name from which it is renamed over target.
    bool NameTemporary() {
        if (!pending.temporaryName.IsEmpty()) {
            return true;
        }
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const TAnsiString name = TemporaryName(target);
            const platform::Status named =
                platform::NameNamelessFileIn(pending.temporary, folder.Handle(), name.Data());
            if (named) {
                pending.temporaryName = name;
                return true;
            }
            if (named.Error() != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // Gives the new file everything of the previous one that a rename would otherwise lose:
    // owner and group, extended attributes (the access ACL is one) and permission bits. False
    // when any of them cannot be given; the file is then written in place instead.
    bool TakeOverAttributes() {
        const platform::FileHandle file = pending.temporary;
        if (!previous.attributesRead ||
            !platform::SetOwner(file, previous.info.uid, previous.info.gid)) {
            return false;
        }
        // A folder's default ACL gives a new file attributes that the previous one did not have.
        const platform::Result<std::vector<std::string>> inherited =
            platform::ListAttributeNames(file);
        if (!inherited) {
            return false;
        }
        for (const std::string& name : *inherited) {
            const bool kept = std::any_of(previous.attributes.begin(), previous.attributes.end(),
                                          [&](const platform::ExtendedAttribute& attribute) {
                                              return attribute.name == name;
                                          });
            if (!kept && !platform::RemoveAttribute(file, name)) {
                return false;
            }
        }
        for (const platform::ExtendedAttribute& attribute : previous.attributes) {
            if (!platform::WriteAttribute(file, attribute)) {
                return false;
            }
        }
        // The bits come last: an ACL written above sets the group bits from its mask.
        return platform::SetMode(file, previous.info.mode).Ok();
    }

    // Keeps the previous file reachable as the backup while the new one is written: a second
    // name for the same file, or a flushed copy where that is not possible. An old file of that
    // name is removed first. False when neither could be made; the save then goes on without
    // one.
    bool MakeSafetyCopy() {
        // One that stays makes the link fail.
        (void)platform::DeleteFileIn(folder.Handle(), backup.Data());
        if (platform::HardLinkIn(folder.Handle(), target.Data(), backup.Data())) {
            return true;
        }
        pending.backup = CopyToBackup(previous.handle, folder.Handle(), backup).Value();
        return pending.backup != platform::kInvalidFile;
    }

    // The new contents in a file of their own, renamed over the previous one when complete and
    // flushed: the name holds either the previous file or the whole new one at every moment.
    bool ReplaceByRename() {
        if (exists && MakeSafetyCopy()) {
            pending.backupName = backup;
        }
        if (!write(pending.temporary) || !platform::SyncFile(pending.temporary) ||
            !NameTemporary() || !pending.CloseTemporary()) {
            return false;
        }
        if (!platform::MoveReplaceIn(folder.Handle(), pending.temporaryName.Data(),
                                     target.Data())) {
            return false;
        }
        pending.temporaryName = TAnsiString();
        pending.ReleaseTemporaryLock();
        // The complete new file has the name now, and nothing below undoes that: a failure is
        // reported, and the file stays. Putting the previous file back would take another rename
        // in the folder that has just failed to flush, and would throw away the only complete
        // new file.
        const bool durable = platform::SyncFolder(folder.Handle()).Ok();
        const bool noBackupLeft = pending.RemoveBackup();
        return durable && noBackupLeft;
    }

    // The new contents written into the previous file itself, which so keeps its inode and with
    // it its owner, its other hard links, its ACL and its attributes. This is for what a rename
    // would lose: an owner or group the saver may not give, a second link, attributes that cannot
    // be copied. The previous bytes wait in a flushed copy first and go back into the file if the
    // new ones cannot be written whole.
    bool OverwriteInPlace() {
        // One that stays makes the copy fail.
        (void)platform::DeleteFileIn(folder.Handle(), backup.Data());
        pending.backup = CopyToBackup(previous.handle, folder.Handle(), backup).Value();
        if (pending.backup == platform::kInvalidFile) {
            return false;
        }
        pending.backupName = backup;
        // The copy must outlast a crash while the file itself is cut short.
        if (!platform::SyncFolder(folder.Handle())) {
            return false;
        }
        pending.overwriting =
            platform::OpenForOverwritingIn(folder.Handle(), target.Data()).Value();
        if (pending.overwriting == platform::kInvalidFile) {
            return false;
        }
        const platform::Result<platform::FileInfo> opened = platform::StatFile(pending.overwriting);
        if (!opened || opened->device != previous.info.device ||
            opened->inode != previous.info.inode) {
            return false;
        }
        pending.overwritten = target;
        pending.overwrittenIdentity = Identity(previous.info);
        if (!platform::TruncateFile(pending.overwriting, 0) || !write(pending.overwriting) ||
            !platform::SyncFile(pending.overwriting) ||
            !KeepMode(pending.overwriting, previous.info) || !pending.CloseOverwriting()) {
            return false;
        }
        pending.overwritten = TAnsiString();
        return pending.RemoveBackup();
    }

    const TAnsiString& fileName;
    const ContentWriter& write;
    const std::optional<FileIdentity>& expected;
    TAnsiString target;      // the last component of fileName with its symbolic links followed
    std::string folderPath;  // the path of the folder held, with its final "/", or ""
    TAnsiString backup;      // target + ".bak"
    bool exists = false;
    // Declared first, so that the folder is held until everything below is undone and closed.
    HeldFolder folder;
    // Declared before pending, so that whatever is pending is undone before the previous file is
    // closed.
    PreviousFile previous;
    PendingSave pending;
};

}  // namespace

std::string TargetOf(const TAnsiString& fileName) {
    const platform::Result<std::string> target = platform::ResolveLinks(fileName.Data());
    return target ? *target : std::string();
}

std::optional<FileIdentity> IdentifyFile(const TAnsiString& fileName) {
    const platform::FileResult file = platform::OpenForReading(fileName.Data());
    if (!file) {
        return std::nullopt;
    }
    const platform::Result<platform::FileInfo> info = platform::StatFile(*file);
    (void)platform::CloseFile(*file);  // read only: its close has nothing to report
    if (!info) {
        return std::nullopt;
    }
    return FileIdentity{info->device, info->inode};
}

bool RecoverInterruptedSave(const TAnsiString& fileName) {
    const platform::Result<std::string> resolved = platform::ResolveLinks(fileName.Data());
    if (!resolved) {
        return true;  // nothing can be saved under this name either: the load tells what fails
    }
    const TAnsiString target(platform::LeafOf(*resolved).c_str());
    HeldFolder folder;
    if (target.IsEmpty() || !folder.Open(TAnsiString(resolved->c_str()))) {
        return true;
    }
    const TAnsiString backupName = target + ".bak";
    const platform::Result<platform::FileInfo> backup =
        platform::StatNameIn(folder.Handle(), backupName.Data());
    if (!backup || !backup->isRegular || backup->uid != platform::CurrentUser()) {
        return true;  // none, or not one that a save of this user made
    }
    const platform::Result<platform::FileInfo> file =
        platform::StatNameIn(folder.Handle(), target.Data());
    if (!file || !file->isRegular) {
        return true;  // a file that is gone is not brought back: only a cut one is mended
    }
    const bool sameFile = backup->device == file->device && backup->inode == file->inode;
    if (sameFile || backup->mode == 0) {
        // A second name left by a save by rename, or a copy whose making was cut short while the
        // file itself was still untouched.
        (void)RemoveName(folder.Handle(), backupName);
        return true;
    }
    if (backup->mode != kCompleteBackupMode) {
        return true;  // not a copy made by a save
    }
    // A complete copy of the bytes before a save that did not end: the file may be cut short by
    // it. The copy goes back into the file itself, and only once that is flushed is the copy
    // removed; a copy that cannot be put back stays, and the load must not go on.
    const platform::FileResult in = platform::OpenForReadingIn(folder.Handle(), backupName.Data());
    if (!in) {
        return in.Error() == ENOENT;  // removed meanwhile by the save that made it
    }
    const platform::Result<platform::FileInfo> opened = platform::StatFile(*in);
    // A save by rename names the previous file as the backup, and a file that only its owner may
    // read has the mode of a complete copy then. While that save runs it holds the lock of the
    // previous file, and its backup is no copy to put back: that would undo the save. A save that
    // ended meanwhile removed its backup before it let the lock go.
    const platform::FileResult inUse = platform::HoldLock(*in);
    if (inUse) {
        (void)platform::CloseFile(*inUse);  // the lock stays with the first handle
    }
    const platform::Result<platform::FileInfo> stillNamed =
        platform::StatNameIn(folder.Handle(), backupName.Data());
    if ((!inUse && inUse.Error() == EWOULDBLOCK) || (!stillNamed && stillNamed.Error() == ENOENT) ||
        (stillNamed && opened &&
         (stillNamed->device != opened->device || stillNamed->inode != opened->inode))) {
        (void)platform::CloseFile(*in);  // read only: its close has nothing to report
        return true;
    }
    bool restored = false;
    if (opened && opened->device == backup->device && opened->inode == backup->inode) {
        const platform::FileResult out =
            platform::OpenForOverwritingIn(folder.Handle(), target.Data());
        const platform::Result<platform::FileInfo> written =
            out ? platform::StatFile(*out) : platform::Result<platform::FileInfo>::Failure(EIO);
        restored = written && written->device == file->device && written->inode == file->inode &&
                   RestoreFromBackup(*in, *out);
        if (out) {
            restored = platform::CloseFile(*out) && restored;
        }
    }
    (void)platform::CloseFile(*in);  // read only: its close has nothing to report
    if (!restored) {
        return false;
    }
    (void)RemoveName(folder.Handle(), backupName);
    (void)platform::SyncFolder(folder.Handle());
    return true;
}

bool SaveFileSafely(const TAnsiString& fileName, const ContentWriter& write,
                    const std::optional<FileIdentity>& expected, FileIdentity* saved) {
    SafeSave save(fileName, write, expected);
    if (!save.Run()) {
        return false;
    }
    if (saved != nullptr) {
        // The name is the saver's own file now; only a rival that took it in this instant
        // could make the look-up fail, and then the next save is refused, as it should be.
        *saved = save.SavedIdentity().value_or(FileIdentity{});
    }
    return true;
}
