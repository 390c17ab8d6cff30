// A sagging band's shadow worked out pixel by pixel lies close to kit::soft's literal blur of the
// band's outline, under a scale, a doubled picture and a shift between pixels,
// and leaves the pixels it is told are covered; where it cannot draw so it draws nothing.

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/canvas.h"
#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace zq;

namespace {

QPainterPath outline(const SaggingBand &b)
{
    const double centre = (b.left + b.right) / 2;
    QPainterPath p;
    p.moveTo(b.left, b.top);
    p.quadTo(centre, b.top + b.topControl, b.right, b.top);
    p.lineTo(b.right, b.bottom);
    p.quadTo(centre, b.bottom + b.bottomControl, b.left, b.bottom);
    p.closeSubpath();
    return p;
}

struct Placement {
    double pixelRatio = 1;
    QPointF shift;
    double scale = 1;
};

// The band drawn one way or the other on a graded picture; `laid` says whether the shortcut drew.
QImage drawn(const SaggingBand &band, double sigma, const QColor &colour, const Placement &at, bool literal, bool *laid = nullptr,
             const QRect &covered = {})
{
    const QSize device(420, 300);
    QImage image = zq::testing::gradedBackdrop(device);
    image.setDevicePixelRatio(at.pixelRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(at.shift);
        painter.scale(at.scale, at.scale);
        if (literal) {
            setLiteralDrawing(true);
            Canvas canvas(painter);
            kit::soft(canvas, outline(band), colour, sigma);
            setLiteralDrawing(false);
        } else {
            const bool done = layBandShadow(painter, band, sigma, colour, {.covered = {covered}});
            if (laid)
                *laid = done;
        }
    }
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

TEST(BandShadow, LiesCloseToTheLiteralBlur)
{
    struct Case {
        const char *name;
        SaggingBand band;
        double sigma;
        QColor colour;
        Placement at;
    };
    const Case cases[] = {
        {"a banner's cloth", {60, 340, 70, 28, 200, 22}, 16, QColor(0x5A, 0x4A, 0x3A, 51), {}},
        {"arching up", {60, 340, 90, -20, 210, -14}, 12, QColor(0x5A, 0x4A, 0x3A, 51), {}},
        {"strong and dark", {80, 300, 60, 10, 180, 30}, 10, QColor(20, 10, 40, 220), {}},
        {"enlarged and shifted", {20, 160, 30, 14, 110, 11}, 9, QColor(0x5A, 0x4A, 0x3A, 51), {1, QPointF(7.3, 4.6), 2.1}},
        {"a doubled picture between pixels", {30, 170, 40, 14, 120, 11}, 8, QColor(0x5A, 0x4A, 0x3A, 120), {2, QPointF(0.37, 0.61), 1}},
        {"reaching past the picture", {-60, 380, 230, 20, 340, 20}, 14, QColor(0x30, 0x20, 0x20, 160), {}},
        // Blurs of 16 device pixels or more run on a line between every eighth column.
        {"a wide blur on a doubled picture", {20, 190, 30, 14, 120, 11}, 10, QColor(0x5A, 0x4A, 0x3A, 51), {2, QPointF(0.37, 0.61), 1}},
        {"a wide strong blur, enlarged", {10, 95, 20, 9, 70, -6}, 8, QColor(20, 10, 40, 220), {1, QPointF(3.3, 1.6), 2.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool laid = false;
        const QImage ours = drawn(c.band, c.sigma, c.colour, c.at, false, &laid);
        ASSERT_TRUE(laid);
        const QImage literal = drawn(c.band, c.sigma, c.colour, c.at, true);
        // Taking the blur across times the blur down at each column errs where an edge slopes, most
        // at a corner: a few hundredths of the colour's strength there.
        EXPECT_LE(zq::testing::largestDifference(ours, literal), 1 + 0.03 * c.colour.alpha());
        EXPECT_LE(zq::testing::closeness(ours, literal).mean, 0.2);
    }
}

TEST(BandShadow, LeavesTheCoveredPixelsAlone)
{
    const SaggingBand band{60, 340, 70, 28, 200, 22};
    const QColor colour(0x5A, 0x4A, 0x3A, 120);
    const QRect covered(100, 110, 180, 60);
    bool laid = false;
    const QImage whole = drawn(band, 16, colour, {}, false);
    const QImage left = drawn(band, 16, colour, {}, false, &laid, covered);
    ASSERT_TRUE(laid);
    const QImage plain = zq::testing::gradedBackdrop(whole.size());
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            ASSERT_EQ(left.pixel(x, y), covered.contains(x, y) ? plain.pixel(x, y) : whole.pixel(x, y)) << x << "," << y;
}

TEST(BandShadow, DrawsNothingWhereItCannot)
{
    const SaggingBand crossed{60, 340, 100, 80, 110, -20};
    const QImage plain = zq::testing::gradedBackdrop(QSize(420, 300));
    struct Case {
        const char *name;
        SaggingBand band;
        bool turned;
        bool literal;
    };
    const Case cases[] = {
        {"edges that cross", crossed, false, false},
        {"a turned painter", {60, 340, 70, 28, 200, 22}, true, false},
        {"the literal drawing", {60, 340, 70, 28, 200, 22}, false, true},
        {"no width", {200, 200, 70, 28, 200, 22}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = plain;
        {
            QPainter painter(&image);
            if (c.turned)
                painter.rotate(3);
            setLiteralDrawing(c.literal);
            EXPECT_FALSE(layBandShadow(painter, c.band, 16, QColor(0x5A, 0x4A, 0x3A, 51)));
            setLiteralDrawing(false);
        }
        EXPECT_EQ(image, plain);
    }
}
