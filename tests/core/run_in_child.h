#pragma once

// Runs a piece of a test in a forked child, for faults that must not leak into the test runner
// (resource limits, signal dispositions). The child reports through its exit status only.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace notagrille::test {

// The exit status of `body` run in a child process, or -1 if the child did not exit normally.
inline int run_in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int status = 127;
        try {
            status = body();
        } catch (...) {
            status = 126;
        }
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace notagrille::test
