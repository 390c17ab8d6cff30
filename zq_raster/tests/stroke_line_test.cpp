#include "zq_raster/raster.h"
#include "zq_paint/colour.h"
#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace zq;

namespace {

struct Case {
    const char *what;
    double scale;
    double turn; // degrees
    QPointF shift;
    QLineF line;
    double width;
    QColor colour;
    QRect clip; // device pixels; empty: none
};

// The line as Qt strokes it with round caps, or laid, over two colours so that the blend at its
// sides shows, in a picture not much larger than the line.
QImage draw(const Case &c, bool laid)
{
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x3A, 0x72));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 80, 160), QColor(0xF7, 0xC8, 0x9A));
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.translate(c.shift);
    painter.rotate(c.turn);
    painter.scale(c.scale, c.scale);
    painter.setRenderHint(QPainter::Antialiasing);
    if (laid) {
        EXPECT_TRUE(strokeLine(painter, c.line.p1(), c.line.p2(), c.width, c.colour)) << c.what;
    } else {
        QPainterPath path;
        path.moveTo(c.line.p1());
        path.lineTo(c.line.p2());
        painter.strokePath(path, QPen(c.colour, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    return image;
}

} // namespace

// Laid pixel by pixel, a line keeps to Qt's round-capped stroke of it: a spoke across the picture,
// a thick leg, a streak doubled, upright and level lines between pixels, a hanger turned with its
// cabin, cut by a clip and by the picture's edge.
TEST(StrokeLine, KeepsToQtsStroke)
{
    const QList<Case> cases = {
        {"a spoke", 1, 0, {}, {{20, 130}, {220, 25}}, 4, rgb(0xD9B8E8, 0.9), {}},
        {"a leg", 1.04, 0, {0.3, 0.2}, {{60, 20}, {150, 140}}, 16, rgb(0x8A6AA8), {}},
        {"a streak, doubled", 2.08, 0, {}, {{20, 20}, {90, 60}}, 2, rgb(0xFFD98A, 0.45), {}},
        {"upright between pixels", 1.3, 0, {0.4, 0.7}, {{70, 10}, {70, 110}}, 5, rgb(0xF28AA8), {}},
        {"level between pixels", 1.3, 0, {0.4, 0.7}, {{10, 60.3}, {170, 60.3}}, 5, rgb(0xF28AA8, 0.6), {}},
        {"a hanger turned", 2.2, 4.6, {110.5, 30.25}, {{0, 0}, {0, 40}}, 3, rgb(0xD9B8E8), {}},
        {"clipped and past the edge", 1, 0, {}, {{-30, 80}, {200, 190}}, 9, rgb(0xC0A0D8), QRect(10, 30, 200, 100)},
    };
    for (const Case &c : cases) {
        const zq::testing::Closeness closeness = zq::testing::closeness(draw(c, false), draw(c, true));
        EXPECT_LE(closeness.mean, 0.1) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.003) << c.what << ": " << closeness.text().toStdString();
    }
}

// A line it cannot lay as Qt strokes it is left to the caller, with nothing drawn: too thin, of no
// length, sheared, faded by the painter, or literal.
TEST(StrokeLine, LeavesWhatItCannotLayToTheCaller)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    const QColor colour = rgb(0xD9B8E8);
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {150, 90}, 2.5, colour));
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {20, 20}, 6, colour));
    painter.save();
    painter.shear(0.2, 0);
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {150, 90}, 6, colour));
    painter.scale(1, 2);
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {150, 90}, 6, colour));
    painter.restore();
    painter.setOpacity(0.5);
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {150, 90}, 6, colour));
    painter.setOpacity(1);
    setLiteralDrawing(true);
    EXPECT_FALSE(strokeLine(painter, {20, 20}, {150, 90}, 6, colour));
    setLiteralDrawing(false);
    painter.end();
    EXPECT_TRUE(image == before);
}

