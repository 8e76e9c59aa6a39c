#pragma once
// The settings file: the reader that gives the declared parameters the values of the INI file,
// and the writer that saves the whole tree back without ever leaving the file half written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "files/SafeSave.h"
#include "foundation/ContentDigest.h"
#include "foundation/Tansistring.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TGruppaParametrov.h"
#include "platform/Files.h"

// Per-line handler of the settings file; context is the ReadingState. Follows the sections and
// hands every key line of a section to ReadSettingsLine. False stops the reading.
bool OnSettingsLine(TAnsiString line, TTekstoviyFayl* reader, void* context);

// Reads one key line «key = value» of group: finds the declared parameter and hands it the
// value. True when the line was taken (whatever the parameter made of the value), false after
// an error message.
bool ReadSettingsLine(TGruppaParametrov* group, TAnsiString line, std::int32_t lineNumber);

// Collects the bytes of the settings file and hands them to the file in large blocks, so that a
// save costs few system calls however many lines it has. Every block must go out whole; after
// the first failure nothing more is written and every call returns false.
// Once more than one block is coming, a second thread writes each full block while the next one
// is collected, so that making the lines and the system's copying of them overlap; a failure of
// that thread is seen at the next block or at Flush.
class TSettingsOutput {
  public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

    // written, when given, takes every byte as it goes out.
    explicit TSettingsOutput(platform::FileHandle target, ContentDigest* written = nullptr);
    ~TSettingsOutput();
    TSettingsOutput(const TSettingsOutput&) = delete;
    TSettingsOutput& operator=(const TSettingsOutput&) = delete;

    // Inline for the common case, a piece that fits the buffer, so that the short ones ("=", the
    // line end) cost a few moves.
    bool Write(const char* bytes, std::size_t n) {
        if (failed || n > kBufferSize - used) {
            return WriteBeyondBuffer(bytes, n);
        }
        if (n > 0) {  // an empty text has no bytes at all
            std::memcpy(buffer.get() + used, bytes, n);
            used += n;
        }
        return true;
    }
    bool Write(const TAnsiString& text) { return Write(text.Data(), text.Length()); }
    // Hands the collected bytes to the file and waits until every block has gone out; the bytes
    // are not flushed to the disk here.
    bool Flush();
    bool Failed() const { return failed; }

  private:
    class Writer;

    // Write of a piece that does not fit what is left of the buffer, or after a failure.
    bool WriteBeyondBuffer(const char* bytes, std::size_t n);

    // Sends the collected bytes on: to the writer thread when more are coming (started the first
    // time), else straight to the file.
    bool HandOver(bool moreComing);
    // Waits until the writer thread has written everything handed to it.
    bool Drain();

    platform::FileHandle file;
    ContentDigest* digest;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    bool failed = false;
    std::unique_ptr<Writer> writer;
};

// Writes the block of group and then those of its sub-groups, depth first. parentPath is the
// section path of the parent ("" for a child of the root). A group made by a join writes nothing;
// a group with an empty name writes no block but its sub-groups do. False when the output has
// failed; the caller still has to Flush the output to learn that the last bytes went out.
bool WriteGroup(TGruppaParametrov* group, TSettingsOutput& out, const TAnsiString& parentPath);

// Writes the whole tree to fileName. The previous file is never truncated or lost: the new
// contents go to a temporary file in the same folder that replaces the old one only when it is
// complete and flushed, while the old one is kept as fileName + ".bak" until then. On failure
// reports "Не удаётся созранить параметры в файл '" + fileName + "'" and returns false; with no
// tree returns false without a message and without touching any file. written, when given, takes
// the bytes of the file as they are written (whole only when the save succeeded). With an
// expected identity, a name that no longer leads to the file loaded (or last saved) is refused
// with the same message; saved receives the identity of the file saved (see SaveFileSafely).
bool SaveSettingsFile(TGruppaParametrov* root, const TAnsiString& fileName,
                      ContentDigest* written = nullptr,
                      const std::optional<FileIdentity>& expected = std::nullopt,
                      FileIdentity* saved = nullptr);
