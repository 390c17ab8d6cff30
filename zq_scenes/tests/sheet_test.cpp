#include "zq_scenes/sheet.h"

#include "zq_testing/test_paths.h"

#include <gtest/gtest.h>

using namespace zq;

TEST(SceneSheets, FallbackAndTableSparks)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(writeContactSheet(folder + "/fallback-sheet.png", "unknown", {0.3, 1.5, 2.6, 3.7}));
    ASSERT_TRUE(writeContactSheet(folder + "/fallback-partner-sheet.png", "hearts", {1.0, 2.0},
                                  {.columns = 2, .note = "Happy Friday! Coffee soon?", .partner = true}));
}

// A caption never claims a time past the show's end as part of it: under reduced motion the cell is the
// scene's still frame, held for the shorter show.
TEST(SceneSheets, CaptionsNameTheTimeAndTheShow)
{
    struct Case {
        double t, seconds;
        bool reduceMotion;
        QString caption;
    };
    for (const Case &c : {Case{1.5, 6.2, false, "t = 1.50 s of 6.2 s"},
                          Case{5.0, 3.0, true, "still frame at t = 5.00 s · shown 3.0 s"},
                          Case{0, 3.0, true, "still frame at t = 0.00 s · shown 3.0 s"}})
        EXPECT_EQ(sheetCaption(c.t, c.seconds, c.reduceMotion), c.caption) << c.t;
}
