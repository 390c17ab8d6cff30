#include "zq_scenes/cinema_d/puzzle_sky.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_probe.h"
#include "zq_raster/raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

#include <optional>
#include <vector>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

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

namespace {

// The puzzle's sky alone, under a stage zoomed by `zoom`.
QImage sky(QSize size, double zoom, const std::vector<GlowSet> &glows, bool literal)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Canvas canvas(painter);
    const Shot shot{canvas, QSizeF(size)};
    const std::optional<PixelReach> reach = wholePixelReach(painter);
    const QTransform shotTransform = painter.worldTransform();
    setLiteralDrawing(literal);
    SceneSprites::clear();
    {
        Stage stage(shot, zoom, 0);
        backdropWithGlows(shot, shotTransform, reach, {rgb(0xE6DEF3), rgb(0xD0DCEA), rgb(0xBFD3CE)}, glows);
    }
    setLiteralDrawing(false);
    return image;
}

} // namespace

// The glows summed into one coarse light and added with the backdrop in one pass look as the
// backdrop with every glow added over it: at the edges of the light, where glows overlap, and where
// the flash cuts the sum at white.
TEST(Puzzle, TheSkyAddsItsGlowsAsTheKitDoes)
{
    GlowSet spots{.spots = {}, .strength = 0.14};
    for (int i = 0; i < 16; ++i)
        spots.spots.push_back({-100 + 1640 * kit::rnd(i, 1), 900 * kit::rnd(i, 2), 60 + 80 * kit::rnd(i, 3)});
    const struct {
        QSize size;
        double zoom;
        double flash;
    } cases[] = {{QSize(720, 450), 1.0, 0}, {QSize(1000, 400), 1.03, 0.35}, {QSize(420, 640), 1.01, 0.2}, {QSize(1440, 900), 1.05, 1.0}};
    for (const auto &c : cases) {
        const std::vector<GlowSet> glows{spots, {.spots = {{820, 370, 560}}, .strength = c.flash}};
        const QImage literal = sky(c.size, c.zoom, glows, true), summed = sky(c.size, c.zoom, glows, false);
        const zq::testing::Closeness near = zq::testing::closeness(literal, summed);
        EXPECT_TRUE(near.close()) << c.size.width() << "x" << c.size.height() << " " << near.text().toStdString();
        EXPECT_LT(near.mean, 0.5) << c.size.width() << "x" << c.size.height();
        // The light is there at all.
        EXPECT_NE(summed, sky(c.size, c.zoom, {}, false)) << c.size.width() << "x" << c.size.height();
    }
}
