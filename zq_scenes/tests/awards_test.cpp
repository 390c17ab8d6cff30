#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Awards, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.5;
    options.messageShownAt = 4.4;
    EXPECT_THAT(zq::testing::sceneContractFailures("awards", options), ::testing::IsEmpty());
}

TEST(Awards, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("awards"), {0, 2.3, 4.2}, {.columns = 3}).save(folder + "/awards-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("awards"), {4.2, 2.3}, {.columns = 2, .partner = true}).save(folder + "/awards-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("awards"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/awards-reduced-wide.png"));
}
