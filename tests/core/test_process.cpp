/*
 * Runs real child processes through run_process and compares the captured streams, the exit status
 * or the French text of the thrown Error with fixed values. run_shell hands a script to /bin/sh
 * with a limit of ten seconds unless the test gives its own. The time-out tests depend on real
 * elapsed time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/base/error.h"
#include "core/platform/process.h"
#include "test_util.h"

using namespace notagrille;
using namespace std::chrono_literals;

namespace {

ProcessResult run_shell(const std::string& script, std::chrono::milliseconds limit = 10s) {
    return run_process({"/bin/sh", "-c", script}, limit);
}

}  // namespace

TEST(RunProcess, CapturesBothStreamsAndTheExitStatus) {
    const ProcessResult result = run_shell("printf 'out'; printf 'err' >&2; exit 3");
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.output, "out");
    EXPECT_EQ(result.errors, "err");

    // The shell ends itself with SIGTERM, signal 15; a death by signal is reported as 128 plus its
    // number, here 143.
    EXPECT_EQ(run_shell("kill -TERM $$").exit_status, 128 + 15);
    // Standard input is empty, not the caller's.
    EXPECT_EQ(run_shell("cat; echo done").output, "done\n");
}

TEST(RunProcess, PassesArgumentsVerbatimWithoutAShell) {
    const std::vector<std::string> words = {"a b", "\"q\"", "$HOME", "x; rm -rf y", "", "é*"};
    // printf reuses its format for each remaining argument, so the empty word still shows, as [].
    std::vector<std::string> argv = {"printf", "[%s]"};
    argv.insert(argv.end(), words.begin(), words.end());
    EXPECT_EQ(run_process(argv, 10s).output, "[a b][\"q\"][$HOME][x; rm -rf y][][é*]");
}

TEST(RunProcess, LargeOutputOnBothStreamsDoesNotBlock) {
    // A full error pipe while the caller waits on the output pipe would hang a naive reader.
    const ProcessResult result =
        run_shell("head -c 1000000 /dev/zero | tr '\\0' e >&2; head -c 1000000 /dev/zero");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors.size(), 1000000u);
    EXPECT_EQ(result.output.size(), 1000000u);
}

TEST(RunProcess, MissingCommandFailsWithAFrenchMessage) {
    try {
        run_process({"notagrille-no-such-command"}, 10s);
        FAIL() << "started";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Le programme « notagrille-no-such-command » est introuvable : il n'est pas "
                     "installé sur cet ordinateur.");
    }
}

TEST(RunProcess, TimeOutKillsTheChildAndItsGroup) {
    test::TempDir dir;
    const auto flag = dir / "late";
    try {
        run_shell("(sleep 0.6; touch '" + flag.string() + "') & sleep 30", 200ms);
        FAIL() << "no time-out";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Le processus « sh » n'a pas répondu dans le délai de 0.2 s.");
    }
    // The subshell would create the file 0.6 s after the start, and the limit falls at 0.2 s; one
    // more second goes past that moment.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(std::filesystem::exists(flag)) << "a process of the group survived";
}

TEST(RunProcess, ADescendantHoldingThePipesDoesNotHoldTheCaller) {
    // The sleep inherits both pipes and outlives the 2 s limit, so waiting for end of file would
    // time out.
    const ProcessResult result = run_shell("echo started; sleep 3 &", 2s);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "started\n");
}
