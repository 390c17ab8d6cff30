#include "zq_scenes/sheet.h"

#include "zq_testing/test_paths.h"

#include <gtest/gtest.h>

using namespace zq;

TEST(SceneSheets, FallbackAndTableSparks)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("unknown"), {0.3, 1.5, 2.6, 3.7}).save(folder + "/fallback-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {1.0, 2.0}, {.columns = 2, .note = "Happy Friday! Coffee soon?", .partner = true})
                    .save(folder + "/fallback-partner-sheet.png"));
}
