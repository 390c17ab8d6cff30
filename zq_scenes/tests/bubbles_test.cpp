#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Bubbles, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 1.55;
    options.messageShownAt = 2.6;
    EXPECT_THAT(zq::testing::sceneContractFailures("bubbles", options), ::testing::IsEmpty());
}

TEST(Bubbles, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("bubbles"), {0, 2.2, 3.3}, {.columns = 3}).save(folder + "/bubbles-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("bubbles"), {5.2}, {.columns = 1, .reduceMotion = true}).save(folder + "/bubbles-reduced.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("bubbles"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/bubbles-reduced-wide.png"));
}
