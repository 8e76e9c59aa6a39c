#include "files/Faylnastroek.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files/ReadingDiagnostics.h"
#include "files/ReadingState.h"
#include "files/SafeSave.h"
#include "foundation/Operaciisostrokami.h"
#include "foundation/ReportError.h"
#include "foundation/ScopedValue.h"
#include "foundation/Vvodchisel2.h"
#include "model/GroupWalk.h"
#include "model/TParametrIniFayla.h"
#include "platform/Codepage.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

// Writes the whole tree to file, savingFlag on meanwhile, and off again also when writing throws.
bool WriteTree(TGruppaParametrov* root, platform::FileHandle file, ContentDigest* written) {
    const ScopedValue<bool> saving(savingFlag, true);
    TSettingsOutput out(file, written);
    if (root->leadingLines) {
        // The reader skips a byte order mark at the start of the file: a header that begins with
        // one gets another before it, so that it reads back whole.
        const std::string& header = *root->leadingLines;
        if (header.starts_with(kByteOrderMark)) {
            out.Write(kByteOrderMark, sizeof kByteOrderMark - 1);
        }
        out.Write(header.data(), header.size());
    }
    return WriteGroup(root, out, TAnsiString()) && out.Flush();
}

// A host's header before the first section is no key line; it is kept as it stands, empty and
// blank lines included, so that a save gives it back.
void KeepHeaderLine(TGruppaParametrov& root, const TAnsiString& line) {
    if (!root.leadingLines) {
        root.leadingLines = std::make_unique<std::string>();
    }
    root.leadingLines->append(line.Data() != nullptr ? line.Data() : "", line.Length());
    root.leadingLines->append(kLineEnd, 2);
}

}  // namespace

bool OnSettingsLine(TAnsiString line, TTekstoviyFayl* /*reader*/, void* context) {
    ReadingState* state = CountLine(context);
    if (state == nullptr) {
        return false;
    }
    if (!line.IsEmpty() && line.Data()[0] == '[') {
        // Without a tree there is nothing the section could name.
        if (!state->rootGroup) {
            return false;
        }
        state->sectionSeen = true;
        return OpenSection(state, line);
    }
    // A key line comes first: no section is current before the first one.
    if (state->currentGroup != nullptr && !line.IsEmpty()) {
        return ReadSettingsLine(state->currentGroup, std::move(line), state->lineCounter);
    }
    if (!state->sectionSeen && state->rootGroup) {
        if (readingDiagnostics != nullptr) {
            readingDiagnostics->SettingsHeaderLine(line, state->lineCounter);
        }
        KeepHeaderLine(*state->rootGroup, line);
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
        const bool taken = parameter->FromText(std::move(value), lineNumber);
        if (readingDiagnostics != nullptr) {
            readingDiagnostics->SettingsKey(group, parameter, lineNumber, taken);
        }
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
    // written, when given, takes each block as it goes out, on this thread.
    Writer(platform::FileHandle target, ContentDigest* written)
        : file(target), digest(written), spare(new char[kBufferSize]), thread([this] { Run(); }) {}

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
            if (digest != nullptr) {
                digest->Add(spare.get(), pending);
            }
            const bool ok = platform::WriteAll(file, spare.get(), pending).Ok();
            lock.lock();
            failed = failed || !ok;
            busy = false;
            idle.notify_one();
        }
    }

    platform::FileHandle file;
    ContentDigest* digest;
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

TSettingsOutput::TSettingsOutput(platform::FileHandle target, ContentDigest* written)
    : file(target), digest(written), buffer(new char[kBufferSize]) {}

TSettingsOutput::~TSettingsOutput() = default;

bool TSettingsOutput::HandOver(bool moreComing) {
    if (used == 0) {
        return true;
    }
    if (!writer && moreComing) {
        try {
            writer = std::make_unique<Writer>(file, digest);
        } catch (const std::exception&) {
            // No thread to be had: the blocks go out from this one, as they would anyway.
        }
    }
    // A writer thread digests what it writes; without one the bytes are digested here.
    if (digest != nullptr && !writer) {
        digest->Add(buffer.get(), used);
    }
    const bool ok =
        writer ? writer->Hand(buffer, used) : platform::WriteAll(file, buffer.get(), used).Ok();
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
            if (!Drain()) {
                return false;
            }
            // The writer thread is idle now: the digest takes these bytes after its blocks.
            if (digest != nullptr) {
                digest->Add(bytes, n);
            }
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
    // The section path lives in one buffer: each group appends its part on the way down and
    // cuts it off on the way up, so no level keeps a copy of the path above it. levels holds one
    // entry for each group that the walk is in, the last one being the parent of a group entered.
    struct Level {
        const TGruppaParametrov* group;
        std::size_t pathLength;  // the length of the parent's path
        std::uint64_t blocks;    // the blocks written before this group was entered
    };
    std::string path(parentPath.Data() != nullptr ? parentPath.Data() : "", parentPath.Length());
    std::vector<Level> levels;
    std::uint64_t blocks = 0;
    const auto enter = [&](const TGruppaParametrov* next) {
        if (out.Failed()) {
            return GroupVisit::Stop;
        }
        if (next->madeByJoin) {
            return GroupVisit::Skip;
        }
        // A group without a name writes no block. Unless the type description made it, the
        // reader makes it on the line of the first block below it: while no block has been
        // written since it was entered, it is still new.
        const bool afterNewGroup = !levels.empty() && levels.back().group->parent != nullptr &&
                                   levels.back().group->name.IsEmpty() &&
                                   levels.back().group->declared == 0 &&
                                   levels.back().blocks == blocks;
        levels.push_back({next, path.size(), blocks});
        // The root stands for no section and adds nothing to the paths below it, where a group
        // without a name is a level of its own.
        if (next->parent == nullptr && next->name.IsEmpty()) {
            return GroupVisit::Descend;
        }
        if (!path.empty()) {
            path += '.';
        }
        const std::size_t nameStart = path.size();
        AppendGroupName(path, next->name);
        if (next->name.IsEmpty()) {
            return GroupVisit::Descend;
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
        return GroupVisit::Descend;
    };
    WalkGroups(group, enter, [&](const TGruppaParametrov*) {
        path.resize(levels.back().pathLength);
        levels.pop_back();
    });
    return !out.Failed();
}

bool SaveSettingsFile(TGruppaParametrov* root, const TAnsiString& fileName, ContentDigest* written,
                      const std::optional<FileIdentity>& expected, FileIdentity* saved) {
    if (root == nullptr) {
        return false;
    }
    const ContentWriter writeTree = [root, written](platform::FileHandle file) {
        return WriteTree(root, file, written);
    };
    if (SaveFileSafely(fileName, writeTree, expected, saved)) {
        return true;
    }
    const TAnsiString message = "Не удаётся созранить параметры в файл '"_cp + fileName + "'";
    ReportError(message.Data(), "Ошибка"_cp);
    return false;
}
