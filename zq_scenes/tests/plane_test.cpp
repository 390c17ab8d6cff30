/*
 * Runs the shared scene contract on the plane scene and writes three contact sheets as PNG files:
 * normal, partner, and wide with reduced motion.
 */
#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Plane, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    // The message enters between these times: hidden at 3.8, in view at 4.7.
    options.messageHiddenAt = 3.8;
    options.messageShownAt = 4.7;
    EXPECT_THAT(zq::testing::sceneContractFailures("plane", options), ::testing::IsEmpty());
}

TEST(Plane, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    // Three times and three columns put the frames in a single row.
    ASSERT_TRUE(contactSheet(sheetSpark("plane"), {0.75, 2.0, 4.8}, {.columns = 3})
                    .save(folder + "/plane-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("plane"), {4.8}, {.columns = 1, .partner = true})
                    .save(folder + "/plane-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("plane"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/plane-reduced-wide.png"));
}
