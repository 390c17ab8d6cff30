#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Birthday, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.2;
    options.messageShownAt = 4.1;
    EXPECT_THAT(zq::testing::sceneContractFailures("birthday", options), ::testing::IsEmpty());
}

TEST(Birthday, TheRoomDimsWhileTheCandlesLight)
{
    const QColor wall = mix(rgb(0xFBD9CE), rgb(0xF4BCC6), (600.0 / 900 - 0.5) / 0.5);
    auto expectNear = [](QRgb got, QColor want) {
        EXPECT_NEAR(qRed(got), want.red(), 3);
        EXPECT_NEAR(qGreen(got), want.green(), 3);
        EXPECT_NEAR(qBlue(got), want.blue(), 3);
    };
    expectNear(renderScene("birthday", QSize(1440, 900), 0).pixel(300, 600), wall);
    expectNear(renderScene("birthday", QSize(1440, 900), 2.8).pixel(300, 600), mix(wall, rgb(0x3A1838), 0.34));
}

TEST(Birthday, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("birthday"), {0, 2.8}, {.columns = 2})
                    .save(folder + "/birthday-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("birthday"), {5.2}, {.columns = 1, .reduceMotion = true})
                    .save(folder + "/birthday-reduced-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("birthday"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/birthday-reduced-wide.png"));
}
