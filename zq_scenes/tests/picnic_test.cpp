/*
 * Holds the picnic scene to the shared scene contract and saves contact sheets of it for looking
 * at.
 */
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Picnic, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    // These two moments bracket the message's entrance: hidden at 3.2, shown at 4.1.
    options.messageHiddenAt = 3.2;
    options.messageShownAt = 4.1;
    EXPECT_THAT(zq::testing::sceneContractFailures("picnic", options), ::testing::IsEmpty());
}

TEST(Picnic, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    // Only the saving is asserted; nothing compares the sheets' pixels with a reference.
    ASSERT_TRUE(contactSheet(sheetSpark("picnic"), {0, 2.3, 6.2}, {.columns = 3}).save(folder + "/picnic-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("picnic"), {6.2, 2.3}, {.columns = 2, .partner = true}).save(folder + "/picnic-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("picnic"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/picnic-reduced-wide.png"));
}
