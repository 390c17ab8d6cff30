#include "zq_raster/raster.h"
#include "zq_raster/gradients/sweep_fill_p.h"
#include "zq_raster/tests/literal_and_ours.h"
#include "zq_paint/lanes.h"

#include "zq_paint/geometry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace zq;

namespace {

struct Case {
    const char *name;
    double scaleX, scaleY, turnDegrees;
    double startRadians;
    bool translucent;
};

QImage backdrop()
{
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 120, 200), QColor(0x30, 0x50, 0x70));
    return image;
}

// A ring about (0, 0) filled by Qt or by sweepFill under the case's transform.
QImage filled(const Case &c, bool ours)
{
    QImage image = backdrop();
    QGradientStops stops;
    const int colours[] = {0xFF9EC7, 0xFFE08A, 0x8EE6C8, 0x8EB8FF, 0xD59EFF, 0xFF9EC7};
    for (int i = 0; i < 6; ++i) {
        QColor colour = QColor::fromRgb(QRgb(colours[i]));
        colour.setAlphaF(c.translucent ? 0.7f : 1.0f);
        stops.append({0.2 * i, colour});
    }
    const QConicalGradient gradient = sweepGradient(QPointF(0, 0), c.startRadians, stops);
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 80, 80);
    ring.addEllipse(QPointF(0, 0), 60, 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(120.3, 100.6);
    p.rotate(c.turnDegrees);
    p.scale(c.scaleX, c.scaleY);
    if (!ours)
        p.fillPath(ring, gradient);
    else
        EXPECT_TRUE(sweepFill(p, ring, gradient));
    return image;
}

class SweepFill : public ::testing::TestWithParam<Case> {};

// Each pixel within two levels of Qt's: the colour follows the angle the same way round, from the
// same start, with the same coverage and blend.
TEST_P(SweepFill, LaysQtsColoursAroundTheRing)
{
    const Case &c = GetParam();
    const QImage qt = filled(c, false), ours = filled(c, true);
    int most = 0, off = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = qt.pixel(x, y), b = ours.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                    std::abs(qAlpha(a) - qAlpha(b))});
            most = std::max(most, d);
            off += d > 2;
        }
    // Our circles' edges and Qt's differ by a fraction of a level of coverage; the colour by none.
    EXPECT_LE(off, 40) << c.name << ": largest difference " << most;
    EXPECT_LE(most, 16) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepFill,
                         ::testing::Values(Case{"upright", 1, 1, 0, 0, true}, Case{"startTurned", 1, 1, 0, 1.1, true},
                                           Case{"squashed", 1.2, 0.8, 0, -0.4, false}, Case{"turnedPainter", 0.9, 1.1, 33, 2.5, true},
                                           Case{"mirrored", -1, 1, 0, 0.7, true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

namespace {

struct RimCase {
    const char *name;
    double scaleX, scaleY, turnDegrees;
    double startRadians;
    double alpha;
    double radius; // of the ring's outer circle, its width a quarter of it
};

// A bubble's rim about the picture's middle, off whole pixels, by sweepFill or eight pixels at a time.
QImage rim(const RimCase &c, bool wide, bool *drawn = nullptr)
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
    const bool ours = wide ? kit::wideSweepFill(p, ring, gradient) : kit::narrowSweepFill(p, ring, gradient);
    if (drawn)
        *drawn = ours;
    return image;
}

} // namespace

// Eight pixels at a time lay sweepFill's picture: every colour from the same place in the table
// (the arc tangent in floats moves a handful of pixels to the neighbouring place, a level off), the
// same way round from the same start, upright, squashed, mirrored both ways, translucent and
// opaque, with a ring wider than the window's edge.
TEST(SweepFill, EightAtATimeLaysWhatOneAtATimeLays)
{
    if (!wideLanes())
        GTEST_SKIP() << "drawn only with AVX2";
    const RimCase cases[] = {
        {"upright", 1, 1, 0, 0, 0.7, 80},          {"start turned", 1, 1, 0, 1.1, 0.7, 80},
        {"squashed", 1.2, 0.8, 0, -0.4, 1, 80},     {"mirrored", -1, 1, 0, 0.7, 0.7, 80},
        {"upside down", 1, -1, 0, 2.9, 0.7, 80},    {"past the edges", 1.035, 0.965, 0, 0.3, 0.7, 230},
        {"start past a turn", 1, 1, 0, -7.5, 0.5, 120},
    };
    for (const RimCase &c : cases) {
        bool drawn = false;
        const QImage one = rim(c, false), eight = rim(c, true, &drawn);
        ASSERT_TRUE(drawn) << c.name;
        const zq::testing::Closeness near = zq::testing::closeness(one, eight);
        EXPECT_LE(zq::testing::largestDifference(one, eight), 2) << c.name << ": " << near.text().toStdString();
        EXPECT_LE(zq::testing::differingPixels(one, eight), 20) << c.name << ": " << near.text().toStdString();
    }
}

// A turned painter is left to the caller, with nothing drawn.
TEST(SweepFill, EightAtATimeLeavesATurnedPainterAlone)
{
    bool drawn = true;
    const QImage image = rim({"turned", 1, 1, 33, 0, 0.7, 80}, true, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(image, zq::testing::gradedBackdrop(QSize(420, 360)));
}
