#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Painting, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.3;
    options.messageShownAt = 4.3;
    EXPECT_THAT(zq::testing::sceneContractFailures("painting", options), ::testing::IsEmpty());
}

// The brush is there exactly while a stripe is being painted: its ferrule shows.
TEST(Painting, TheBrushShowsOnlyWhileAStripeIsPainted)
{
    SceneInputs inputs;
    inputs.avatar = zq::testing::solidPicture(QColor(255, 0, 0));
    const struct {
        double t;
        bool brush;
    } cases[] = {{0.65, false}, {0.75, true}, {2.0, true}, {3.1, true}, {3.2, false}};
    for (const auto &c : cases) {
        const auto patch = zq::testing::findColour(renderScene("painting", QSize(1440, 900), c.t, inputs), rgb(0xC9CDD3), 4);
        if (c.brush)
            EXPECT_GT(patch.count, 100) << c.t;
        else
            EXPECT_EQ(patch.count, 0) << c.t;
    }
}

TEST(Painting, ContactSheets)
{
    ASSERT_TRUE(zq::testing::writeSheets("painting", {1.5, 3.3}, false));
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("painting"), {5.4}, {.columns = 1, .reduceMotion = true})
                    .save(folder + "/painting-reduced-sheet.png"));
}
