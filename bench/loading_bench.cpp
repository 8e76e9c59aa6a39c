// The loading step and the settings writer on generated input of 100,000 and 1,000,000 keys,
// against two yardsticks: inih parsing the same settings file (with a handler that keeps nothing)
// and plain buffered writes (fwrite) of the same bytes, alone and as a durable replacement
// (fwrite, fsync, rename). Prints the time and the peak memory of each phase, the ratios and the
// goals: LoadFiles within 3x of inih, its peak at most 90 MB, and the save within 1.2x of the
// durable replacement.
//
// Usage: loading_bench [path/to/gen_ini.py] [--repeat N] [--small-only]
//
// Each phase runs in a forked child of its own, so that neither the time nor the memory of one
// phase is coloured by the heap that an earlier one left behind. The peak is the child's VmHWM
// after it was reset (/proc/self/clear_refs "5") just before the phase; "growth" is that peak
// less the resident size at the start of the phase.

#include <ini.h>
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
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "files/Faylnastroek.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"
#include "session/EditingSession.h"

namespace {

using bench::Mb;
using bench::Measure;
using bench::Phase;

#ifndef ORVANTA_GEN_INI
#define ORVANTA_GEN_INI ""
#endif

struct Measured {
    Phase best;  // the fastest run; its memory figures are those of that run
    int failures = 0;
};

long reportCount = 0;

// The most that the loading step may hold at its peak, on either set.
constexpr double kLoadPeakGoalMb = 90;

// Runs body in a forked child; body does its own set-up, then calls the timer around the part
// that is measured. The child sends its Phase back through a pipe.
template <typename Body>
Phase RunInChild(Body body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SetErrorPresenter([](const char*, const char*) { ++reportCount; });
        Phase phase = body();
        phase.messages = reportCount;
        const ssize_t written = write(fds[1], &phase, sizeof phase);
        _exit(written == static_cast<ssize_t>(sizeof phase) ? 0 : 1);
    }
    close(fds[1]);
    Phase phase;
    if (pid < 0 || read(fds[0], &phase, sizeof phase) != static_cast<ssize_t>(sizeof phase)) {
        phase = Phase{};
    }
    close(fds[0]);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return phase;
}

template <typename Body>
Measured Repeat(int times, Body body) {
    Measured m;
    bool any = false;
    for (int i = 0; i < times; ++i) {
        const Phase p = RunInChild(body);
        if (!p.ok) {
            ++m.failures;
            continue;
        }
        if (!any || p.seconds < m.best.seconds) {
            m.best = p;
            any = true;
        }
    }
    return m;
}

LaunchSettings SettingsFor(const std::string& folder) {
    LaunchSettings s;
    s.typesFile = (folder + "/Values.ini").c_str();
    s.settingsFile = (folder + "/Parameters.ini").c_str();
    s.startUpFile = (folder + "/StartUp.ini").c_str();
    return s;
}

int IgnoreEverything(void*, const char*, const char*, const char*) {
    return 1;
}

// The bytes of the file cut into lines that keep their CR LF, as a line writer hands them out.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.emplace_back(bytes, start, end - start);
        start = end;
    }
    return lines;
}

// Writes the lines to path; with sync, as a durable replacement does: to a new file beside it,
// flushed to the disk, then renamed over path.
bool WriteLines(const std::vector<std::string>& lines, const std::string& path, bool sync) {
    const std::string written = sync ? path + ".new" : path;
    std::FILE* f = std::fopen(written.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) {
        ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    if (sync) {
        ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    }
    ok = std::fclose(f) == 0 && ok;
    return ok && (!sync || std::rename(written.c_str(), path.c_str()) == 0);
}

void PrintPhase(const char* name, const Measured& m) {
    if (m.failures > 0 && m.best.seconds == 0) {
        std::printf("  %-26s FAILED in every run\n", name);
        return;
    }
    std::printf("  %-26s %8.3f s   peak %7.1f MB (+%6.1f MB)", name, m.best.seconds,
                Mb(m.best.peakKb), Mb(m.best.growthKb));
    if (m.best.messages > 0) {
        std::printf("   %ld messages", m.best.messages);
    }
    if (m.failures > 0) {
        std::printf("   (%d runs failed)", m.failures);
    }
    std::printf("\n");
}

// The ratio a / b, with the goal when there is one (goal 0: none).
void PrintRatio(const char* name, double a, double b, double goal) {
    if (a <= 0 || b <= 0) {
        return;
    }
    const double ratio = a / b;
    if (goal <= 0) {
        std::printf("  %-26s %8.2fx\n", name, ratio);
        return;
    }
    std::printf("  %-26s %8.2fx  (goal: within %.1fx: %s)\n", name, ratio, goal,
                ratio <= goal ? "met" : "missed");
}

// False when the set could not be generated.
bool RunSet(const std::string& python, const std::string& generator, const std::string& folder,
            int groups, int repeat) {
    if (!bench::GenerateSet(python, generator, folder, groups)) {
        std::printf("generating %d sections failed; no figures for this set\n", groups);
        return false;
    }
    const LaunchSettings settings = SettingsFor(folder);
    const std::string settingsPath = settings.settingsFile.Data();
    const std::string savedPath = folder + "/Saved.ini";
    std::error_code error;
    const auto bytes = std::filesystem::file_size(settingsPath, error);
    std::printf("\n%d sections x 500 keys = %d keys; settings file %.1f MB\n", groups, groups * 500,
                static_cast<double>(bytes) / 1e6);

    const Measured load = Repeat(repeat, [&] {
        ReadingState state;
        return Measure([&] { return LoadFiles(state, settings); });
    });
    const Measured inih = Repeat(repeat, [&] {
        return Measure(
            [&] { return ini_parse(settingsPath.c_str(), IgnoreEverything, nullptr) == 0; });
    });

    // Every save replaces an existing file, as a save from the editor does.
    std::filesystem::copy_file(settingsPath, savedPath,
                               std::filesystem::copy_options::overwrite_existing, error);
    const Measured save = Repeat(repeat, [&] {
        ReadingState state;
        if (!LoadFiles(state, settings)) {
            return Phase{};
        }
        const TAnsiString name(savedPath.c_str());
        return Measure([&] { return SaveSettingsFile(state.rootGroup.get(), name); });
    });
    // The editor's save: the same writer, under the lock, after one read of the file that tells
    // that nobody else wrote it.
    LaunchSettings savedSettings = settings;
    savedSettings.settingsFile = savedPath.c_str();
    const Measured sessionSave = Repeat(repeat, [&] {
        EditingSession session(savedSettings);
        if (!session.Load()) {
            return Phase{};
        }
        return Measure([&] { return session.Save() == EditingSession::SaveOutcome::Saved; });
    });
    const std::string plainPath = folder + "/Plain.ini";
    const Measured plain = Repeat(repeat, [&] {
        const std::vector<std::string> lines = LinesOf(savedPath);
        return Measure([&] { return WriteLines(lines, plainPath, false); });
    });
    const Measured plainSynced = Repeat(repeat, [&] {
        const std::vector<std::string> lines = LinesOf(savedPath);
        return Measure([&] { return WriteLines(lines, plainPath, true); });
    });

    PrintPhase("LoadFiles (3 files)", load);
    PrintPhase("inih ini_parse (settings)", inih);
    PrintRatio("LoadFiles / inih", load.best.seconds, inih.best.seconds, 3);
    const double loadPeak = Mb(load.best.peakKb);
    std::printf("  %-26s %8.1f MB  (goal: at most %.0f MB: %s)\n", "LoadFiles peak", loadPeak,
                kLoadPeakGoalMb, loadPeak <= kLoadPeakGoalMb ? "met" : "missed");
    PrintPhase("SaveSettingsFile", save);
    PrintPhase("fwrite lines", plain);
    PrintPhase("fwrite + fsync + rename", plainSynced);
    PrintRatio("SaveSettingsFile / fwrite", save.best.seconds, plain.best.seconds, 0);
    PrintRatio("Save / fwrite+fsync+rename", save.best.seconds, plainSynced.best.seconds, 1.2);
    PrintPhase("EditingSession::Save", sessionSave);
    PrintRatio("Session save / fwrite+...", sessionSave.best.seconds, plainSynced.best.seconds,
               1.2);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SetOptions options = bench::ParseSetOptions(argc, argv);
    const int repeat = options.repeat;
    const std::string generator =
        options.others.empty() ? std::string(ORVANTA_GEN_INI) : options.others.back();
    const std::string python = bench::GeneratorInterpreter("loading_bench", generator);
    if (python.empty()) {
        return 1;
    }
    const std::string root = bench::MakeScratchFolder("loading_bench", "orvanta_bench_");
    if (root.empty()) {
        return 1;
    }
    std::printf("loading_bench: best of %d runs per phase, each run in a child process\n", repeat);
    bool generated = RunSet(python, generator, root + "/100k", 200, repeat);
    if (!options.smallOnly) {
        generated = RunSet(python, generator, root + "/1M", 2000, repeat) && generated;
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return generated ? 0 : 1;
}
