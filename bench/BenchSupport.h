#pragma once
// What the benchmarks share: a phase's time and memory, measured inside a forked child whose
// peak resident size is reset just before the phase (/proc/self/clear_refs "5"), so that the
// peak is that of the phase alone.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

extern char** environ;

namespace bench {

struct Phase {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;          // VmHWM during the phase
    long growthKb = 0;        // VmHWM less VmRSS at the start of the phase
    long messages = 0;        // reports made during the phase
    std::uint64_t units = 0;  // what the phase counted (lines, bytes, groups), as a check
};

// A field of /proc/self/status in KiB, or -1.
inline long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
        }
    }
    return -1;
}

// Sets the peak resident size back to the current one, so that VmHWM afterwards is the peak of
// what follows.
inline bool ResetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

inline double Mb(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// Times fn between a reset of the peak and the reading of it. fn returns whether it worked; one
// that takes a std::uint64_t& stores what it counted in the phase's units.
template <typename Fn>
Phase Measure(Fn fn) {
    Phase phase;
    ResetPeak();
    const long before = StatusKb("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    if constexpr (std::is_invocable_v<Fn, std::uint64_t&>) {
        phase.ok = fn(phase.units);
    } else {
        phase.ok = fn();
    }
    const auto t1 = std::chrono::steady_clock::now();
    phase.peakKb = StatusKb("VmHWM");
    phase.growthKb = phase.peakKb - before;
    phase.seconds = std::chrono::duration<double>(t1 - t0).count();
    return phase;
}

// The options of the benchmarks that measure generated sets: "--repeat N" (best of N, 3 by
// default) and "--small-only" (the 100,000-key set alone); every other argument is kept in order.
struct SetOptions {
    int repeat = 3;
    bool smallOnly = false;
    std::vector<std::string> others;
};

inline SetOptions ParseSetOptions(int argc, char** argv) {
    SetOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            options.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--small-only") {
            options.smallOnly = true;
        } else {
            options.others.push_back(arg);
        }
    }
    return options;
}

// A new folder /tmp/<prefix>XXXXXX for the files of a run, or "" (said on stderr) when none could
// be made.
inline std::string MakeScratchFolder(const char* program, const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "%s: mkdtemp: %s\n", program, std::strerror(errno));
        return std::string();
    }
    return pattern;
}

// python3 as the shell would find it on PATH; empty when there is none.
inline std::string FindPython() {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0;;) {
        const std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry of PATH is the current folder.
        const std::string candidate = (folder.empty() ? "." : folder) + "/python3";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            return std::string();
        }
        start = end + 1;
    }
}

// The interpreter that runs the input generator (bench/gen_ini.py). When the generator or
// python3 is missing, says so on standard output and gives "": without its input a benchmark has
// no figures, and it must not end as if it had measured.
inline std::string GeneratorInterpreter(const char* program, const std::string& generator) {
    if (generator.empty() || !std::filesystem::is_regular_file(generator)) {
        std::printf("%s: the input generator '%s' is missing; no figures.\n", program,
                    generator.c_str());
        return std::string();
    }
    std::string python = FindPython();
    if (python.empty()) {
        std::printf("%s: python3 is not on PATH; the input generator '%s' needs it; no figures.\n",
                    program, generator.c_str());
    }
    return python;
}

// Writes a set of `groups` sections into folder with the generator; its own report is dropped,
// its errors stay on standard error. False when it could not be started or failed.
inline bool GenerateSet(const std::string& python, const std::string& generator,
                        const std::string& folder, int groups) {
    const std::string groupsText = std::to_string(groups);
    const char* argv[] = {python.c_str(), generator.c_str(),  "--out", folder.c_str(),
                          "--groups",     groupsText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc =
        posix_spawn(&pid, python.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The editor's command line for the input files in folder (the renames file when there is one).
inline std::vector<std::string> LaunchOptions(const std::string& folder) {
    std::vector<std::string> options = {"orvanta", "-si:" + folder + "/StartUp.ini",
                                        "-pi:" + folder + "/Parameters.ini",
                                        "-vi:" + folder + "/Values.ini"};
    if (std::filesystem::exists(folder + "/Descriptions.ini")) {
        options.push_back("-di:" + folder + "/Descriptions.ini");
    }
    return options;
}

// The options as a command line's argument pointers, ended by a null one.
inline std::vector<const char*> ArgumentPointers(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

}  // namespace bench
