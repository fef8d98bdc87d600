// The desktop entry and the AppStream file pass their validators, as a distribution checks them.
#include <gtest/gtest.h>

#include "test_util.h"

using namespace notagrille::test;

namespace {
// The files are read from the source tree, so nothing has to be installed first.
const std::string DATA = std::string(NOTAGRILLE_SOURCE_DIR) + "/data/";
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
    // The validator is an optional tool: without it the test is skipped instead of failed.
    if (!program_exists("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate absent";
    const auto result =
        run_command({"desktop-file-validate", DATA + "fr.notagrille.Notagrille.desktop"});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    // The output is searched as well, so a reported error fails the test whatever the exit status.
    EXPECT_EQ(result.output.find("error"), std::string::npos) << result.output;
}

TEST(DesktopEntry, MetainfoPassesAppstreamValidation) {
    if (!program_exists("appstreamcli"))
        GTEST_SKIP() << "appstreamcli absent";
    // With --no-net the validator does not try the links in the file, so the test also runs
    // offline.
    const auto result = run_command(
        {"appstreamcli", "validate", "--no-net", DATA + "fr.notagrille.Notagrille.metainfo.xml"});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}
