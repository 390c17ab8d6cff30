#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Puzzle, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 3.4;
    options.messageShownAt = 4.3;
    EXPECT_THAT(zq::testing::sceneContractFailures("puzzle", options), ::testing::IsEmpty());
}

namespace {

// The picture's own gradient at a stage point: from its top-left to its bottom-right corner.
QColor pictureColour(QPointF at)
{
    const double dx = 880, dy = 480;
    const double x = clamp01(((at.x() - 380) * dx + (at.y() - 130) * dy) / (dx * dx + dy * dy));
    return x < 0.55 ? mix(rgb(0xFFDDB0), rgb(0xF7B4CC), x / 0.55) : mix(rgb(0xF7B4CC), rgb(0xB5A6E6), (x - 0.55) / 0.45);
}

} // namespace

// Where four pieces meet, on a window whose piece edges fall on fractional pixels, the finished
// board shows nothing but its picture.
TEST(Puzzle, TheFinishedBoardHasNoSeams)
{
    const QSize size(1000, 625);
    SceneInputs still;
    still.reduceMotion = true;
    still.title.clear();
    still.detail.clear();
    const QImage frame = renderScene("puzzle", size, 0, still);
    const QPointF centre = zq::testing::stageToPixel(QSizeF(size), 1, {600, 290});
    const StageFit fit = fitStage(QSizeF(size));
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const QPoint pixel(int(centre.x()) + dx, int(centre.y()) + dy);
            const QPointF stage((pixel.x() + 0.5) / fit.scale, (pixel.y() + 0.5) / fit.scale);
            EXPECT_TRUE(zq::testing::near(frame.pixel(pixel), pictureColour(stage), 3)) << dx << "," << dy;
        }
}

// Hearts in place of stars on the partner's picture.
TEST(Puzzle, PartnerPicturesCarryHearts)
{
    EXPECT_NE(renderScene("puzzle", QSize(720, 450), 5.2, {.partner = true}), renderScene("puzzle", QSize(720, 450), 5.2));
}

TEST(Puzzle, ContactSheets)
{
    ASSERT_TRUE(zq::testing::writeSheets("puzzle", {0, 2.8}, true));
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("puzzle"), {5.2}, {.columns = 1, .reduceMotion = true})
                    .save(folder + "/puzzle-reduced-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("puzzle"), {5.2}, {.columns = 1, .partner = true, .reduceMotion = true})
                    .save(folder + "/puzzle-reduced-partner-sheet.png"));
}
