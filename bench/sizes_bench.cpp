// Inputs whose size alone used to break a reader: one very long line, very many sections, a very
// deep section path, and the sort by names ("-sg") of very many sections. Each phase is printed
// with its time and peak memory beside a plain read of the same bytes (read(2) in 64 KiB blocks,
// counting the line ends), so that the ratio shows whether the cost grows with the input alone.
//
// Usage: sizes_bench [--line-mb N] [--sections N] [--depth N] [--sort-sections N]
//                    [--only line|sections|depth|sort] [--timeout SECONDS] [--keep]
//
// The defaults are a 10 MB line, 1,000,000 sections, 100,000 levels and the sort of 100,000
// sections. Each phase runs in a forked child of its own with an alarm: a phase that takes longer
// than the timeout (300 s by default) or dies of a signal is reported as such, so that the
// benchmark also shows how a slow or crashing build fails. Every file is generated here.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "files/Faylnastroek.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Ttekstoviyfayl.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"
#include "model/TGruppaParametrov.h"

namespace {

using bench::Mb;
using bench::Measure;
using bench::Phase;

// How RunInChild judges a child. TimedOut is death by SIGALRM, Crashed is death by another signal,
// and Done needs a complete Phase whose ok is set. What is left is Failed: no pipe, no fork, a
// Phase that did not arrive whole, or a body that returned ok as false.
enum class Outcome { Done, Failed, TimedOut, Crashed };

// The outcome starts as Failed, so the early return in RunInChild needs no further work. signal is
// set for TimedOut and Crashed and is otherwise 0. phase keeps its zeros when the child ended
// before sending its own.
struct Result {
    Outcome outcome = Outcome::Failed;
    int signal = 0;
    Phase phase;
};

// Set by main before the first fork, so the children inherit the value. It is kept at 1 or more
// because alarm(0) sets no alarm, and a hanging phase would then hang the benchmark.
int timeoutSeconds = 300;
// Raised in the child's copy of the memory. The parent's copy stays 0, so the count starts afresh
// for the next child and has to travel back in Phase::messages.
long reportCount = 0;

// Runs body in a forked child under an alarm; body does its own set-up and returns the Phase of
// the part it measured. The parent learns how the child ended.
template <typename Body>
Result RunInChild(Body body) {
    int fds[2];
    Result result;
    if (pipe(fds) != 0) {
        return result;
    }
    // Sends out what was printed so far. The child then gets no copy of pending output in its
    // buffer, and the earlier figures can be read while a long phase runs.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // A fork does not pass on a pending alarm, so it is set here, in the child. It counts from
        // before body runs: the untimed set-up, such as the load in AfterLoad, uses up the same
        // allowance. SIGALRM is left unhandled, so that its default action ends the process.
        alarm(static_cast<unsigned>(timeoutSeconds));
        SetErrorPresenter([](const char*, const char*) { ++reportCount; });
        Phase phase = body();
        phase.messages = reportCount;
        // Parent and child are the same program, so the plain bytes of the struct can cross the
        // pipe. They are few enough to fit in the pipe at once, so the child need not wait for the
        // parent to read.
        const ssize_t written = write(fds[1], &phase, sizeof phase);
        _exit(written == static_cast<ssize_t>(sizeof phase) ? 0 : 1);
    }
    // Must come before the read below. While the parent held a writing end itself, a child that
    // died without sending anything would never produce an end of file, and the read would wait
    // for good.
    close(fds[1]);
    // Waits until the child has sent its Phase or has gone. In the second case read returns 0, got
    // is false, and waitpid then tells why.
    const bool got = pid > 0 && read(fds[0], &result.phase, sizeof result.phase) ==
                                    static_cast<ssize_t>(sizeof result.phase);
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    // Looked at before got, so that a child that was killed is reported as such whatever it had
    // already sent.
    if (pid > 0 && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.outcome = result.signal == SIGALRM ? Outcome::TimedOut : Outcome::Crashed;
    } else if (got && result.phase.ok) {
        result.outcome = Outcome::Done;
    }
    return result;
}

// TimedOut and Crashed return at once, since there are no figures to show. Failed and Done leave
// the switch without a line end, because the message count may still follow on the same line.
void Print(const char* name, const Result& r) {
    switch (r.outcome) {
        case Outcome::TimedOut:
            std::printf("  %-34s did not finish within %d s\n", name, timeoutSeconds);
            return;
        case Outcome::Crashed:
            std::printf("  %-34s died of signal %d (%s)\n", name, r.signal, strsignal(r.signal));
            return;
        case Outcome::Failed:
            std::printf("  %-34s FAILED", name);
            break;
        case Outcome::Done:
            std::printf("  %-34s %9.3f s   peak %8.1f MB (+%8.1f MB)", name, r.phase.seconds,
                        Mb(r.phase.peakKb), Mb(r.phase.growthKb));
            break;
    }
    if (r.phase.messages > 0) {
        std::printf("   %ld messages", r.phase.messages);
    }
    std::printf("\n");
}

// Prints nothing unless both phases finished and the divisor is above zero, so a failed phase
// yields no misleading ratio. With a at 0.50 s and b at 0.05 s the line reads 10.0x.
void PrintRatio(const char* name, const Result& a, const Result& b) {
    if (a.outcome == Outcome::Done && b.outcome == Outcome::Done && b.phase.seconds > 0) {
        std::printf("  %-34s %9.1fx\n", name, a.phase.seconds / b.phase.seconds);
    }
}

// ---- input files ----

class Writer {
  public:
    // A file that cannot be opened is not reported here: file stays null, Put then clears ok, and
    // Close returns false. Callers therefore need to test Close alone.
    explicit Writer(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {}
    ~Writer() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // After the first short write ok stays false and later calls write nothing, so a long loop of
    // Put calls needs no check of its own.
    void Put(const std::string& bytes) {
        ok = ok && file != nullptr &&
             std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    bool Close() {
        // The result of fclose counts too, because the last buffered bytes reach the file there
        // and a full disk may show up no earlier.
        const bool closed = file != nullptr && std::fclose(file) == 0;
        // Keeps the destructor from closing the same file again. A second call of Close returns
        // false for the same reason.
        file = nullptr;
        return ok && closed;
    }

  private:
    std::FILE* file;
    // False from the first failed Put onwards; nothing sets it back.
    bool ok = true;
};

struct InputSet {
    std::string folder;
    LaunchSettings settings;
    std::uint64_t bytes = 0;  // of the three files together
};

// Creates the folder and fixes the three paths, but writes no file. One of the Make functions
// below has to fill the set before a phase can read it.
InputSet MakeSet(const std::string& folder) {
    std::filesystem::create_directories(folder);
    InputSet set;
    set.folder = folder;
    set.settings.typesFile = (folder + "/Values.ini").c_str();
    set.settings.settingsFile = (folder + "/Parameters.ini").c_str();
    set.settings.startUpFile = (folder + "/StartUp.ini").c_str();
    return set;
}

std::vector<std::string> Paths(const InputSet& set) {
    return {set.settings.typesFile.Data(), set.settings.settingsFile.Data(),
            set.settings.startUpFile.Data()};
}

// Called after the writers have been closed, because bytes still held in a stdio buffer are not
// part of the size on disk.
void CountBytes(InputSet& set) {
    std::error_code error;
    set.bytes = 0;
    for (const std::string& path : Paths(set)) {
        set.bytes += std::filesystem::file_size(path, error);
    }
}

// Empty bytes still leave an empty file behind, which MakeSortSections uses for its types file.
bool WriteFile(const std::string& path, const std::string& bytes) {
    Writer w(path);
    w.Put(bytes);
    return w.Close();
}

// A text parameter whose value is one line of lineBytes bytes.
bool MakeLongLine(InputSet& set, std::uint64_t lineBytes) {
    Writer settings(set.settings.settingsFile.Data());
    settings.Put("[Text]\r\nValue=");
    const std::string block(1 << 16, 'x');
    for (std::uint64_t left = lineBytes; left > 0;) {
        // The last block is cut to what is left. A line of 10,000,000 bytes takes 152 full blocks
        // of 65,536 (9,961,472 bytes) and one of 38,528, so the line is never held in memory
        // whole.
        const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
        settings.Put(block.substr(0, n));
        left -= n;
    }
    settings.Put("\r\n\r\n");
    const bool ok = settings.Close() &&
                    WriteFile(set.settings.typesFile.Data(), "[Text]\nValue = ansistring\n") &&
                    WriteFile(set.settings.startUpFile.Data(), "[include]\n*\n");
    CountBytes(set);
    return ok;
}

// count sections of one integer key each, declared and given a value.
bool MakeSections(InputSet& set, std::uint32_t count) {
    Writer types(set.settings.typesFile.Data());
    Writer settings(set.settings.settingsFile.Data());
    // Long enough for the widest text below: with ten digits in both places, the settings entry
    // comes to 39 characters.
    char line[96];
    for (std::uint32_t i = 0; i < count; ++i) {
        // Seven padded digits give the names one width up to 10,000,000 sections. For i = 42 the
        // types file gets [Section0000042] with Key = int, and the settings file the same section
        // with Key=42.
        std::snprintf(line, sizeof line, "[Section%07u]\nKey = int\n\n", i);
        types.Put(line);
        std::snprintf(line, sizeof line, "[Section%07u]\r\nKey=%u\r\n\r\n", i, i);
        settings.Put(line);
    }
    const bool ok = types.Close() && settings.Close() &&
                    WriteFile(set.settings.startUpFile.Data(), "[include]\n*\n");
    CountBytes(set);
    return ok;
}

// One section path of depth levels «[a.a.…]» with one key at its end, in both files.
bool MakeDepth(InputSet& set, std::uint32_t depth) {
    std::string header = "[a";
    header.reserve(2 * static_cast<std::size_t>(depth) + 2);
    // Starts at 1 because the first level is already in the header: depth 3 gives [a.a.a], and
    // depth 0 gives the same single level as depth 1. The text is 2 * depth + 1 characters long,
    // within the space reserved.
    for (std::uint32_t i = 1; i < depth; ++i) {
        header += ".a";
    }
    header += "]";
    const bool ok = WriteFile(set.settings.typesFile.Data(), header + "\nKey = int\n") &&
                    WriteFile(set.settings.settingsFile.Data(), header + "\r\nKey=1\r\n\r\n") &&
                    WriteFile(set.settings.startUpFile.Data(), "[include]\n*\n");
    CountBytes(set);
    return ok;
}

// count sections whose names collate equal in many groups: one of a few thousand words, each
// letter in a random case, so that many names differ in case alone.
bool MakeSortSections(InputSet& set, std::uint32_t count) {
    // The seed is fixed, so the same count gives the same file in each run and timings can be
    // compared between builds.
    std::mt19937 random(20240611u);
    // About eight sections share a word: 100,000 sections draw from 12,500 words. The lower bound
    // of 1 keeps the remainder below from dividing by zero when count is less than 8.
    const std::uint32_t words = std::max<std::uint32_t>(1, count / 8);
    Writer settings(set.settings.settingsFile.Data());
    char word[32];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::snprintf(word, sizeof word, "group%u", static_cast<unsigned>(random() % words));
        std::string name = word;
        for (char& c : name) {
            // Digits are left as they are and use up no random number. The five letters of "group"
            // allow 32 spellings of a word, so exact repeats of a name occur beside names that
            // differ in case.
            if (c >= 'a' && c <= 'z' && (random() & 1) != 0) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        settings.Put("[" + name + "]\r\n\r\n");
    }
    const bool ok = settings.Close() && WriteFile(set.settings.typesFile.Data(), "") &&
                    WriteFile(set.settings.startUpFile.Data(), "[include]\n*\n");
    CountBytes(set);
    return ok;
}

// ---- phases ----

// The yardstick: the files' bytes read in 64 KiB blocks with their line ends counted.
Result PlainRead(const InputSet& set) {
    return RunInChild([&] {
        return Measure([&](std::uint64_t& lines) {
            std::vector<char> block(1 << 16);
            bool ok = true;
            for (const std::string& path : Paths(set)) {
                const int fd = open(path.c_str(), O_RDONLY);
                ok = ok && fd >= 0;
                // Nothing is read when the file did not open; ok is then already false, and the
                // remaining files are still read. The loop ends when read returns 0 or less.
                for (ssize_t got; fd >= 0 && (got = read(fd, block.data(), block.size())) > 0;) {
                    // Each search runs from p to the end of the bytes just read, not to the end of
                    // the block, which may hold older data. After a hit p moves one past it; if
                    // that is the end, the length is 0 and memchr returns null.
                    for (const char* p = block.data(); (p = static_cast<const char*>(std::memchr(
                                                            p, '\n', block.data() + got - p)));
                         ++p) {
                        ++lines;
                    }
                }
                if (fd >= 0) {
                    close(fd);
                }
            }
            return ok;
        });
    });
}

// Adds the length of the line and one for its end, so that an empty line still counts as 1.
// context is the units counter that ReaderOnly hands to SetLineHandler.
bool CountLine(TAnsiString line, TTekstoviyFayl*, void* context) {
    *static_cast<std::uint64_t*>(context) += line.Length() + 1;
    return true;
}

Result ReaderOnly(const std::string& path) {
    return RunInChild([&] {
        return Measure([&](std::uint64_t& bytes) {
            // The reader is made inside the measured part, so its construction and destruction
            // belong to the time, as the opening and closing of the files do in PlainRead.
            TTekstoviyFayl reader(path.c_str());
            reader.SetLineHandler(CountLine, &bytes);
            return reader.Read();
        });
    });
}

Result Load(const InputSet& set) {
    return RunInChild([&] {
        // Declared outside Measure, so that its destruction is not timed. It does run when body
        // returns, before the child sends its Phase, and so still falls under the alarm.
        ReadingState state;
        Phase phase = Measure([&](std::uint64_t&) { return LoadFiles(state, set.settings); });
        // Leaving the child skips the destruction, which is measured on its own.
        return phase;
    });
}

// Loads the set, then measures what after does with the loaded tree.
template <typename After>
Result AfterLoad(const InputSet& set, After after) {
    return RunInChild([&] {
        ReadingState state;
        // The load is neither timed nor part of the growth, since Measure resets the peak after
        // it. The peak does include the loaded tree, which is still resident. A failed load
        // returns an empty Phase, which is reported as Failed.
        if (!LoadFiles(state, set.settings)) {
            return Phase{};
        }
        return Measure([&](std::uint64_t& units) { return after(state, units); });
    });
}

Result Save(const InputSet& set) {
    const std::string target = set.folder + "/Saved.ini";
    std::error_code error;
    // Done in the parent before the fork, so that the save finds a file at its target and the
    // phase measures replacing one.
    std::filesystem::copy_file(set.settings.settingsFile.Data(), target,
                               std::filesystem::copy_options::overwrite_existing, error);
    return AfterLoad(set, [&](ReadingState& state, std::uint64_t&) {
        return SaveSettingsFile(state.rootGroup.get(), target.c_str());
    });
}

// The bytes this process has handed to write calls so far.
std::uint64_t WrittenBytes() {
    std::ifstream in("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    // The file consists of pairs of a name with its colon and a number, so two extractions take
    // one entry. If it cannot be read the result is 0.
    while (in >> field >> value) {
        if (field == "wchar:") {
            return value;
        }
    }
    return 0;
}

// The writer into /dev/null: the output of a deep path grows with the square of the depth and
// need not reach a disk to be timed.
Result WriteToNull(const InputSet& set) {
    return AfterLoad(set, [&](ReadingState& state, std::uint64_t& bytes) {
        const int fd = open("/dev/null", O_WRONLY);
        const std::uint64_t before = WrittenBytes();
        TSettingsOutput out(fd);
        // Flush comes last, so that what is still in the output's buffer is handed over before the
        // bytes are counted. A failed open skips the writing altogether.
        const bool ok =
            fd >= 0 && WriteGroup(state.rootGroup.get(), out, TAnsiString()) && out.Flush();
        // The difference of two readings leaves out what the process wrote earlier. The count goes
        // by the write calls, so it includes bytes that /dev/null discards.
        bytes = WrittenBytes() - before;
        close(fd);
        return ok;
    });
}

// Plain writes of bytes bytes to /dev/null in 64 KiB blocks, filled as the writer fills its own.
Result PlainWriteToNull(std::uint64_t bytes) {
    return RunInChild([&] {
        return Measure([&](std::uint64_t& written) {
            const int fd = open("/dev/null", O_WRONLY);
            std::vector<char> source(1 << 16, 'a');
            std::vector<char> block(1 << 16);
            for (std::uint64_t left = bytes; left > 0 && fd >= 0;) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16));
                // The copy is part of the yardstick: it stands for the cost of filling a buffer,
                // without which the plain writes would look cheaper than the writer can be.
                std::memcpy(block.data(), source.data(), n);
                // A short or failed write leaves the sum different from bytes, so the comparison
                // at the end turns the phase into Failed. With bytes at 0 the loop is skipped and
                // the phase succeeds.
                written += static_cast<std::uint64_t>(write(fd, block.data(), n));
                left -= n;
            }
            if (fd >= 0) {
                close(fd);
            }
            return fd >= 0 && written == bytes;
        });
    });
}

Result Destroy(const InputSet& set) {
    return AfterLoad(set, [](ReadingState& state, std::uint64_t&) {
        // Cleared before the root is released, so that the state no longer refers to a group while
        // the tree is taken down.
        state.currentGroup = nullptr;
        state.rootGroup.reset();
        return true;
    });
}

Result Walks(const InputSet& set) {
    return AfterLoad(set, [](ReadingState& state, std::uint64_t& entries) {
        TGruppaParametrov* root = state.rootGroup.get();
        // The answer becomes the phase's ok: a tree without a shown subgroup is printed as FAILED
        // even though the other two walks ran. The three walks share one time.
        const bool shown = HasShownSubgroups(root);
        ListNavigationEntries(root, [&](const TAnsiString&, TGruppaParametrov*) {
            ++entries;
            return true;
        });
        SortSubgroupsByName(root);
        return shown;
    });
}

Result Sort(const InputSet& set) {
    return AfterLoad(set, [](ReadingState& state, std::uint64_t& groups) {
        SortSubgroupsByName(state.rootGroup.get());
        // Counts the direct subgroups of the root, not those further down. RunSort prints it,
        // because repeated names mean it need not equal the number of sections written.
        groups = state.rootGroup->subgroups.count;
        return true;
    });
}

void Header(const char* what, const InputSet& set) {
    // Megabytes of a million bytes here, so 10,000,000 bytes print as 10.0. The memory figures in
    // Print go through Mb, which divides KiB by 1024.
    std::printf("\n%s: %.1f MB in the three files\n", what, static_cast<double>(set.bytes) / 1e6);
}

void RunLongLine(const std::string& root, std::uint64_t lineBytes) {
    InputSet set = MakeSet(root + "/line");
    if (!MakeLongLine(set, lineBytes)) {
        std::printf("\nlong line: the input could not be written\n");
        return;
    }
    char what[64];
    std::snprintf(what, sizeof what, "one line of %.1f MB", static_cast<double>(lineBytes) / 1e6);
    Header(what, set);
    const Result plain = PlainRead(set);
    // Reads the settings file alone, while the plain read covers the three files. The ratio hardly
    // suffers, as the other two hold 38 bytes together.
    const Result reader = ReaderOnly(set.settings.settingsFile.Data());
    const Result load = Load(set);
    const Result save = Save(set);
    Print("plain read of the bytes", plain);
    Print("TTekstoviyFayl::Read (settings)", reader);
    Print("LoadFiles", load);
    Print("SaveSettingsFile", save);
    PrintRatio("Read / plain read", reader, plain);
    PrintRatio("LoadFiles / plain read", load, plain);
}

void RunSections(const std::string& root, std::uint32_t count) {
    InputSet set = MakeSet(root + "/sections");
    if (!MakeSections(set, count)) {
        std::printf("\nsections: the input could not be written\n");
        return;
    }
    char what[64];
    std::snprintf(what, sizeof what, "%u sections", count);
    Header(what, set);
    const Result plain = PlainRead(set);
    const Result load = Load(set);
    const Result save = Save(set);
    // Loads the set once more in a child of its own, as Save does, so the tree destroyed here has
    // not been touched by an earlier phase.
    const Result destroy = Destroy(set);
    Print("plain read of the bytes", plain);
    Print("LoadFiles", load);
    Print("SaveSettingsFile", save);
    Print("destroying the tree", destroy);
    PrintRatio("LoadFiles / plain read", load, plain);
}

void RunDepth(const std::string& root, std::uint32_t depth) {
    InputSet set = MakeSet(root + "/depth");
    if (!MakeDepth(set, depth)) {
        std::printf("\ndepth: the input could not be written\n");
        return;
    }
    char what[64];
    std::snprintf(what, sizeof what, "a path of %u levels", depth);
    Header(what, set);
    const Result plain = PlainRead(set);
    const Result load = Load(set);
    // Takes the place of Save for this set, so the disk has no part in the figure.
    const Result write = WriteToNull(set);
    const Result walks = Walks(set);
    const Result destroy = Destroy(set);
    Print("plain read of the bytes", plain);
    Print("LoadFiles", load);
    Print("WriteGroup into /dev/null", write);
    // The number of bytes is known after a finished run and not before, so the matching plain
    // writes are started here rather than with the phases above. Without it there is nothing to
    // compare.
    if (write.outcome == Outcome::Done) {
        std::printf("  %-34s %9.1f GB\n", "  bytes written",
                    static_cast<double>(write.phase.units) / 1e9);
        Print("plain writes of as many bytes", PlainWriteToNull(write.phase.units));
    }
    Print("shown test, selector, sort", walks);
    Print("destroying the tree", destroy);
    PrintRatio("LoadFiles / plain read", load, plain);
}

void RunSort(const std::string& root, std::uint32_t count) {
    InputSet set = MakeSet(root + "/sort");
    if (!MakeSortSections(set, count)) {
        std::printf("\nsort: the input could not be written\n");
        return;
    }
    char what[96];
    std::snprintf(what, sizeof what, "\"-sg\" on %u sections (many equal but for case)", count);
    Header(what, set);
    const Result plain = PlainRead(set);
    const Result load = Load(set);
    const Result sort = Sort(set);
    Print("plain read of the bytes", plain);
    Print("LoadFiles", load);
    Print("SortSubgroupsByName", sort);
    if (sort.outcome == Outcome::Done) {
        std::printf("  %-34s %9llu\n", "  sections after the load",
                    static_cast<unsigned long long>(sort.phase.units));
    }
    PrintRatio("SortSubgroupsByName / plain read", sort, plain);
    // A second yardstick beside the plain read: it shows what sorting adds to the load that has to
    // come before it.
    PrintRatio("SortSubgroupsByName / LoadFiles", sort, load);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t lineMb = 10;
    std::uint32_t sections = 1000000;
    std::uint32_t depth = 100000;
    std::uint32_t sortSections = 100000;
    std::string only;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the branches below and ends
        // in the usage text with status 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--line-mb" && hasValue) {
            // Text that does not start with a number reads as 0, here and for the counts below.
            // The generators accept that: a line of 0 MB is a key with an empty value.
            lineMb = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--sections" && hasValue) {
            sections = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--depth" && hasValue) {
            depth = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--sort-sections" && hasValue) {
            sortSections = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--only" && hasValue) {
            // Not checked against the four names. Another word matches none of the tests below, so
            // no phase runs and the program still returns 0.
            only = argv[++i];
        } else if (arg == "--timeout" && hasValue) {
            timeoutSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: sizes_bench [--line-mb N] [--sections N] [--depth N] "
                         "[--sort-sections N] [--only line|sections|depth|sort] "
                         "[--timeout SECONDS] [--keep]\n");
            return 2;
        }
    }
    const std::string root = bench::MakeScratchFolder("sizes_bench", "orvanta_sizes_");
    if (root.empty()) {
        return 1;
    }
    std::printf("sizes_bench: each phase in a child process, timeout %d s; files in %s\n",
                timeoutSeconds, root.c_str());
    if (only.empty() || only == "line") {
        // A megabyte is a million bytes here, so the default of 10 makes a line of 10,000,000
        // bytes.
        RunLongLine(root, lineMb * 1000000);
    }
    if (only.empty() || only == "sections") {
        RunSections(root, sections);
    }
    if (only.empty() || only == "depth") {
        RunDepth(root, depth);
    }
    if (only.empty() || only == "sort") {
        RunSort(root, sortSections);
    }
    if (!keep) {
        // With an error code, remove_all does not throw when something cannot be deleted. The
        // files of the sets that ran stay on disk until here, so the folder needs room for them
        // together.
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    // A phase that failed, crashed or timed out does not change the status; it shows in the
    // printed lines alone.
    return 0;
}
