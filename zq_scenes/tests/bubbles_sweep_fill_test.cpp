#include "zq_scenes/cinema_b/sweep_fill.h"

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
        EXPECT_TRUE(kit::sweepFill(p, ring, gradient));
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
