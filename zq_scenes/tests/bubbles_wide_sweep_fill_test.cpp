#include "zq_scenes/cinema_b/sweep_fill.h"
#include "zq_scenes/cinema_b/wide_sweep_fill.h"

#include "zq_paint/geometry.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_paint/lanes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace zq;

namespace {

struct Case {
    const char *name;
    double scaleX, scaleY, turnDegrees;
    double startRadians;
    double alpha;
    double radius; // of the ring's outer circle, its width a quarter of it
};

// A bubble's rim about the picture's middle, off whole pixels, by sweepFill or eight pixels at a time.
QImage filled(const Case &c, bool wide, bool *drawn = nullptr)
{
    QImage image = zq::testing::gradedBackdrop(QSize(420, 360));
    QGradientStops stops;
    const int colours[] = {0xFF9EC7, 0xFFE08A, 0x8EE6C8, 0x8EB8FF, 0xD59EFF, 0xFF9EC7};
    for (int i = 0; i < 6; ++i) {
        QColor colour = QColor::fromRgb(QRgb(colours[i]));
        colour.setAlphaF(float(c.alpha));
        stops.append({0.2 * i, colour});
    }
    const QConicalGradient gradient = sweepGradient(QPointF(0, 0), c.startRadians, stops);
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), c.radius, c.radius);
    ring.addEllipse(QPointF(0, 0), 0.75 * c.radius, 0.75 * c.radius);
    ring.setFillRule(Qt::OddEvenFill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(210.3, 180.6);
    p.rotate(c.turnDegrees);
    p.scale(c.scaleX, c.scaleY);
    const bool ours = wide ? kit::wideSweepFill(p, ring, gradient) : kit::sweepFill(p, ring, gradient);
    if (drawn)
        *drawn = ours;
    return image;
}

} // namespace

// Eight pixels at a time lay sweepFill's picture: every colour from the same place in the table
// (the arc tangent in floats moves a handful of pixels to the neighbouring place, a level off), the
// same way round from the same start, upright, squashed, mirrored both ways, translucent and
// opaque, with a ring wider than the window's edge.
TEST(WideSweepFill, LaysSweepFillsPicture)
{
    if (!wideLanes())
        GTEST_SKIP() << "drawn only with AVX2";
    const Case cases[] = {
        {"upright", 1, 1, 0, 0, 0.7, 80},          {"start turned", 1, 1, 0, 1.1, 0.7, 80},
        {"squashed", 1.2, 0.8, 0, -0.4, 1, 80},     {"mirrored", -1, 1, 0, 0.7, 0.7, 80},
        {"upside down", 1, -1, 0, 2.9, 0.7, 80},    {"past the edges", 1.035, 0.965, 0, 0.3, 0.7, 230},
        {"start past a turn", 1, 1, 0, -7.5, 0.5, 120},
    };
    for (const Case &c : cases) {
        bool drawn = false;
        const QImage one = filled(c, false), eight = filled(c, true, &drawn);
        ASSERT_TRUE(drawn) << c.name;
        const zq::testing::Closeness near = zq::testing::closeness(one, eight);
        EXPECT_LE(zq::testing::largestDifference(one, eight), 2) << c.name << ": " << near.text().toStdString();
        EXPECT_LE(zq::testing::differingPixels(one, eight), 20) << c.name << ": " << near.text().toStdString();
    }
}

// A turned painter is left to the caller, with nothing drawn.
TEST(WideSweepFill, LeavesATurnedPainterAlone)
{
    bool drawn = true;
    const QImage image = filled({"turned", 1, 1, 33, 0, 0.7, 80}, true, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(image, zq::testing::gradedBackdrop(QSize(420, 360)));
}
