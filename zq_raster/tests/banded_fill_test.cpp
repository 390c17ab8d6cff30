#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace zq;

namespace {

// Dark, light and clear parts, so that the blend's rounding shows on each.
QImage backdrop()
{
    QImage image(QSize(360, 240), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 180, 240), QColor(0x1A, 0x12, 0x30));
    p.fillRect(QRect(180, 0, 90, 120), QColor(0xF0, 0xE0, 0xD0));
    return image;
}

// Where a band's cut crosses a slanting edge, Qt rounds the edge pixel's coverage on its own: a
// level or three; a seam or a doubled row is tens.
constexpr int kMostDifference = 3;

} // namespace

// A polygon filled in bands looks as Qt fills it whole: the bands meet without seams or overlaps,
// for a beam's translucent gradient at a slant, an opaque shade, many stops, other brushes, zoomed
// off whole pixels, turned and clipped.
TEST(BandedFill, LooksAsQtFillsThePolygonWhole)
{
    QLinearGradient beam(150, -20, 200, 230);
    beam.setColorAt(0, QColor(0xFF, 0xF3, 0xC8, 77));
    beam.setColorAt(1, QColor(0xFF, 0xF3, 0xC8, 18));
    QLinearGradient shade(0, 140, 0, 240);
    shade.setColorAt(0, QColor(0xB8, 0x32, 0x4A));
    shade.setColorAt(1, QColor(0x8E, 0x24, 0x40));
    QLinearGradient stops(20, 0, 340, 0);
    stops.setColorAt(0, QColor(0x40, 0x80, 0xFF, 0));
    stops.setColorAt(0.3, QColor(0xFF, 0x80, 0x40, 200));
    stops.setColorAt(1, QColor(0x20, 0xFF, 0x60, 90));
    QRadialGradient round(QPointF(180, 120), 150);
    round.setColorAt(0, QColor(0xFF, 0xFF, 0xFF, 120));
    round.setColorAt(1, QColor(0xFF, 0xFF, 0xFF, 0));
    const QPolygonF trapezoid({{140, -20}, {172, -20}, {330, 230}, {30, 230}});
    struct Case {
        const char *name;
        QPolygonF polygon;
        QBrush brush;
        std::function<void(QPainter &)> set;
    };
    const Case cases[] = {
        {"a slanting beam", trapezoid, beam, [](QPainter &) {}},
        {"an opaque shade", QPolygonF({{-10, 140}, {370, 140}, {370, 250}, {-10, 250}}), shade, [](QPainter &) {}},
        {"stops of every strength", trapezoid, stops, [](QPainter &) {}},
        {"zoomed off whole pixels", trapezoid, beam, [](QPainter &p) {
             p.translate(-13.3, 7.6);
             p.scale(1.07, 1.07);
         }},
        {"turned", trapezoid, beam, [](QPainter &p) { p.rotate(4); }},
        {"clipped", trapezoid, stops, [](QPainter &p) { p.setClipRect(QRect(40, 30, 250, 170)); }},
        {"a radial gradient", trapezoid, round, [](QPainter &) {}},
        {"a colour", trapezoid, QColor(0x40, 0xA0, 0xFF, 100), [](QPainter &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage whole = backdrop(), banded = backdrop();
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            c.set(p);
            QPainterPath path;
            path.addPolygon(c.polygon);
            path.closeSubpath();
            p.fillPath(path, c.brush);
        }
        {
            QPainter p(&banded);
            p.setRenderHint(QPainter::Antialiasing);
            c.set(p);
            bandedFill(p, c.polygon, c.brush);
        }
        EXPECT_LE(zq::testing::largestDifference(banded, whole), kMostDifference);
    }
}

// A shade top to bottom over the polygon's box looks as Qt fills it whole, opaque or not, on a stage
// zoomed off whole pixels, turned or clipped.
TEST(BandedShade, LooksAsQtFillsThePolygonWhole)
{
    struct Case {
        const char *name;
        QPolygonF polygon;
        QColor top, bottom;
        std::function<void(QPainter &)> set;
    };
    const QPolygonF floor({{-10, 140}, {370, 140}, {370, 250}, {-10, 250}});
    const QPolygonF carpet({{140, 150}, {220, 150}, {300, 250}, {60, 250}});
    const Case cases[] = {
        {"a floor", floor, QColor(0x2A, 0x1C, 0x40), QColor(0x1A, 0x12, 0x30), [](QPainter &) {}},
        {"a carpet, zoomed off whole pixels", carpet, QColor(0xB8, 0x32, 0x4A), QColor(0x8E, 0x24, 0x40), [](QPainter &p) {
             p.translate(-13.3, -27.6);
             p.scale(1.23, 1.23);
         }},
        {"turned", carpet, QColor(0xB8, 0x32, 0x4A), QColor(0x8E, 0x24, 0x40), [](QPainter &p) { p.rotate(5); }},
        {"clipped", floor, QColor(0xD9, 0xBF, 0xA9), QColor(0xC9, 0xAB, 0x95), [](QPainter &p) { p.setClipRect(QRect(30, 150, 200, 60)); }},
        {"translucent", carpet, QColor(0xB8, 0x32, 0x4A, 120), QColor(0x8E, 0x24, 0x40, 200), [](QPainter &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage whole = backdrop(), banded = backdrop();
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            c.set(p);
            const QRectF b = c.polygon.boundingRect();
            QLinearGradient g(b.center().x(), b.top(), b.center().x(), b.bottom());
            g.setColorAt(0, c.top);
            g.setColorAt(1, c.bottom);
            QPainterPath path;
            path.addPolygon(c.polygon);
            path.closeSubpath();
            p.fillPath(path, g);
        }
        {
            QPainter p(&banded);
            c.set(p);
            Canvas canvas(p);
            bandedShade(canvas, c.polygon, c.top, c.bottom);
        }
        EXPECT_LE(zq::testing::largestDifference(banded, whole), kMostDifference);
    }
}

// Leaving out what an opaque rectangle hides right after changes nothing that shows: the pieces
// around it give the pixels of the whole fill, to a level, beside it, above and below, under whole and
// fractional zooms and a doubled view, whether the rectangle crosses the shape, lies inside it,
// covers its top or misses it.
TEST(BandedFill, ShowsTheWholeFillAroundWhatIsCovered)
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
                bandedFill(painter, c.shape, light, {.covered = {wholePixelsWithin(painter, c.hidden)}});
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
