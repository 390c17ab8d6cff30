/*
 * Checks that one pixel of the window scene's first frame, halfway across, is nearly white in each
 * colour channel.
 */
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Window, TheSillIsWhite)
{
    const QRgb sill = renderScene("window", QSize(1440, 900), 0).pixel(720, 597);
    EXPECT_GE(qRed(sill), 252);
    EXPECT_GE(qGreen(sill), 252);
    EXPECT_GE(qBlue(sill), 252);
}
