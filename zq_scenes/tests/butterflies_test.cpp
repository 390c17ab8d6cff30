#include "zq_scenes/scenes/butterflies.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"
#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

TEST(Butterflies, EveryCirclingWingFadesInFromItsStartAndStaysColoured)
{
    for (int i : {0, 6, 7, 8, 15}) {
        SCOPED_TRACE(i);
        const double start = 0.3 + 0.1 * i;
        EXPECT_EQ(butterfliesWingAlpha(i, start), 0);
        EXPECT_EQ(butterfliesWingAlpha(i, 0), 0);
        EXPECT_GT(butterfliesWingAlpha(i, start + 0.15), 0);
        double last = 0;
        for (int step = 0; step <= 640; ++step) {
            const double t = step / 100.0, v = butterfliesWingAlpha(i, t);
            ASSERT_FALSE(std::isnan(v)) << t;
            ASSERT_GE(v, last) << t;
            if (t >= 2.1) {
                ASSERT_EQ(v, 1) << t;
            }
            last = v;
        }
    }
}

// The lit sky, the hills cut under the ground and the actor laid by our own sampling look as the
// literal drawing has them on the window's sizes, a doubled picture and a shot placed between pixels.
TEST(Butterflies, LooksAsTheLiteralDrawingWhereverItIsPlaced)
{
    for (const zq::testing::Placement &c : zq::testing::usualPlacements())
        for (double t : {0.5, 2.0, 4.6}) {
            SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << t);
            const auto [literal, kept] = zq::testing::placedLiteralAndKept("butterflies", c, t);
            const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(near.close()) << near.text().toStdString();
        }
}
