#include "files/Faylnastroek.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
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

// Bytes copied at a time when the safety copy has to be a copy rather than a second name.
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

// The files of a save that has not completed: the temporary file with the new contents and the
// safety copy of the previous file. Whatever is still named here is removed on destruction, so
// that a failed save (or one cut short by an exception) leaves only the untouched previous file.
class PendingSave {
  public:
    TAnsiString temporaryName;
    platform::FileHandle temporary = platform::kInvalidFile;
    TAnsiString backupName;

    PendingSave() = default;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave() {
        CloseTemporary();
        if (!temporaryName.IsEmpty()) {
            platform::DeleteFile(temporaryName.Data());
        }
        if (!backupName.IsEmpty()) {
            platform::DeleteFile(backupName.Data());
        }
    }

    void CloseTemporary() {
        if (temporary != platform::kInvalidFile) {
            platform::CloseFile(temporary);
            temporary = platform::kInvalidFile;
        }
    }
};

// The folder part of a path including its final "/", or "" for a bare name.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A fresh name in the folder of target that no file has yet: target's own name, a random part
// and ".tmp".
TAnsiString TemporaryName(const TAnsiString& target) {
    static std::mt19937_64 generator{std::random_device{}()};
    const std::string path(target.Data(), target.Length());
    const std::string folder = FolderPart(path);
    const std::string base = path.substr(folder.size(), kMaxBaseInTemporaryName);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    return TAnsiString((folder + base + suffix).c_str());
}

// Creates the temporary file beside target with O_EXCL, so that no other file is ever reused.
bool CreateTemporary(const TAnsiString& target, unsigned mode, PendingSave& save) {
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

// Copies the previous file to backup and flushes the copy. Used where a second name cannot be
// made (a file system without hard links); a partial copy is removed.
bool CopyToBackup(const TAnsiString& target, const TAnsiString& backup,
                  const platform::FileInfo& old) {
    const platform::FileHandle in = platform::OpenForReading(target.Data());
    if (in == platform::kInvalidFile) {
        return false;
    }
    const platform::FileHandle out = platform::CreateNew(backup.Data(), 0600);
    if (out == platform::kInvalidFile) {
        platform::CloseFile(in);
        return false;
    }
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    bool ok = true;
    for (;;) {
        std::size_t got = 0;
        if (!platform::ReadBytes(in, chunk.get(), kCopyChunk, got)) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!platform::WriteAll(out, chunk.get(), got)) {
            ok = false;
            break;
        }
    }
    ok = ok && platform::SetMode(out, old.mode) && platform::SyncFile(out);
    platform::CloseFile(in);
    platform::CloseFile(out);
    if (!ok) {
        platform::DeleteFile(backup.Data());
    }
    return ok;
}

// Keeps the previous file reachable as backup while the new one is written: a second name for
// the same file, or a flushed copy where that is not possible. An old file of that name is
// removed first. False when neither could be made; the save then goes on without one.
bool MakeSafetyCopy(const TAnsiString& target, const TAnsiString& backup,
                    const platform::FileInfo& old) {
    platform::DeleteFile(backup.Data());
    return platform::HardLink(target.Data(), backup.Data()) || CopyToBackup(target, backup, old);
}

// Gives the new file the owner and permission bits of the previous one. The owner is taken over
// only where the process may set it (else at least the group); the bits must be taken over, or
// the save would widen or narrow who may read the settings.
bool TakeOverAttributes(const PendingSave& save, const platform::FileInfo& old) {
    if (!platform::SetOwner(save.temporary, old.uid, old.gid)) {
        const platform::FileInfo own = platform::StatName(save.temporaryName.Data());
        if (own.exists && own.gid != old.gid) {
            platform::SetOwner(save.temporary, own.uid, old.gid);
        }
    }
    return platform::SetMode(save.temporary, old.mode);
}

// The steps of a save without its message; false when any of them failed. The previous file is
// not touched until the complete, flushed new file replaces it in one rename.
bool WriteSettingsSafely(TGruppaParametrov* root, const TAnsiString& fileName) {
    // A symbolic link is saved through: its target is replaced and the link stays.
    const std::string resolved = platform::ResolveLinks(fileName.Data());
    if (resolved.empty()) {
        return false;
    }
    const TAnsiString target(resolved.c_str());
    const platform::FileInfo old = platform::StatName(target.Data());
    if (old.exists && !old.isRegular) {
        return false;
    }

    PendingSave save;
    if (old.exists) {
        const TAnsiString backup = target + ".bak";
        if (MakeSafetyCopy(target, backup, old)) {
            save.backupName = backup;
        }
    }

    // A file that existed gets its attributes after creation; until then only its owner may
    // read the temporary file. A new file is created as any other (0666 less the umask).
    if (!CreateTemporary(target, old.exists ? 0600 : 0666, save)) {
        return false;
    }
    if (old.exists && !TakeOverAttributes(save, old)) {
        return false;
    }

    bool written = false;
    {
        const SavingFlagScope saving;
        TSettingsOutput out(save.temporary);
        written = WriteGroup(root, out, TAnsiString()) && out.Flush();
    }
    if (!written || !platform::SyncFile(save.temporary)) {
        return false;
    }
    save.CloseTemporary();

    if (!platform::MoveReplace(save.temporaryName.Data(), target.Data())) {
        return false;
    }
    save.temporaryName = TAnsiString();

    if (!platform::SyncFolderOf(target.Data())) {
        // The rename may not survive a crash: go back to the previous contents, so that the
        // failure that is reported is the whole outcome.
        if (!save.backupName.IsEmpty()) {
            if (platform::MoveReplace(save.backupName.Data(), target.Data())) {
                save.backupName = TAnsiString();
            }
        } else if (!old.exists) {
            platform::DeleteFile(target.Data());
        }
        return false;
    }
    // The destructor of save removes the safety copy: no ".bak" stays after a successful save.
    return true;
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
        state->currentGroup =
            FindOrCreateGroup(state->rootGroup.get(), line, state->lineCounter, 0);
        return state->currentGroup != nullptr;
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

TSettingsOutput::TSettingsOutput(platform::FileHandle target)
    : file(target), buffer(new char[kBufferSize]) {}

bool TSettingsOutput::Write(const char* bytes, std::size_t n) {
    if (failed) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (n > kBufferSize - used) {
        if (!Flush()) {
            return false;
        }
        if (n > kBufferSize) {
            // A value larger than the buffer goes out directly instead of in pieces.
            if (!platform::WriteAll(file, bytes, n)) {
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
    if (used == 0) {
        return true;
    }
    const bool ok = platform::WriteAll(file, buffer.get(), used);
    used = 0;
    failed = !ok;
    return ok;
}

namespace {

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
        out.Write(parameter->ToText());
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
    };
    std::string path(parentPath.Data() != nullptr ? parentPath.Data() : "", parentPath.Length());
    std::vector<Level> levels;
    const auto enter = [&](const TGruppaParametrov* next) {
        levels.push_back({next, 0, path.size()});
        // The root stands for no section and adds nothing to the paths below it, where a group
        // without a name is a level of its own.
        if (next->parent == nullptr && next->name.IsEmpty()) {
            return;
        }
        if (!path.empty()) {
            path += '.';
        }
        AppendGroupName(path, next->name);
        if (!next->name.IsEmpty()) {
            WriteBlock(next, path, out);
        }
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
