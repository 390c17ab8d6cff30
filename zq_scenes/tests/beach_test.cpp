/*
 * Holds the beach scene to the shared scene contract and saves two contact sheets as pictures to
 * look at. The sheets are compared with nothing: only a failed save fails that test.
 */
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Beach, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 2.7;
    options.messageShownAt = 3.9;
    EXPECT_THAT(zq::testing::sceneContractFailures("beach", options), ::testing::IsEmpty());
}

TEST(Beach, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    // 2.55 falls before the message is hidden at 2.7, 3.3 between hiding and showing, 6.6 after
    // 3.9.
    ASSERT_TRUE(contactSheet(sheetSpark("beach"), {0, 2.55, 3.3, 6.6}, {.columns = 2}).save(folder + "/beach-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("beach"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/beach-reduced-wide.png"));
}
