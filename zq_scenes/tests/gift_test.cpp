#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Gift, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.2;
    options.messageShownAt = 4.1;
    EXPECT_THAT(zq::testing::sceneContractFailures("gift", options), ::testing::IsEmpty());
}

TEST(Gift, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("gift"), {0, 2.4, 6.2}, {.columns = 3})
                    .save(folder + "/gift-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("gift"), {2.4, 6.2}, {.columns = 2, .partner = true})
                    .save(folder + "/gift-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("gift"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/gift-reduced-wide.png"));
}
