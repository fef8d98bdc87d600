/*
 * Checks that the default project reports no error of its own.
 */
#include <gtest/gtest.h>

#include "core/models.h"

TEST(Smoke, DefaultProjectIsReady) {
    EXPECT_TRUE(notagrille::Project::default_project().errors().empty());
}
