#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The teddy lands right of the box at 2.9 s and stays there: its fur shows about stage x 930.
TEST(Plush, TheTeddyStandsRightOfTheBox)
{
    SceneInputs still;
    still.reduceMotion = true;
    still.avatar = QImage();
    const QImage frame = renderScene("plush", QSize(1440, 900), 0, still);
    const double zoom = 1 + 0.045 * inOut(0);
    const QPointF tummy = zq::testing::stageToPixel(QSizeF(1440, 900), zoom, {930 + 60, 806 - 92});
    EXPECT_TRUE(zq::testing::near(frame.pixel(tummy.toPoint()), rgb(0xC9976A), 6));
    const QImage early = renderScene("plush", QSize(1440, 900), 1.0, SceneInputs{.avatar = QImage()});
    EXPECT_FALSE(zq::testing::near(early.pixel(tummy.toPoint()), rgb(0xC9976A), 6));
}
