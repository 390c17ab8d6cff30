#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Hearts, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 2.5;
    options.messageShownAt = 3.5;
    EXPECT_THAT(zq::testing::sceneContractFailures("hearts", options), ::testing::IsEmpty());
}

TEST(Hearts, BothSparklesSitOnTheTipAtTheStart)
{
    const QRgb tip = renderScene("hearts", QSize(1440, 900), 0).pixel(760, 670);
    EXPECT_GE(qRed(tip), 235);
    EXPECT_GE(qGreen(tip), 235);
    EXPECT_GE(qBlue(tip), 235);
}

TEST(Hearts, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {1.1, 2.6, 6.2}, {.columns = 3})
                    .save(folder + "/hearts-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {2.6, 6.2}, {.columns = 2, .partner = true})
                    .save(folder + "/hearts-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/hearts-reduced-wide.png"));
}
