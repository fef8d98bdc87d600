#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace notagrille {

struct ProcessResult {
    // The child's exit status; on POSIX systems, 128 + the signal number when a signal ended it.
    int exit_status = 0;
    std::string output;  // standard output, as the child wrote it
    std::string errors;  // standard error, as the child wrote it
};

// Runs `argv[0]` (looked up on the search path when it names no folder) with the words of `argv`
// as its arguments, never through a shell, with an empty standard input and both output streams
// captured. When the child has not finished within `time_limit`, it and every process it started
// are ended, waited for, and Error reports the time-out. A program that is not installed throws
// Error saying so; one that cannot be started for another reason throws Error naming it, with
// the system's error number. A non-zero exit status is not a failure here: the caller reads
// `exit_status`.
ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit);

}  // namespace notagrille
