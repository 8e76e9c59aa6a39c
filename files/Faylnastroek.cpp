#include "files/Faylnastroek.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files/ReadingState.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/ReportError.h"
#include "foundation/Vvodchisel2.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

// Longest part of the settings file's own name that goes into the temporary name, so that the
// temporary name stays within the file system's limit of 255 bytes.
constexpr std::size_t kMaxBaseInTemporaryName = 200;

// How often a temporary name is drawn again when the one drawn exists already.
constexpr int kTemporaryNameAttempts = 16;

// Bytes copied at a time when the safety copy has to be a copy rather than a second name, and
// when the previous bytes go back into a file written in place.
constexpr std::size_t kCopyChunk = 64 * 1024;

// Appends a group's own name to a section path as the settings file spells it, so that the path
// reads back as the same groups. path is the path so far: empty, or ending with the "." that
// comes before this name.
// - Every "." of the name is doubled: a name that holds a "." (declared as «[A..B]») would
//   otherwise be read back as two groups, and its keys would then stop the next load of the file.
// - A name that begins with a "." gets a blank before it when a "." comes before it: the doubled
//   dots would otherwise run into that one, and three dots cut after the first two.
// - An empty name (declared as «[.x]») is a blank: the reader trims each name of the path, so the
//   blank reads back as the empty name, where nothing at all would drop the level.
// Names that need none of this are written as they are.
void AppendGroupName(std::string& path, const TAnsiString& name) {
    const char* bytes = name.Data();
    const std::uint32_t n = name.Length();
    if (n == 0 || (bytes[0] == '.' && !path.empty())) {
        path += ' ';
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        path += bytes[i];
        if (bytes[i] == '.') {
            path += '.';
        }
    }
}

// Writes the key of a parameter's line. The reader trims the key, so a blank before it changes
// nothing, and it is put before a key that is empty (whose line would begin with "=") or begins
// with "[" (whose line would be read as a section).
void WriteKey(TSettingsOutput& out, const TAnsiString& name) {
    if (name.IsEmpty() || name.Data()[0] == '[') {
        out.Write(" ", 1);
    }
    out.Write(name);
}

// Sets savingFlag for as long as the tree is written, and clears it also when writing throws.
class SavingFlagScope {
  public:
    SavingFlagScope() { savingFlag = true; }
    ~SavingFlagScope() { savingFlag = false; }
    SavingFlagScope(const SavingFlagScope&) = delete;
    SavingFlagScope& operator=(const SavingFlagScope&) = delete;
};

// The folder part of a path including its final "/", or "" for a bare name.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Removes a name; one that is gone already counts as removed. A failure is tried once more,
// since a file left behind is worse than a second call.
bool RemoveName(const TAnsiString& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (platform::DeleteFile(name.Data()) || errno == ENOENT) {
            return true;
        }
    }
    return false;
}

// Copies the rest of in to out; false at the first failed read or write.
bool CopyContents(platform::FileHandle in, platform::FileHandle out) {
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    for (;;) {
        std::size_t got = 0;
        if (!platform::ReadBytes(in, chunk.get(), kCopyChunk, got)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!platform::WriteAll(out, chunk.get(), got)) {
            return false;
        }
    }
}

// Puts the bytes of backup back into the file target itself (its inode, owner and links stay).
bool RestoreFromBackup(const TAnsiString& backup, const TAnsiString& target) {
    const platform::FileHandle in = platform::OpenForReading(backup.Data());
    if (in == platform::kInvalidFile) {
        return false;
    }
    const platform::FileHandle out = platform::OpenForOverwriting(target.Data());
    bool ok = out != platform::kInvalidFile && platform::TruncateFile(out, 0) &&
              CopyContents(in, out) && platform::SyncFile(out);
    if (out != platform::kInvalidFile) {
        ok = platform::CloseFile(out) && ok;
    }
    platform::CloseFile(in);
    return ok;
}

// The files of a save that has not completed: the temporary file with the new contents, the
// safety copy of the previous file, and the previous file itself while it is written in place.
// Whatever is still named here is undone on destruction (also when writing throws): the
// temporary file goes, a file written in place gets its previous bytes back from the safety copy,
// and the safety copy goes unless it is the only place left that holds the previous bytes.
class PendingSave {
  public:
    platform::FileHandle temporary = platform::kInvalidFile;
    TAnsiString temporaryName;  // empty while the temporary file has no name
    TAnsiString backupName;
    platform::FileHandle overwriting = platform::kInvalidFile;
    TAnsiString overwritten;  // the file whose previous bytes are in the safety copy alone

    PendingSave() = default;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave() {
        DropTemporary();
        CloseOverwriting();
        if (!overwritten.IsEmpty() && !RestoreFromBackup(backupName, overwritten)) {
            backupName = TAnsiString();
        }
        RemoveBackup();
    }

    // False when the system reported an error on closing.
    bool CloseTemporary() { return Close(temporary); }
    bool CloseOverwriting() { return Close(overwriting); }

    // Closes the temporary file and removes its name if it has one; false when the name stays.
    bool DropTemporary() {
        CloseTemporary();
        if (temporaryName.IsEmpty()) {
            return true;
        }
        const bool removed = RemoveName(temporaryName);
        temporaryName = TAnsiString();
        return removed;
    }

    // True when no safety copy is left. One that cannot be removed is given up: it stays, and
    // the save reports the failure, rather than being tried again and again.
    bool RemoveBackup() {
        if (backupName.IsEmpty()) {
            return true;
        }
        const bool removed = RemoveName(backupName);
        backupName = TAnsiString();
        return removed;
    }

  private:
    static bool Close(platform::FileHandle& file) {
        if (file == platform::kInvalidFile) {
            return true;
        }
        const bool ok = platform::CloseFile(file);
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
            platform::CloseFile(handle);
        }
    }
};

enum class Lookup { kNewFile, kExisting, kRefused };

// Learns the state of the file that a save replaces. Only a name that does not exist (ENOENT)
// makes a new file: any other failure to learn the state refuses the save, since taking an
// existing file for a new one would drop its safety copy, owner and permissions.
Lookup LookUpPrevious(const TAnsiString& target, PreviousFile& previous) {
    const platform::FileInfo named = platform::StatName(target.Data());
    if (!named.exists) {
        return named.missing ? Lookup::kNewFile : Lookup::kRefused;
    }
    if (!named.isRegular) {
        return Lookup::kRefused;
    }
    previous.handle = platform::OpenForReading(target.Data());
    if (previous.handle == platform::kInvalidFile) {
        return Lookup::kRefused;
    }
    previous.info = platform::StatFile(previous.handle);
    if (!previous.info.exists || previous.info.device != named.device ||
        previous.info.inode != named.inode) {
        return Lookup::kRefused;  // another file took the name meanwhile
    }
    // Attributes that cannot be read cannot be copied; the file is then written in place.
    previous.attributesRead = platform::ReadAttributes(previous.handle, previous.attributes);
    return Lookup::kExisting;
}

// A fresh name in the folder of target that no file has yet: target's own name, a random part
// and ".tmp". The names need not be unpredictable, only unlikely to meet: a name that exists is
// refused by the system and another one drawn.
TAnsiString TemporaryName(const TAnsiString& target) {
    static std::mt19937_64 generator{
        static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&generator)};
    const std::string path(target.Data(), target.Length());
    const std::string folder = FolderPart(path);
    const std::string base = path.substr(folder.size(), kMaxBaseInTemporaryName);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    return TAnsiString((folder + base + suffix).c_str());
}

// Creates the temporary file beside target. It has no name while it is written, so that a save
// killed half way leaves nothing; where the file system cannot make such a file, it is created
// under a fresh name with O_EXCL, so that no other file is ever reused.
bool CreateTemporary(const TAnsiString& target, unsigned mode, PendingSave& save) {
    bool unsupported = false;
    save.temporary = platform::CreateNameless(target.Data(), mode, unsupported);
    if (save.temporary != platform::kInvalidFile || !unsupported) {
        return save.temporary != platform::kInvalidFile;
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const TAnsiString name = TemporaryName(target);
        const platform::FileHandle file = platform::CreateNew(name.Data(), mode);
        if (file != platform::kInvalidFile) {
            save.temporaryName = name;
            save.temporary = file;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Gives the complete temporary file the name from which it is renamed over target.
bool NameTemporary(const TAnsiString& target, PendingSave& save) {
    if (!save.temporaryName.IsEmpty()) {
        return true;
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const TAnsiString name = TemporaryName(target);
        if (platform::NameNamelessFile(save.temporary, name.Data())) {
            save.temporaryName = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Copies the previous file to backup, flushed. Made where a second name is not possible, and
// always for a file written in place, whose second name would change with it. The copy belongs
// to the saver, who can thus always remove it again, and only the saver may read it. A partial
// copy is removed.
bool CopyToBackup(platform::FileHandle previous, const TAnsiString& backup) {
    const platform::FileHandle out = platform::CreateNew(backup.Data(), 0600);
    if (out == platform::kInvalidFile) {
        return false;
    }
    bool ok = CopyContents(previous, out) && platform::SyncFile(out);
    ok = platform::CloseFile(out) && ok;
    if (!ok) {
        RemoveName(backup);
    }
    return ok;
}

// Keeps the previous file reachable as backup while the new one is written: a second name for
// the same file, or a flushed copy where that is not possible. An old file of that name is
// removed first. False when neither could be made; the save then goes on without one.
bool MakeSafetyCopy(const TAnsiString& target, const TAnsiString& backup,
                    const PreviousFile& previous) {
    platform::DeleteFile(backup.Data());
    return platform::HardLink(target.Data(), backup.Data()) ||
           CopyToBackup(previous.handle, backup);
}

// Gives the new file everything of the previous one that a rename would otherwise lose: owner
// and group, extended attributes (the access ACL is one) and permission bits. False when any of
// them cannot be given; the file is then written in place instead.
bool TakeOverAttributes(platform::FileHandle file, const PreviousFile& previous) {
    if (!previous.attributesRead ||
        !platform::SetOwner(file, previous.info.uid, previous.info.gid)) {
        return false;
    }
    // A folder's default ACL gives a new file attributes that the previous one did not have.
    std::vector<std::string> inherited;
    if (!platform::ListAttributeNames(file, inherited)) {
        return false;
    }
    for (const std::string& name : inherited) {
        const bool kept = std::any_of(
            previous.attributes.begin(), previous.attributes.end(),
            [&](const platform::ExtendedAttribute& attribute) { return attribute.name == name; });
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
    return platform::SetMode(file, previous.info.mode);
}

// Writes the whole tree to file, savingFlag on meanwhile.
bool WriteTree(TGruppaParametrov* root, platform::FileHandle file) {
    const SavingFlagScope saving;
    TSettingsOutput out(file);
    return WriteGroup(root, out, TAnsiString()) && out.Flush();
}

// A write by a process other than root clears the set-user-ID and set-group-ID bits of a file;
// a file written in place gets them back.
bool KeepMode(platform::FileHandle file, const platform::FileInfo& previous) {
    if ((previous.mode & 06000) == 0) {
        return true;
    }
    const platform::FileInfo now = platform::StatFile(file);
    return now.exists && (now.mode == previous.mode || platform::SetMode(file, previous.mode));
}

// The new contents in a file of their own, renamed over the previous one when complete and
// flushed: the name holds either the previous file or the whole new one at every moment.
bool ReplaceByRename(TGruppaParametrov* root, const TAnsiString& target,
                     const PreviousFile* previous, PendingSave& save) {
    if (previous != nullptr) {
        const TAnsiString backup = target + ".bak";
        if (MakeSafetyCopy(target, backup, *previous)) {
            save.backupName = backup;
        }
    }
    if (!WriteTree(root, save.temporary) || !platform::SyncFile(save.temporary) ||
        !NameTemporary(target, save) || !save.CloseTemporary()) {
        return false;
    }
    if (!platform::MoveReplace(save.temporaryName.Data(), target.Data())) {
        return false;
    }
    save.temporaryName = TAnsiString();
    // The complete new file has the name now, and nothing below undoes that: a failure is
    // reported, and the file stays. Putting the previous file back would take another rename in
    // the folder that has just failed to flush, and would throw away the only complete new file.
    const bool durable = platform::SyncFolderOf(target.Data());
    const bool noBackupLeft = save.RemoveBackup();
    return durable && noBackupLeft;
}

// The new contents written into the previous file itself, which so keeps its inode and with it
// its owner, its other hard links, its ACL and its attributes. This is for what a rename would
// lose: an owner or group the saver may not give, a second link, attributes that cannot be
// copied. The previous bytes wait in a flushed copy first and go back into the file if the new
// ones cannot be written whole.
bool OverwriteInPlace(TGruppaParametrov* root, const TAnsiString& target,
                      const PreviousFile& previous, PendingSave& save) {
    const TAnsiString backup = target + ".bak";
    platform::DeleteFile(backup.Data());
    if (!CopyToBackup(previous.handle, backup)) {
        return false;
    }
    save.backupName = backup;
    // The copy must outlast a crash while the file itself is cut short.
    if (!platform::SyncFolderOf(backup.Data())) {
        return false;
    }
    save.overwriting = platform::OpenForOverwriting(target.Data());
    if (save.overwriting == platform::kInvalidFile) {
        return false;
    }
    const platform::FileInfo opened = platform::StatFile(save.overwriting);
    if (!opened.exists || opened.device != previous.info.device ||
        opened.inode != previous.info.inode) {
        return false;
    }
    save.overwritten = target;
    if (!platform::TruncateFile(save.overwriting, 0) || !WriteTree(root, save.overwriting) ||
        !platform::SyncFile(save.overwriting) || !KeepMode(save.overwriting, previous.info) ||
        !save.CloseOverwriting()) {
        return false;
    }
    save.overwritten = TAnsiString();
    return save.RemoveBackup();
}

// The steps of a save without its message; false when any of them failed. The previous file is
// never cut short before its bytes are safe: either the complete, flushed new file replaces it in
// one rename, or it is written in place after a flushed copy.
bool WriteSettingsSafely(TGruppaParametrov* root, const TAnsiString& fileName) {
    // A symbolic link is saved through: its target is replaced and the link stays.
    const std::string resolved = platform::ResolveLinks(fileName.Data());
    if (resolved.empty()) {
        return false;
    }
    const TAnsiString target(resolved.c_str());
    PreviousFile previous;
    const Lookup lookup = LookUpPrevious(target, previous);
    if (lookup == Lookup::kRefused) {
        return false;
    }
    const bool exists = lookup == Lookup::kExisting;

    PendingSave save;
    // A second hard link would keep the previous contents after a rename.
    bool inPlace = exists && previous.info.links > 1;
    if (!inPlace) {
        // Until it has the attributes of the previous file only its owner may read the new one;
        // a new settings file is created as any other (0666 less the umask).
        if (!CreateTemporary(target, exists ? 0600 : 0666, save)) {
            return false;
        }
        if (exists && !TakeOverAttributes(save.temporary, previous)) {
            if (!save.DropTemporary()) {
                return false;
            }
            inPlace = true;
        }
    }
    return inPlace ? OverwriteInPlace(root, target, previous, save)
                   : ReplaceByRename(root, target, exists ? &previous : nullptr, save);
}

}  // namespace

bool OnSettingsLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    ReadingState* state = CountLine(context);
    if (state == nullptr) {
        return false;
    }
    if (line.IsEmpty()) {
        return true;
    }
    if (line.Data()[0] == '[') {
        // Without a tree there is nothing the section could name.
        if (!state->rootGroup) {
            return false;
        }
        return OpenSection(state, line);
    }
    if (state->currentGroup != nullptr) {
        return ReadSettingsLine(state->currentGroup, std::move(line), state->lineCounter);
    }
    return true;
}

bool ReadSettingsLine(TGruppaParametrov* group, TAnsiString line, std::int32_t lineNumber) {
    if (group == nullptr) {
        return false;
    }
    group->lineNumber = lineNumber;
    // The key is looked up where it stands in the line; only the value becomes a text of its own.
    const char* bytes = line.Data();
    const std::uint32_t length = line.Length();
    const void* equals = length > 0 ? std::memchr(bytes, '=', length) : nullptr;
    if (equals == nullptr || equals == bytes) {
        ReportNoValueAtLine(lineNumber);
        return false;
    }
    const auto p = static_cast<std::uint32_t>(static_cast<const char*>(equals) - bytes);
    const std::string_view key = TrimBytes(bytes, p);
    const std::string_view valueBytes = TrimBytes(bytes + p + 1, length - p - 1);

    TParametrIniFayla* parameter = FindParameterNamed(group, key);
    if (parameter == nullptr) {
        const TAnsiString message =
            "В файле значений параметров найден параметр с неопределённым типом '"_cp +
            TAnsiString(key.data(), static_cast<std::uint32_t>(key.size())) +
            "'. Номер строки "_cp + IntToText(lineNumber);
        ReportError(message.Data(), "Ошибка"_cp);
        return false;
    }
    TAnsiString value;
    if (!(parameter->kind == kKindText && valueBytes == "\"\"")) {
        value = TAnsiString(valueBytes.data(), static_cast<std::uint32_t>(valueBytes.size()));
    }
    if (parameter->kind >= kKindText && parameter->kind <= kKindEnum) {
        // A value that the parameter refuses is reported by the parameter; it does not stop the
        // reading of the file.
        parameter->FromText(std::move(value), lineNumber);
        group->lineNumber = 0;
        return true;
    }
    const TAnsiString message = "Неизвестный тип параметра '"_cp +
                                TAnsiString(key.data(), static_cast<std::uint32_t>(key.size())) +
                                "' в строке "_cp + IntToText(lineNumber);
    ReportError(message.Data(), "Ошибка"_cp);
    return false;
}

// The thread that writes the blocks of a TSettingsOutput: one block at a time, in the order
// handed over. Its own buffer is the one being written; Hand swaps it with the caller's full one.
class TSettingsOutput::Writer {
  public:
    explicit Writer(platform::FileHandle target)
        : file(target), spare(new char[kBufferSize]), thread([this] { Run(); }) {}

    ~Writer() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        work.notify_one();
        thread.join();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Waits for the block before, then takes bytes[0, n) and gives the caller an empty buffer in
    // exchange. False, taking nothing, when a block before has failed.
    bool Hand(std::unique_ptr<char[]>& bytes, std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return !busy; });
        if (failed) {
            return false;
        }
        bytes.swap(spare);
        pending = n;
        busy = true;
        lock.unlock();
        work.notify_one();
        return true;
    }

    // Waits until every block handed over is written; false when one of them failed.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return !busy; });
        return !failed;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return busy || stop; });
            if (!busy) {
                return;
            }
            lock.unlock();
            const bool ok = platform::WriteAll(file, spare.get(), pending);
            lock.lock();
            failed = failed || !ok;
            busy = false;
            idle.notify_one();
        }
    }

    platform::FileHandle file;
    std::unique_ptr<char[]> spare;
    std::size_t pending = 0;
    bool busy = false;
    bool failed = false;
    bool stop = false;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::thread thread;  // last: it starts once everything it uses is made
};

TSettingsOutput::TSettingsOutput(platform::FileHandle target)
    : file(target), buffer(new char[kBufferSize]) {}

TSettingsOutput::~TSettingsOutput() = default;

bool TSettingsOutput::HandOver(bool moreComing) {
    if (used == 0) {
        return true;
    }
    if (!writer && moreComing) {
        try {
            writer = std::make_unique<Writer>(file);
        } catch (const std::exception&) {
            // No thread to be had: the blocks go out from this one, as they would anyway.
        }
    }
    const bool ok =
        writer ? writer->Hand(buffer, used) : platform::WriteAll(file, buffer.get(), used);
    used = 0;
    failed = !ok;
    return ok;
}

bool TSettingsOutput::Drain() {
    if (writer && !writer->Wait()) {
        failed = true;
    }
    return !failed;
}

bool TSettingsOutput::WriteBeyondBuffer(const char* bytes, std::size_t n) {
    if (failed) {
        return false;
    }
    if (n > kBufferSize - used) {
        if (!HandOver(true)) {
            return false;
        }
        if (n > kBufferSize) {
            // A value larger than the buffer goes out directly instead of in pieces, after
            // everything before it.
            if (!Drain() || !platform::WriteAll(file, bytes, n)) {
                failed = true;
                return false;
            }
            return true;
        }
    }
    std::memcpy(buffer.get() + used, bytes, n);
    used += n;
    return true;
}

bool TSettingsOutput::Flush() {
    if (failed) {
        return false;
    }
    return HandOver(false) && Drain();
}

namespace {

// Room for a value made in place by TextInto: numbers, flags and most lists' names.
constexpr std::uint32_t kQuickValueRoom = 256;

// The block of one group: its section line, one line per parameter that is not a link, and an
// empty line. path is its section path.
void WriteBlock(const TGruppaParametrov* group, const std::string& path, TSettingsOutput& out) {
    out.Write("[", 1);
    out.Write(path.data(), path.size());
    out.Write("]\r\n", 3);
    const auto& parameters = group->parameters;
    for (std::uint32_t i = 0; i < parameters.count && !out.Failed(); ++i) {
        const TParametrIniFayla* parameter = parameters.data[i];
        if (parameter == nullptr || parameter->kind == kKindLink) {
            continue;
        }
        WriteKey(out, parameter->name);
        out.Write("=", 1);
        // Most values are made where they are written; the rest come as texts.
        char text[kQuickValueRoom];
        const std::uint32_t length = parameter->TextInto(text, sizeof text);
        if (length != kTextNotWritten) {
            out.Write(text, length);
        } else {
            out.Write(parameter->ToText());
        }
        out.Write(kLineEnd, 2);
    }
    out.Write(kLineEnd, 2);
}

}  // namespace

bool WriteGroup(TGruppaParametrov* group, TSettingsOutput& out, const TAnsiString& parentPath) {
    if (out.Failed()) {
        return false;
    }
    if (group == nullptr || group->madeByJoin) {
        return true;
    }
    // A depth-first walk with a stack of its own, so that a path of any depth costs no call
    // stack. The section path lives in one buffer: each group appends its part on the way down
    // and cuts it off on the way up, so no level keeps a copy of the path above it.
    struct Level {
        const TGruppaParametrov* group;
        std::uint32_t next;      // the sub-group to write next
        std::size_t pathLength;  // the length of the parent's path
        std::uint64_t blocks;    // the blocks written before this group was entered
    };
    std::string path(parentPath.Data() != nullptr ? parentPath.Data() : "", parentPath.Length());
    std::vector<Level> levels;
    std::uint64_t blocks = 0;
    const auto enter = [&](const TGruppaParametrov* next) {
        // A group without a name writes no block. Unless the type description made it, the
        // reader makes it on the line of the first block below it: while no block has been
        // written since it was entered, it is still new.
        const bool afterNewGroup = !levels.empty() && levels.back().group->parent != nullptr &&
                                   levels.back().group->name.IsEmpty() &&
                                   levels.back().group->declared == 0 &&
                                   levels.back().blocks == blocks;
        levels.push_back({next, 0, path.size(), blocks});
        // The root stands for no section and adds nothing to the paths below it, where a group
        // without a name is a level of its own.
        if (next->parent == nullptr && next->name.IsEmpty()) {
            return;
        }
        if (!path.empty()) {
            path += '.';
        }
        const std::size_t nameStart = path.size();
        AppendGroupName(path, next->name);
        if (next->name.IsEmpty()) {
            return;
        }
        if (afterNewGroup && next->name.Data()[0] == '[') {
            // Once the reader has made a group for a header, it takes the rest of the path as a
            // header of its own and cuts a leading "[" off together with the last byte; a second
            // pair of brackets around the name leaves it whole. The groups below find this one
            // made by then, so their paths keep the plain form.
            std::string header(path, 0, nameStart);
            header += '[';
            header.append(path, nameStart);
            header += ']';
            WriteBlock(next, header, out);
        } else {
            WriteBlock(next, path, out);
        }
        ++blocks;
    };
    enter(group);
    while (!levels.empty() && !out.Failed()) {
        Level& level = levels.back();
        if (level.next == level.group->subgroups.count) {
            path.resize(level.pathLength);
            levels.pop_back();
            continue;
        }
        const TGruppaParametrov* sub = level.group->subgroups.data[level.next++];
        if (sub != nullptr && !sub->madeByJoin) {
            enter(sub);
        }
    }
    return !out.Failed();
}

bool SaveSettingsFile(TGruppaParametrov* root, const TAnsiString& fileName) {
    if (root == nullptr) {
        return false;
    }
    if (WriteSettingsSafely(root, fileName)) {
        return true;
    }
    const TAnsiString message = "Не удаётся созранить параметры в файл '"_cp + fileName + "'";
    ReportError(message.Data(), "Ошибка"_cp);
    return false;
}
