/*
 * Holds the tree scene to the shared scene contract and saves contact sheets of it for a look; the
 * sheets are compared with nothing, so that test fails when one cannot be saved.
 */
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Tree, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 4.0;
    options.messageShownAt = 4.9;
    EXPECT_THAT(zq::testing::sceneContractFailures("tree", options), ::testing::IsEmpty());
}

TEST(Tree, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("tree"), {0, 1.8, 6.4}, {.columns = 3}).save(folder + "/tree-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("tree"), {6.4, 1.8}, {.columns = 2, .partner = true}).save(folder + "/tree-partner-sheet.png"));
    // A single early moment with reduced motion, in a frame 3.2 times as wide as it is high.
    ASSERT_TRUE(contactSheet(sheetSpark("tree"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/tree-reduced-wide.png"));
}
