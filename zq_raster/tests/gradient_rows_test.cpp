#include "zq_raster/raster.h"
#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace zq;

namespace {

struct Case {
    const char *name;
    QSize size;
    double ratio;   // the picture's device pixel ratio
    double scale;   // the painter's, on top of it
    QPointF shift;  // in device-independent pixels, before the scale
    QRectF rect;    // in the painter's units
    QPointF from, to;
    QGradientStops stops;
};

const QGradientStops kSand{{0, QColor(0xF3D9A8)}, {1, QColor(0xFFE9C4)}};
const QGradientStops kSteep{{0, QColor(0x10, 0x20, 0xF0)}, {0.3, QColor(0xF0, 0x80, 0x10)}, {1, QColor(0x20, 0xE0, 0x60)}};

// A striped picture under the fill, so that a row left out or laid twice shows.
QImage under(const Case &c)
{
    QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + (y % 7) * 20, 90, 30 + (x % 5) * 30));
    image.setDevicePixelRatio(c.ratio);
    return image;
}

QImage drawn(const Case &c, bool own)
{
    QImage image = under(c);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.shift);
    p.scale(c.scale, c.scale);
    QLinearGradient g(c.from, c.to);
    g.setStops(c.stops);
    if (!own)
        p.fillRect(c.rect, g);
    else
        EXPECT_TRUE(kit::gradientRows(p, c.rect, g)) << c.name;
    return image;
}

class GradientRows : public ::testing::TestWithParam<Case> {};

// Qt's pixels: across the pieces Qt fetches a row in, past the gradient's ends, along and against
// the picture's axes, with the rows the edges cross. Where Qt's place along the gradient lies within
// a rounding of an entry's edge, the neighbouring entry may be taken: a level or two, at a few
// pixels.
TEST_P(GradientRows, LayTheFillQtLays)
{
    const Case &c = GetParam();
    const QImage qt = drawn(c, false), own = drawn(c, true);
    int differ = 0, most = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = qt.pixel(x, y), b = own.pixel(x, y);
            if (a == b)
                continue;
            ++differ;
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                             std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(most, 2) << c.name;
    EXPECT_LE(differ, qt.width() * qt.height() / 2000) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GradientRows,
    ::testing::Values(
        // The beach's sand, stage to window at 2x: a row is fetched in pieces.
        Case{"sandWide", {2880, 700}, 1, 2.0, {0, -760}, {-60, 560, 1560, 980}, {720, 560}, {0, 900}, kSand},
        Case{"sandOffStep", {1500, 420}, 1, 1.037, {3.3, -570.4}, {-80, 560.3, 1600, 990}, {720, 560}, {0, 900}, kSand},
        Case{"ratioTwo", {900, 500}, 2, 1.013, {0.25, -200.6}, {-20, 210.7, 700, 500}, {300, 200}, {0, 420}, kSand},
        Case{"steepAndPastItsEnds", {2300, 300}, 1, 1, {0, 0}, {-5, 10.5, 2400, 290.2}, {900, 100}, {1100, 140}, kSteep},
        Case{"against", {700, 200}, 1, 1.5, {0, 0}, {-1, 0, 500, 200}, {400, 0}, {10, 30}, kSteep},
        Case{"down", {640, 300}, 1, 1, {0, 0.5}, {-1, 20, 700, 280}, {0, 20}, {0, 280}, kSand}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Where it cannot lay the fill as Qt does it lays nothing and says so.
TEST(GradientRows, LeavesToQtWhatItCannotLay)
{
    const Case c{"short", {400, 200}, 1, 1, {0, 0}, {10, 0, 300, 200}, {0, 0}, {400, 200}, kSand};
    QImage image = under(c);
    const QImage before = image;
    QLinearGradient g(c.from, c.to);
    g.setStops(c.stops);
    QLinearGradient translucent = g;
    translucent.setColorAt(1, QColor(0, 0, 0, 100));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        EXPECT_FALSE(kit::gradientRows(p, c.rect, g)) << "short of the sides";
        EXPECT_FALSE(kit::gradientRows(p, QRectF(-10, 0, 500, 200), translucent));
        p.rotate(3);
        EXPECT_FALSE(kit::gradientRows(p, QRectF(-100, -100, 700, 400), g));
        p.resetTransform();
        setLiteralDrawing(true);
        EXPECT_FALSE(kit::gradientRows(p, QRectF(-10, 0, 500, 200), g));
        setLiteralDrawing(false);
    }
    EXPECT_EQ(image, before);
}

} // namespace
