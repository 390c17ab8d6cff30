#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Stars, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 1.9;
    options.messageShownAt = 3.3;
    EXPECT_THAT(zq::testing::sceneContractFailures("stars", options), ::testing::IsEmpty());
}

// At the start only the light band, hills and ground: the upper sky is the plain backdrop there.
TEST(Stars, TheSkyIsEmptyAtTheStart)
{
    const QImage start = renderScene("stars", QSize(720, 450), 0), lit = renderScene("stars", QSize(720, 450), 5);
    int changed = 0;
    for (int y = 0; y < 150; y += 2)
        for (int x = 0; x < 720; x += 2)
            changed += start.pixel(x, y) != lit.pixel(x, y);
    EXPECT_GT(changed, 200);
}

TEST(Stars, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("stars"), {0, 2.2}, {.columns = 2})
                    .save(folder + "/stars-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("stars"), {5.0}, {.columns = 1, .reduceMotion = true})
                    .save(folder + "/stars-reduced-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("stars"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/stars-reduced-wide.png"));
}
