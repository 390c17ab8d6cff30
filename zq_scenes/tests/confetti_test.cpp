#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Confetti, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.3;
    options.messageShownAt = 4.1;
    EXPECT_THAT(zq::testing::sceneContractFailures("confetti", options), ::testing::IsEmpty());
}

// The bursts leave from 1.5 s on, from the lower corners.
TEST(Confetti, TheBurstsStartAt15)
{
    const QSize size(720, 450);
    const QImage before = renderScene("confetti", size, 1.49), after = renderScene("confetti", size, 2.0);
    // The lower corners, where the bursts leave, change once they fly.
    const QRect corner(0, 300, 120, 150);
    EXPECT_NE(before.copy(corner), after.copy(corner));
}

TEST(Confetti, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("confetti"), {0, 2.0, 6.0}, {.columns = 3})
                    .save(folder + "/confetti-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("confetti"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/confetti-reduced-wide.png"));
}
