#include "zq_scenes/cinema_c/banded_fill.h"
#include "zq_scenes/cinema_c/fill_around.h"

#include "zq_scenes/tests/literal_drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace zq;

// Leaving out what an opaque rectangle hides right after changes nothing that shows: the pieces
// around it give the pixels of the whole fill, to a level, beside it, above and below, under whole and
// fractional zooms and a doubled view, whether the rectangle crosses the shape, lies inside it,
// covers its top or misses it.
TEST(FillAround, ShowsTheWholeFillAroundWhatHidesIt)
{
    const QPolygonF beam({{130, -20}, {150, -20}, {260, 230}, {20, 230}});
    const QPolygonF wedge({{10, 40}, {280, 10}, {200, 200}});
    const struct {
        const char *name;
        QTransform view;
        const QPolygonF &shape;
        QRectF hidden;
    } cases[] = {
        {"across", QTransform(), beam, QRectF(40.5, 60.25, 220, 70)},
        {"inside", QTransform(1.037, 0, 0, 1.037, -3.3, 2.45), beam, QRectF(110.3, 120.7, 60.2, 40.9)},
        {"over the top", QTransform(2, 0, 0, 2, 0.5, 0.25), beam, QRectF(0, -40, 140, 80.3)},
        {"beside", QTransform(1.5, 0, 0, 1.5, 1.2, -0.6), wedge, QRectF(0, 150, 60, 60)},
        {"across a wedge", QTransform(0.93, 0, 0, 0.93, 7, 3), wedge, QRectF(50.6, 30.1, 150.2, 40.7)},
    };
    for (const auto &c : cases) {
        const auto draw = [&](bool around) {
            QImage image = zq::testing::gradedBackdrop(QSize(320, 250));
            QPainter painter(&image);
            painter.setTransform(c.view);
            painter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient light(140, -20, 150, 230);
            light.setColorAt(0, QColor(0xFF, 0xF3, 0xC8, 77));
            light.setColorAt(1, QColor(0xFF, 0xF3, 0xC8, 18));
            if (around)
                bandedFillAround(painter, c.shape, light, c.hidden);
            else
                bandedFill(painter, c.shape, light);
            painter.fillRect(c.hidden, QColor(0x4A, 0x2E, 0x52));
            return image;
        };
        const QImage whole = draw(false), around = draw(true);
        EXPECT_NE(whole, zq::testing::gradedBackdrop(QSize(320, 250))) << c.name;
        // A cut corner lands on the fill's 1/64 grid: a level at most, as between bandedFill's bands.
        EXPECT_LE(zq::testing::largestDifference(whole, around), 1) << c.name;
    }
}
