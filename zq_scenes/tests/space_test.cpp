#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Space, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.6;
    options.messageShownAt = 4.5;
    EXPECT_THAT(zq::testing::sceneContractFailures("space", options), ::testing::IsEmpty());
}

TEST(Space, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("space"), {0, 2.6, 6.6}, {.columns = 3}).save(folder + "/space-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("space"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/space-reduced-wide.png"));
}
