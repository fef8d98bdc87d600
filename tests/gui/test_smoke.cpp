#include "gui_fixture.h"

using notagrille::test::AppTest;

TEST_F(AppTest, WindowStarts) {
    EXPECT_NE(app, nullptr);
}
