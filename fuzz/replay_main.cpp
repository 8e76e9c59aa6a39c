// Replays saved inputs through a fuzz target built without libFuzzer: each input runs in a child
// process of its own, so that one that breaks a rule (or crashes) does not hide the others.
//
// Usage: replay_<target> [--known LIST --name TARGET] PATH...
//
// A PATH is an input file or a folder of them (every regular file in it whose name does not
// begin with "."). LIST names inputs that are expected to fail, one per line as
// "<target>/<file name>: what goes wrong"; empty lines and lines that begin with "#" are skipped.
// An input listed for TARGET must fail by breaking a rule of the target (a crash or a sanitizer
// report is no excuse), and one that passes fails the run as well, so that its line is taken out
// once the fault is mended. Exit 0 when every input did what was expected.
//
// ORVANTA_REPLAY_TIMEOUT gives the seconds one input may take (120 by default); with
// ORVANTA_FUZZ_VERBOSE set, what each input printed is shown.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The inputs listed for target, by file name, with what goes wrong in each.
std::map<std::string, std::string> KnownFailures(const std::string& list,
                                                 const std::string& target) {
    std::map<std::string, std::string> known;
    std::ifstream in(list);
    std::string line;
    const std::string prefix = target + "/";
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::string name = Trim(line.substr(0, colon));
        if (name.compare(0, prefix.size(), prefix) == 0) {
            known[name.substr(prefix.size())] =
                colon == std::string::npos ? std::string() : Trim(line.substr(colon + 1));
        }
    }
    return known;
}

std::vector<std::string> Inputs(const std::vector<std::string>& paths) {
    std::vector<std::string> inputs;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            inputs.push_back(path);
            continue;
        }
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name[0] != '.') {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    return inputs;
}

// Runs one input in a child whose standard error goes to log. True when it ended normally with
// exit code 0.
bool RunChild(const std::string& input, const std::string& log, unsigned timeout,
              std::string& outcome) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        outcome = "cannot fork";
        return false;
    }
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        alarm(timeout);
        const std::string bytes = Contents(input);
        // A buffer of exactly the input's size, so that a read past its end is caught.
        const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size() + 1]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : data.get(), bytes.size());
        std::exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome = "lost the child";
            return false;
        }
    }
    if (WIFEXITED(status)) {
        outcome = "exit " + std::to_string(WEXITSTATUS(status));
        return WEXITSTATUS(status) == 0;
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        outcome = signal == SIGALRM ? "took longer than " + std::to_string(timeout) + " s"
                                    : std::string("signal ") + strsignal(signal);
    }
    return false;
}

// The first line of the child's report of what broke, for a failure that was expected.
std::string FirstReport(const std::string& log) {
    const std::string text = Contents(log);
    for (const char* mark : {"rule broken: ", "ERROR: "}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) {
            return text.substr(at, text.find('\n', at) - at);
        }
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string knownList;
    std::string target;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--known" && i + 1 < argc) {
            knownList = argv[++i];
        } else if (argument == "--name" && i + 1 < argc) {
            target = argv[++i];
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: %s [--known LIST --name TARGET] PATH...\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> known;
    if (!knownList.empty()) {
        known = KnownFailures(knownList, target);
    }
    const char* timeoutText = std::getenv("ORVANTA_REPLAY_TIMEOUT");
    const unsigned timeout = timeoutText != nullptr ? std::strtoul(timeoutText, nullptr, 10) : 120;

    // The targets keep their files below this folder, which goes with everything a crashed
    // child left in it.
    std::string scratch = (access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp");
    scratch += "/orvanta_replay_XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("ORVANTA_FUZZ_SCRATCH", scratch.c_str(), 1);
    LLVMFuzzerInitialize(&argc, &argv);

    int unexpected = 0;
    int passed = 0;
    int failedAsListed = 0;
    const std::vector<std::string> inputs = Inputs(paths);
    std::map<std::string, std::string> unseen = known;
    for (const std::string& input : inputs) {
        const std::string name = fs::path(input).filename().string();
        const auto listed = known.find(name);
        unseen.erase(name);
        const std::string log = scratch + "/child.log";
        std::string outcome;
        const bool ok = RunChild(input, log, timeout, outcome);
        if (std::getenv("ORVANTA_FUZZ_VERBOSE") != nullptr) {
            std::printf("%s: %s\n%s", name.c_str(), outcome.c_str(), Contents(log).c_str());
        }
        if (ok && listed == known.end()) {
            ++passed;
        } else if (!ok && listed != known.end() &&
                   Contents(log).find("rule broken: ") != std::string::npos) {
            ++failedAsListed;
            std::printf("fails as listed: %s (%s)\n    %s\n", name.c_str(), listed->second.c_str(),
                        FirstReport(log).c_str());
        } else if (ok) {
            ++unexpected;
            std::printf("PASSES NOW: %s: take its line out of %s\n", name.c_str(),
                        knownList.c_str());
        } else {
            ++unexpected;
            std::printf("FAILS: %s (%s)\n%s\n", input.c_str(), outcome.c_str(),
                        Contents(log).c_str());
        }
    }
    for (const auto& [name, why] : unseen) {
        ++unexpected;
        std::printf("LISTED BUT MISSING: %s/%s in %s\n", target.c_str(), name.c_str(),
                    knownList.c_str());
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    std::printf("%zu inputs: %d passed, %d failed as listed, %d unexpected\n", inputs.size(),
                passed, failedAsListed, unexpected);
    return unexpected == 0 && !inputs.empty() ? 0 : 1;
}
