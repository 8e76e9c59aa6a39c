#pragma once
// A real file-size limit of the kernel, which holds for root too: a write beyond it fails with
// EFBIG once SIGXFSZ is ignored, as the programs ignore it.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testing_shared {

// Ignores SIGXFSZ and limits the files of this process to bytes; false when the limit could not
// be set. For a child process only: the limit stays for the rest of the process.
inline bool LimitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Runs body in a child process whose files are limited to bytes, and gives the child's exit
// code, body's result; 125 when the limit could not be set, -1 when the child did not end by
// exiting or could not be made.
inline int ExitCodeUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        _exit(LimitFileSize(bytes) ? body() : 125);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace testing_shared
