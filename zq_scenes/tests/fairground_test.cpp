#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;

TEST(Fairground, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.1;
    options.messageShownAt = 4.0;
    EXPECT_THAT(zq::testing::sceneContractFailures("fairground", options), ::testing::IsEmpty());
}

// At the start every layer hangs 40 × depth low: the hub of the wheel (depth 0.8) is 32 lower.
TEST(Fairground, TheWheelsHubStartsLowAndGolden)
{
    const QImage frame = renderScene("fairground", QSize(1440, 900), 0);
    EXPECT_TRUE(zq::testing::near(frame.pixel(1020, 452), rgb(0xF2C46B), 3));
    EXPECT_FALSE(zq::testing::near(frame.pixel(1020, 420 - 30), rgb(0xF2C46B), 3));
}

TEST(Fairground, ContactSheets)
{
    ASSERT_TRUE(zq::testing::writeSheets("fairground", {0, 2.2, 3.8}, true));
}
