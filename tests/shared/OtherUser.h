#pragma once
// Commands run as another, unprivileged user (nobody, 65534) through setpriv, for tests of what
// such a user can plant for us. Setting another user takes root, as in CI; elsewhere, or without
// setpriv, tests that need it skip.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_shared {

inline constexpr unsigned kOtherUser = 65534;

// Runs argv (argv[0] is looked up in PATH) as the other user; true when it exited with 0.
inline bool RunAsOtherUser(const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (std::string& arg : full) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Whether RunAsOtherUser works here: setpriv exists and this process may change its user.
inline bool CanRunAsOtherUser() {
    return geteuid() == 0 && RunAsOtherUser({"true"});
}

}  // namespace testing_shared
