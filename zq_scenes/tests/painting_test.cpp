/*
 * Renders the painting scene at moments around a stripe and counts pixels of the ferrule's colour
 * to tell whether the brush is drawn.
 */
#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The brush is there exactly while a stripe is being painted: its ferrule shows.
TEST(Painting, TheBrushShowsOnlyWhileAStripeIsPainted)
{
    SceneInputs inputs;
    // Solid red keeps the avatar's own pixels well away from the grey being counted.
    inputs.avatar = zq::testing::solidPicture(QColor(255, 0, 0));
    const struct {
        double t;
        bool brush;
    } cases[] = {{0.65, false}, {0.75, true}, {2.0, true}, {3.1, true}, {3.2, false}};
    for (const auto &c : cases) {
        const auto patch = zq::testing::findColour(renderScene("painting", QSize(1440, 900), c.t, inputs), rgb(0xC9CDD3), 4);
        if (c.brush)
            EXPECT_GT(patch.count, 100) << c.t;
        else
            EXPECT_EQ(patch.count, 0) << c.t;
    }
}
