// A gradient whose colour changes every few pixels, looked up pixel by pixel by the kit's linear
// fill, lands on Qt's levels.

#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <gtest/gtest.h>

using namespace zq;

namespace {

// Fills a rounded piece and a disc with long or sharply stepped gradients, once by Qt and once by
// kit::linearFill, and compares the pictures. Both fills go through one lambda, on copies of the
// same backdrop with the same transform and smoothing, so only the drawing call differs.
const QSize kSize(420, 300);

QLinearGradient gradient(QPointF from, QPointF to, const QGradientStops &stops)
{
    QLinearGradient g(from, to);
    g.setStops(stops);
    return g;
}

QPainterPath piece()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(61.5, 41.5, 217, 157), 12, 12);
    return path;
}

} // namespace

TEST(LinearFill, SteepGradientsLandNearQtsLevels)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(180, 130), 120, 95);
    const QGradientStops board{{0, QColor(0xFF, 0xDD, 0xB0)}, {0.55, QColor(0xF7, 0xB4, 0xCC)}, {1, QColor(0xB5, 0xA6, 0xE6)}};
    // The stops at 0.3 and 0.31 make almost a jump: between (170, 120) and (200, 150), about 42
    // units, the change takes 0.4 of a unit.
    const QGradientStops sharp{{0, QColor(20, 40, 200)}, {0.3, QColor(250, 120, 40)}, {0.31, QColor(10, 200, 90)}, {1, QColor(240, 240, 20)}};
    QTransform spun, doubled, mirrored;
    // The last call acts first: the piece's middle, (170, 120), goes to the origin, is turned
    // there and moved back, so the piece spins in place.
    spun.translate(170, 120);
    spun.rotate(-3.7);
    spun.translate(-170, -120);
    doubled.translate(-160.37, -80.61);
    doubled.scale(2.03, 2.03);
    mirrored.translate(400, 0);
    // Uneven scales skew a diagonal gradient: its lines of equal colour no longer cross its
    // direction at a right angle, so mapping just its two ends would tilt the colours wrongly.
    mirrored.scale(-1.2, 0.9);
    const struct {
        const char *name;
        QPainterPath path;
        QLinearGradient gradient;
        QTransform transform;
    } cases[] = {
        // A board's diagonal gradient over one of its pieces: the colour changes every few pixels.
        {"piece, upright", piece(), gradient({0, 0}, {880, 480}, board), {}},
        {"piece, spinning", piece(), gradient({0, 0}, {880, 480}, board), spun},
        {"piece, doubled off whole pixels", piece(), gradient({0, 0}, {880, 480}, board), doubled},
        {"disc, steep stops, mirrored", disc, gradient({100, 60}, {190, 150}, sharp), mirrored},
        {"disc, padded past both ends", disc, gradient({170, 120}, {200, 150}, sharp), spun},
        {"piece, no length", piece(), gradient({100, 100}, {100, 100}, board), {}},
    };
    for (const auto &c : cases) {
        QImage qt = zq::testing::gradedBackdrop(kSize), ours = qt;
        auto fill = [&](QImage &image, const std::function<void(QPainter &)> &draw) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(c.transform);
            draw(p);
        };
        fill(qt, [&](QPainter &p) { p.fillPath(c.path, c.gradient); });
        // ASSERT_TRUE leaves only this lambda, so after a refusal the bare backdrop is still
        // compared below.
        fill(ours, [&](QPainter &p) { ASSERT_TRUE(kit::linearFill(p, c.path, c.gradient)) << c.name; });
        const zq::testing::Closeness near = zq::testing::closeness(qt, ours);
        EXPECT_LE(near.mean, 0.1) << c.name << ": " << near.text().toStdString();
        EXPECT_TRUE(near.close()) << c.name << ": " << near.text().toStdString();
    }
}
