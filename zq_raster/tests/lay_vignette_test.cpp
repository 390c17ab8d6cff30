// The vignette worked out at each pixel lands where Qt's gradient fill lands, leaves the clear
// middle and everything outside the clip alone, and leaves to others what it cannot lay as Qt would.

#include "zq_raster/raster.h"
#include "zq_testing/picture_difference.h"
#include "zq_paint/lanes.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace zq;

namespace {

QRadialGradient vignetteGradient(QPointF centre, double radius, double clearStop, QColor colour, double strength)
{
    QRadialGradient g(centre, radius);
    QColor clear = colour, edge = colour;
    clear.setAlphaF(0);
    edge.setAlphaF(float(strength));
    g.setColorAt(0, clear);
    g.setColorAt(clearStop, clear);
    g.setColorAt(1, edge);
    return g;
}

} // namespace

TEST(LayVignette, LooksAsQtFillsTheGradient)
{
    if (!wideLanes())
        GTEST_SKIP() << "drawn only with AVX2";
    const struct {
        const char *name;
        QSize size;     // of the area, in the painter's units
        double scale;   // device pixels a unit
        QPoint shift;   // device pixels
        QRect clip;     // device pixels; empty: none
        QColor colour;
        double strength;
        double centreY = 0.46; // of the height
    } cases[] = {
        {"plain, a width no multiple of eight", {301, 187}, 1, {}, {}, QColor(0x5A, 0x24, 0x40), 0.3},
        {"twice the pixels, shifted", {150, 94}, 2, {7, 5}, {}, QColor(0x05, 0x03, 0x0A), 0.6},
        {"clipped to a corner", {301, 187}, 1, {}, QRect(3, 120, 97, 60), QColor(0x8A, 0x6A, 0x9A), 0.18},
        {"full strength", {240, 150}, 1.5, {}, {}, QColor(0x10, 0x0A, 0x24), 1.0},
        // Rows above and below a centre on a whole or half row share their strengths.
        // Steep enough that a row laid with the wrong partner is several levels off.
        {"centred on a row's edge", {200, 190}, 1, {}, {}, QColor(0x08, 0x04, 0x10), 1.0, 0.5},
        {"centred on a row's middle", {200, 191}, 1, {}, {}, QColor(0x08, 0x04, 0x10), 1.0, 0.5},
        {"centred, clipped off one side's rows", {200, 190}, 1, {}, QRect(0, 20, 200, 120), QColor(0x08, 0x04, 0x10), 1.0, 0.5},
    };
    for (const auto &c : cases) {
        const QImage backdrop = zq::testing::gradedBackdrop(QSize(320, 200));
        QImage qt = backdrop, ours = backdrop;
        const double w = c.size.width(), h = c.size.height();
        const QPointF centre(w / 2, c.centreY * h);
        const double radius = 0.74 * std::max(w, h);
        auto set = [&](QPainter &p) {
            p.translate(c.shift);
            p.scale(c.scale, c.scale);
            if (!c.clip.isEmpty())
                p.setClipRect(p.transform().inverted().mapRect(QRectF(c.clip)));
        };
        {
            QPainter p(&qt);
            set(p);
            p.fillRect(QRectF(0, 0, w, h), vignetteGradient(centre, radius, 0.55, c.colour, c.strength));
        }
        {
            QPainter p(&ours);
            set(p);
            ASSERT_TRUE(layVignette(p, QRectF(0, 0, w, h), centre, radius, 0.55, c.colour, c.strength)) << c.name;
        }
        EXPECT_LE(zq::testing::largestDifference(qt, ours), 2) << c.name;
        const zq::testing::Closeness close = zq::testing::closeness(qt, ours);
        EXPECT_LE(close.mean, 0.2) << c.name << ": " << close.text().toStdString();
        // The clear middle, and whatever lies outside the area or the clip, is not written at all.
        const QRect area = QRect(c.shift, QSize(int(w * c.scale), int(h * c.scale))) & (c.clip.isEmpty() ? backdrop.rect() : c.clip);
        const QPoint middle = c.shift + (centre * c.scale).toPoint();
        for (int y = 0; y < backdrop.height(); ++y)
            for (int x = 0; x < backdrop.width(); ++x) {
                const bool nearMiddle = std::hypot(x - middle.x(), y - middle.y()) < 0.5 * radius * c.scale;
                if (!area.contains(x, y) || nearMiddle) {
                    ASSERT_EQ(ours.pixel(x, y), backdrop.pixel(x, y)) << c.name << " at " << x << "," << y;
                }
            }
    }
}

TEST(LayVignette, LeavesToOthersWhatItCannotLayAsQtDoes)
{
    const struct {
        const char *name;
        QRectF area;
        std::function<void(QPainter &)> set;
    } cases[] = {
        {"turned", QRectF(0, 0, 200, 120), [](QPainter &p) { p.rotate(3); }},
        {"stretched unevenly", QRectF(0, 0, 200, 120), [](QPainter &p) { p.scale(1.5, 1.2); }},
        {"at an opacity", QRectF(0, 0, 200, 120), [](QPainter &p) { p.setOpacity(0.5); }},
        {"another blend", QRectF(0, 0, 200, 120), [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        {"area off whole pixels", QRectF(0.5, 0, 200, 120), [](QPainter &) {}},
    };
    for (const auto &c : cases) {
        const QImage backdrop = zq::testing::gradedBackdrop(QSize(240, 160));
        QImage image = backdrop;
        {
            QPainter p(&image);
            c.set(p);
            EXPECT_FALSE(layVignette(p, c.area, c.area.center(), 150, 0.55, QColor(0x5A, 0x24, 0x40), 0.3)) << c.name;
        }
        EXPECT_EQ(image, backdrop) << c.name;
    }
}
