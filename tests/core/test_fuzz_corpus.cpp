// Replays every fuzzing corpus file, crash reproducers included, under the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz_targets.h"
#include "test_util.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputIsHandledCleanly) {
    const fs::path corpus = NOTAGRILLE_FUZZ_CORPUS;
    int replayed = 0;
    for (const auto& folder : fs::directory_iterator(corpus)) {
        if (!folder.is_directory())
            continue;
        // The folder name alone selects the target that receives its files, so a folder whose name
        // has no target stops the test at once, where skipping it would leave its inputs
        // unreplayed.
        const auto target = notagrille::fuzz::target_named(folder.path().filename().string());
        ASSERT_NE(target, nullptr) << folder.path();
        for (const auto& file : fs::directory_iterator(folder.path())) {
            const std::string bytes = notagrille::test::read_file(file.path());
            SCOPED_TRACE(file.path().string());
            target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // A corpus without files would otherwise pass, since the loops would check nothing.
    EXPECT_GT(replayed, 0);
}
