#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Window, KeepsTheSceneContractWithItsMessageWindow)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.5;
    options.messageShownAt = 4.4;
    EXPECT_THAT(zq::testing::sceneContractFailures("window", options), ::testing::IsEmpty());
}

TEST(Window, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("window"), {0, 2.3, 6.4}, {.columns = 3}).save(folder + "/window-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("window"), {6.4, 2.3}, {.columns = 2, .partner = true}).save(folder + "/window-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("window"), {0.5}, {.frame = QSize(2880, 900), .columns = 1, .reduceMotion = true})
                    .save(folder + "/window-reduced-wide.png"));
}

TEST(Window, TheSillIsWhite)
{
    const QRgb sill = renderScene("window", QSize(1440, 900), 0).pixel(720, 597);
    EXPECT_GE(qRed(sill), 252);
    EXPECT_GE(qGreen(sill), 252);
    EXPECT_GE(qBlue(sill), 252);
}
