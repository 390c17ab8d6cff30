#include "zq_scenes/scenes/movie.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Movie, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.4;
    options.messageShownAt = 4.3;
    EXPECT_THAT(zq::testing::sceneContractFailures("movie", options), ::testing::IsEmpty());
}

TEST(Movie, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("movie"), {0, 1.6, 2.6, 3.0}, {.columns = 2}).save(folder + "/movie-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("movie"), {5.6}, {.columns = 1, .reduceMotion = true}).save(folder + "/movie-reduced.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("movie"), {1.6, 5.6}, {.columns = 2, .partner = true}).save(folder + "/movie-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("movie"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/movie-reduced-wide.png"));
}

TEST(Movie, TheLeaderCountsDownThreeTwoOne)
{
    const struct {
        double t;
        bool reduceMotion;
        int count;
    } cases[] = {{1.2, false, 0}, {1.5, false, 3}, {2.3, false, 3}, {2.5, false, 2}, {3.0, false, 1},
                 {3.3, false, 0}, {2.5, true, 0},  {5.6, true, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(movieCountdown(c.t, c.reduceMotion), c.count) << c.t << (c.reduceMotion ? " reduced" : "");
}

TEST(Movie, TheFirstValanceBulbIsGold)
{
    const QRgb bulb = renderScene("movie", QSize(1440, 900), 0).pixel(210, 114);
    EXPECT_NEAR(qRed(bulb), 0xF2, 3);
    EXPECT_NEAR(qGreen(bulb), 0xC4, 3);
    EXPECT_NEAR(qBlue(bulb), 0x6B, 3);
}
