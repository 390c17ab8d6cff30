// A faint shape cut around what covers it lays the very pixels the whole shape lays outside the
// covered rectangles, each once.

#include "zq_scenes/cinema_a/faint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <gtest/gtest.h>

using namespace zq;

namespace {

const QSize kSize(320, 260);

// Goes round the outline once without crossing itself: 25 points in a half turn round `to`, then
// 25 round `from`, and the gaps between the two arcs are the straight sides. Width 23 gives arcs
// of radius 11.5.
QPolygonF stadium(QPointF from, QPointF to, double width)
{
    const QPointF d = to - from;
    const double r = width / 2, along = std::atan2(d.y(), d.x());
    QPolygonF outline;
    for (const auto &[centre, start] : {std::pair{to, along - M_PI / 2}, std::pair{from, along + M_PI / 2}})
        for (int k = 0; k <= 24; ++k)
            outline.append(centre + r * QPointF(std::cos(start + M_PI * k / 24), std::sin(start + M_PI * k / 24)));
    return outline;
}

// Without anti-aliasing, as the faint fills lay them; translucent, so a pixel laid twice shows.
QImage laid(const QList<QPolygonF> &polygons, const QTransform &device)
{
    // Starts clear, so a pixel laid once ends with alpha 60, while one laid twice would reach
    // about 106 (60 + 60 × 195 / 255). That is how overlapping pieces show up in the comparison.
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setTransform(device);
    for (const QPolygonF &polygon : polygons) {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        p.fillPath(path, QColor(255, 255, 255, 60));
    }
    return image;
}

} // namespace

TEST(FaintOutside, LaysTheWholeShapesPixelsOutsideWhatIsHidden)
{
    struct Case {
        const char *name;
        QPolygonF shape;
        QTransform device;
        QList<QRect> hidden;
    };
    // The scale acts on a point before the shift, so x goes to 2x + 3.37: the ray's start (40.2,
    // 30.7) lands at (83.77, 59.79), off the whole pixels.
    QTransform doubled = QTransform::fromTranslate(3.37, -1.61);
    doubled.scale(2, 2);
    const QPolygonF ray = stadium(QPointF(40.2, 30.7), QPointF(130.4, 110.9), 23);
    const Case cases[] = {
        {"across the middle", ray, {}, {QRect(60, 40, 70, 50)}},
        {"doubled, placed between pixels", ray, doubled, {QRect(120, 90, 90, 60)}},
        {"two rectangles, one overlapping the other", ray, doubled, {QRect(90, 70, 60, 60), QRect(130, 100, 140, 80)}},
        {"a rectangle the shape lies within", ray, {}, {QRect(0, 0, 300, 250)}},
        {"past one end only", stadium(QPointF(150.5, 20.5), QPointF(150.5, 240.5), 40), {}, {QRect(100, 200, 200, 100)}},
        {"nothing hidden", ray, doubled, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hidden rectangles are in device pixels, but the pieces come back in the shape's own
        // coordinates, as laid() puts both through the same transform.
        const QList<QPolygonF> pieces = kit::outsidePieces(c.shape, c.device, c.hidden);
        const QImage whole = laid({c.shape}, c.device), cut = laid(pieces, c.device);
        int differ = 0, underHidden = 0;
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x) {
                bool hidden = false;
                for (const QRect &h : c.hidden)
                    hidden = hidden || h.contains(x, y);
                // Covered pixels must stay wholly clear; elsewhere the cut must match the whole,
                // which catches gaps as well as overlaps.
                if (hidden)
                    underHidden += cut.pixel(x, y) != 0;
                else
                    differ += cut.pixel(x, y) != whole.pixel(x, y);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(underHidden, 0);
    }
}

// Under a turn, device rows and columns no longer run along the shape's axes. The one piece
// expected is the uncut shape, even though the rectangle covers part of it.
TEST(FaintOutside, LeavesATurnedShapeWhole)
{
    QTransform turned;
    turned.rotate(10);
    const QPolygonF shape({{10, 10}, {100, 10}, {100, 100}});
    const QList<QPolygonF> pieces = kit::outsidePieces(shape, turned, {QRect(20, 20, 30, 30)});
    // Stops here on any other count, since front() on an empty list is undefined.
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces.front(), shape);
}
