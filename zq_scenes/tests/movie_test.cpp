/*
 * Checks the movie scene's countdown as a plain function of time and reduced motion, and one
 * valance bulb's colour in a rendered frame.
 */
#include "zq_scenes/scenes/movie.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Movie, TheLeaderCountsDownThreeTwoOne)
{
    // The last two rows keep the count at 0 under reduced motion, even at 2.5 where full motion
    // gives 2.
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
