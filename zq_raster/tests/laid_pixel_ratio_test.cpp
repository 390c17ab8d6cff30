// The shapes laid straight into the picture land where Qt draws them on a picture of pixel ratio 2
// behind a shift between pixels.

#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/colour.h"
#include "zq_paint/geometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>

#include <gtest/gtest.h>

using namespace zq;

// Draws each shape twice over the same flat backdrop, once through Qt's path calls and once laid,
// then compares the two pictures.
TEST(LaidShapes, FollowThePicturesPixelRatio)
{
    struct Case {
        const char *what;
        // Device pixels: at ratio 2, 400 by 300 gives the painter 200 by 150 units.
        QSize size;
        // Painter units, doubled by the ratio: {13.3, 7.45} moves the box 26.6 and 14.9 device
        // pixels.
        QPointF shift;
        std::function<bool(QPainter &)> laid;
        std::function<void(QPainter &)> qt;
        double far;
    };
    // Not opaque, so a pixel blended twice would differ from one blended once.
    const QColor line = rgb(0xD9B8E8, 0.9);
    const Case cases[] = {
        {"a box", {400, 300}, {13.3, 7.45}, [](QPainter &p) { return layBox(p, QRectF(20.2, 10.1, 43.3, 90.6), rgb(0xE8607D)); },
         [](QPainter &p) {
             QPainterPath path;
             path.addRect(QRectF(20.2, 10.1, 43.3, 90.6));
             p.fillPath(path, rgb(0xE8607D));
         },
         0.001},
        {"a ring", {600, 400}, {13.25, 7.5}, [](QPainter &p) { return layRing(p, {140, 90}, 60, 70, rgb(0xE8C8F0)); },
         [](QPainter &p) {
             QPainterPath ring = newPath();
             // Odd-even leaves the inner circle a hole; the winding rule would fill both ellipses
             // as one solid disc.
             ring.setFillRule(Qt::OddEvenFill);
             ring.addEllipse(QPointF(140, 90), 70, 70);
             ring.addEllipse(QPointF(140, 90), 60, 60);
             p.fillPath(ring, rgb(0xE8C8F0));
         },
         0.003},
        {"a line", {600, 400}, {13.25, 7.5}, [&](QPainter &p) { return strokeLine(p, {20, 150}, {250, 30}, 4, line); },
         [&](QPainter &p) {
             QPainterPath path;
             path.moveTo(20, 150);
             path.lineTo(250, 30);
             // Round caps reach half the width, 2 units or 4 device pixels, past each end.
             p.strokePath(path, QPen(line, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         },
         0.003},
    };
    for (const Case &c : cases) {
        const auto draw = [&](bool laid) {
            QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so that it starts with two device pixels to a unit.
            image.setDevicePixelRatio(2);
            image.fill(QColor(0x4A, 0x3A, 0x72));
            QPainter painter(&image);
            painter.translate(c.shift);
            painter.setRenderHint(QPainter::Antialiasing);
            if (laid)
                EXPECT_TRUE(c.laid(painter)) << c.what;
            else
                c.qt(painter);
            return image;
        };
        const zq::testing::Closeness closeness = zq::testing::closeness(draw(false), draw(true));
        EXPECT_LE(closeness.mean, 0.05) << c.what << ": " << closeness.text().toStdString();
        // A few badly wrong pixels can hide in a small mean, so their share has its own limit,
        // tightest for the box.
        EXPECT_LE(closeness.farShare, c.far) << c.what << ": " << closeness.text().toStdString();
    }
}
