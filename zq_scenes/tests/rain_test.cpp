#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Rain, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 2.7;
    options.messageShownAt = 3.6;
    EXPECT_THAT(zq::testing::sceneContractFailures("rain", options), ::testing::IsEmpty());
}

// The sky clears from 4.4 s: the top of the window turns from rain grey-blue to light blue.
TEST(Rain, TheSkyClearsTowardsTheEnd)
{
    const QRgb wet = renderScene("rain", QSize(1440, 900), 1.0).pixel(200, 2);
    const QRgb clear = renderScene("rain", QSize(1440, 900), 6.4).pixel(200, 2);
    EXPECT_GT(qBlue(clear), qBlue(wet) + 20);
    EXPECT_GT(qRed(clear), qRed(wet) + 20);
}

TEST(Rain, ContactSheets)
{
    ASSERT_TRUE(zq::testing::writeSheets("rain", {0.8, 3.0, 6.4}, true));
}
