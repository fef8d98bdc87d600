#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace notagrille {

struct ProcessResult {
    // The child's exit status; 128 + the signal number when a signal ended it.
    int exit_status = 0;
    std::string output;  // standard output, as the child wrote it
    std::string errors;  // standard error, as the child wrote it
};

// Runs `argv[0]` (looked up on PATH when it has no "/") with the words of `argv` as its
// arguments, never through a shell, with standard input from /dev/null and both output streams
// captured. The child runs in a process group of its own; when it has not finished within
// `time_limit`, the whole group is killed with SIGKILL, waited for, and Error reports the
// time-out. A command that cannot be started throws Error naming the program, with the
// system's own text in parentheses ("(No such file or directory)"). A non-zero exit status is
// not a failure here: the caller reads `exit_status`.
ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit);

}  // namespace notagrille
