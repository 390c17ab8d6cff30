#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Rainbow, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.9;
    options.messageShownAt = 4.7;
    EXPECT_THAT(zq::testing::sceneContractFailures("rainbow", options), ::testing::IsEmpty());
}

TEST(Rainbow, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("rainbow"), {0.5, 1.5, 3.3, 6.4}, {.columns = 4})
                    .save(folder + "/rainbow-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("rainbow"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/rainbow-reduced-wide.png"));
}
