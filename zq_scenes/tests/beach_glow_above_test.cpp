/*
 * Draws the same glow twice on a dark picture, once with kit::glowAbove and once with kit::glow,
 * and compares the results pixel by pixel. Down to the covering edge the two must be equal; below
 * it the first must still be the plain dark fill. Each parameter set supplies the zoom, offset,
 * edge and drawing mode, and names its test.
 */
#include "zq_scenes/cinema_b/glow_above.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace zq;

namespace {

struct Case {
    const char *name;
    double scale;
    QPointF shift;
    double coveredFrom; // in stage units
    bool literal = false;
};

// A glow laid under `view` on a dark picture, by glowAbove or, with `whole`, by kit::glow.
QImage drawn(const Case &c, bool whole)
{
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x30, 0x40));
    setLiteralDrawing(c.literal);
    {
        QPainter p(&image);
        p.translate(c.shift);
        p.scale(c.scale, c.scale);
        Canvas canvas(p);
        if (whole)
            kit::glow(canvas, QColor(0xFF, 0xE2, 0xA0, 140), 100, 80, 50);
        else
            kit::glowAbove(canvas, QColor(0xFF, 0xE2, 0xA0, 140), 100, 80, 50, c.coveredFrom);
    }
    // The switch outlives this call, so it is put back for whatever draws next.
    setLiteralDrawing(false);
    return image;
}

class GlowAbove : public ::testing::TestWithParam<Case> {};

// Every row above the one the covering edge crosses, and that row itself, holds the whole glow's
// light; the rows below hold none of it.
TEST_P(GlowAbove, AddsTheWholeGlowDownToTheCoveredRowsOnly)
{
    const Case &c = GetParam();
    const QImage above = drawn(c, false), whole = drawn(c, true);
    const QImage dark = [] {
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x20, 0x30, 0x40));
        return image;
    }();
    // The edge in device rows, rounded up so that a row it crosses still counts as lit: 5.6 + 1.37
    // * 97.3 = 138.9 gives 139, so row 138 is the last with light. Under literal drawing the whole
    // glow is expected in every row.
    const int end = c.literal ? above.height() : int(std::ceil(c.shift.y() + c.scale * c.coveredFrom));
    for (int y = 0; y < above.height(); ++y) {
        // With coveredFrom at -10 the end is negative, so every row must stay dark.
        const QImage &expected = y < end ? whole : dark;
        for (int x = 0; x < above.width(); ++x)
            ASSERT_EQ(above.pixel(x, y), expected.pixel(x, y)) << c.name << " at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GlowAbove,
                         ::testing::Values(Case{"plain", 1, {0, 0}, 100},
                                           Case{"edgeWithinARow", 1.37, {3.2, 5.6}, 97.3},
                                           Case{"coveredAboveTheGlow", 1, {0, 0}, -10},
                                           Case{"coveredBelowTheGlow", 1, {0, 0}, 200},
                                           Case{"literalAddsItAll", 1.37, {3.2, 5.6}, 97.3, true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
