#pragma once
// What the fuzz targets share: a scratch folder of the process for the files of one input, the
// recorder of reported messages, the reset of the process-wide switches between inputs, the
// report of a broken rule, and the round trip of a set of input files through load and save.
//
// A target defines LLVMFuzzerTestOneInput as RunInput(data, size, its body) and
// LLVMFuzzerInitialize as a call of Initialize(). The same object files serve libFuzzer and the
// replay program of the test suite (replay_main.cpp), which calls the target once per file.
//
// A broken rule normally ends the process with abort(), so that libFuzzer keeps the input as a
// crash. With ORVANTA_FUZZ_FINDINGS naming a folder, the input is kept there instead, once per
// kind of failure (its signature), and fuzzing goes on: this lets a long run look past failures
// that are already known.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"

namespace fuzz {

// Fixes the number format of the process (from LC_ALL or LANG, as the programs do) and turns
// the default presenter of messages off. Called once, before the first input.
void Initialize();

using Body = void (*)(const std::uint8_t* data, std::size_t size);

// Runs body on one input between two resets of the process-wide state. Always 0.
int RunInput(const std::uint8_t* data, std::size_t size, Body body);

// Reports that the current input breaks rule. signature names the kind of failure, without the
// input's own values, so that inputs failing for the same reason share it; details say what
// exactly went wrong (UTF-8). Does not return.
[[noreturn]] void Broken(const std::string& rule, const std::string& signature,
                         const std::string& details);

// A text with every run of digits replaced by its length class, letters by "a" and other bytes
// above 0x7F by "~", for signatures: "Port=65535" becomes "a=9".
std::string Shape(const std::string& text);

// How far from x a number written as text may read back: half a unit of the text's last digit,
// with room for the reader's rounding of each digit. An empty text holds no digit: it allows none.
double WrittenTolerance(const std::string& text, double x);

// A 1251 text made readable in UTF-8, with control bytes written as \xNN.
std::string Readable(const std::string& text);

// Records every reported message, text and caption in 1251, while the object lives.
class Messages {
  public:
    Messages();
    ~Messages();
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    bool Empty() const { return list.empty(); }
    const std::vector<std::pair<std::string, std::string>>& List() const { return list; }
    // Every message on a line of its own, in UTF-8.
    std::string Describe() const;
    void Clear() { list.clear(); }

  private:
    std::vector<std::pair<std::string, std::string>> list;
    ErrorPresenter previous;
};

// The folder of this process for the files of one input: under ORVANTA_FUZZ_SCRATCH when set,
// else under /dev/shm (or /tmp); emptied at every call, removed when the process ends.
const std::string& FreshFolder();

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// The four input files of the loading step; no renames file is named when withRenames is off.
struct FileSet {
    std::string types;
    std::string settings;
    std::string startUp;
    std::string renames;
    bool withRenames = false;
};

// The round trip that every set of input files must pass: when the set loads without a message,
// it saves without a message and without a file left beside the saved one; the saved file, in
// the place of the settings file, loads without a message; and saving that again gives the same
// bytes. A load that fails must have said why. Returns the saved bytes, or nothing when the set
// did not load cleanly (with ORVANTA_FUZZ_VERBOSE set, its messages go to standard error).
std::optional<std::string> CheckRoundTrip(const FileSet& files);

// The fixed companions of the targets that fuzz one file: a type description with a parameter
// of every kind (and none whose own limits refuse its initial value), settings for all of them,
// a start-up file that shows everything and joins a page, and captions for some of them.
const char* FixtureTypes();
const char* FixtureSettings();
const char* FixtureStartUp();
const char* FixtureRenames();
// The settings file that the four fixture files save to.
const std::string& FixtureSaved();
// The round trip of the fixture with one file replaced by the input, for a file that never
// reaches the settings file: whatever loads cleanly must save exactly as the fixture alone does,
// else rule is broken.
void CheckInFixture(std::string FileSet::*file, const std::uint8_t* data, std::size_t size,
                    const char* rule);

}  // namespace fuzz
