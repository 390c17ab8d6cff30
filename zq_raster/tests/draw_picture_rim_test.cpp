/*
 * Checks a picture frame drawn by drawPictureRim, the outer rectangle without the inner one,
 * against the same texels laid by Qt as four plain rectangles. One test draws both ways with the
 * same placement and allows a small difference between the images. The other hands over settings
 * and transforms that must be refused, then requires both a false result and an unchanged image.
 * The pixel reach is taken from the painter first and passed on to the drawing call.
 */
#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"
#include "zq_raster/raster.h"

#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Texels that differ from each neighbour, so a pixel that takes the wrong texel shows.
QImage checkered(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha runs from 90 to 255, so no texel vanishes, and a step of one across shifts it
            // by 37 modulo 166. setPixel stores the value as it is, hence the qPremultiply.
            const int a = 90 + (x * 37 + y * 11) % 166;
            picture.setPixel(x, y, qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, (x * y) % 256, a)));
        }
    return picture;
}

} // namespace

// The rim laid by us and the four parts around the hole laid by Qt, turned, scaled, placed between
// pixels and at an opacity.
TEST(DrawPictureRim, LaysTheRimAsQtLaysItsParts)
{
    const QImage picture = checkered(150, 120);
    const QRect outer(6, 4, 140, 110), inner(30, 25, 80, 60);
    struct Case {
        double turn; // degrees
        double scale;
        QPointF at;
        double opacity;
    };
    // Each start point leaves room for the turned rim: at 30 degrees the lower left corner swings
    // left by about 62 pixels, from 150.4 to 89, still inside the image.
    for (const Case &c : {Case{0, 1, {40, 30}, 1}, Case{0, 2.003, {20.5, 10.25}, 0.22}, Case{1.3, 1.51, {60.3, 20.7}, 0.13},
             Case{-2.6, 0.74, {80.1, 90.6}, 0.5}, Case{30, 1.2, {150.4, 5.9}, 0.87}}) {
        const auto draw = [&](bool ours) {
            QImage image(360, 340, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xD0, 0xDC, 0xEA));
            QPainter painter(&image);
            const std::optional<PixelReach> reach = wholePixelReach(painter);
            painter.translate(c.at);
            painter.rotate(c.turn);
            painter.scale(c.scale, c.scale);
            const QTransform toDevice = painter.deviceTransform();
            if (ours) {
                // The opacity goes in as an argument while the painter's own stays at 1; the Qt
                // branch below sets it on the painter instead.
                EXPECT_TRUE(reach && drawPictureRim(painter, *reach, picture, toDevice, outer, inner, c.opacity)) << c.turn;
                return image;
            }
            painter.setOpacity(c.opacity);
            // QRect's right and bottom are inclusive, hence the steps of one. Here the parts span
            // rows 4 to 24, rows 85 to 113, and beside the hole columns 6 to 29 and 110 to 145.
            // That is 10600 texels, just 140 x 110 less 80 x 60, so none is blended twice.
            const QRect parts[] = {QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)),
                QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())),
                QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
                QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom()))};
            for (const QRect &part : parts)
                painter.drawImage(QRectF(part), picture, QRectF(part));
            return image;
        };
        const QImage qt = draw(false), ours = draw(true);
        const zq::testing::Closeness closeness = zq::testing::closeness(qt, ours);
        EXPECT_LE(closeness.mean, 0.1) << c.turn << " " << c.scale << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.002) << c.turn << " " << c.scale << ": " << closeness.text().toStdString();
    }
}

// Under the literal drawing, on a painter that does not lay plainly, and turned a quarter (where Qt
// samples its own way), nothing is laid.
TEST(DrawPictureRim, DeclinesWhatItCannotLay)
{
    const QImage picture = checkered(60, 50);
    struct Case {
        const char *what;
        bool literal;
        QPainter::CompositionMode mode;
        QTransform toDevice;
    };
    // Each transform keeps the 60 x 50 picture within the 100 x 100 image, so a refusal can't be
    // put down to nothing being visible: the quarter turn lands on x 30 to 80, y 10 to 70.
    const QList<Case> cases = {
        {"literal", true, QPainter::CompositionMode_SourceOver, QTransform()},
        {"another mode", false, QPainter::CompositionMode_Plus, QTransform()},
        {"a quarter turn", false, QPainter::CompositionMode_SourceOver, QTransform().translate(80, 10).rotate(90)},
        {"mirrored", false, QPainter::CompositionMode_SourceOver, QTransform(-1, 0, 0, 1, 70, 10)},
    };
    for (const Case &c : cases) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QImage before = image.copy();
        QPainter painter(&image);
        const std::optional<PixelReach> reach = wholePixelReach(painter);
        painter.setCompositionMode(c.mode);
        // The switch outlives the painter, so it is set just around the call and cleared before
        // the checks; otherwise the following cases would run literally too.
        setLiteralDrawing(c.literal);
        const bool drawn = reach && drawPictureRim(painter, *reach, picture, c.toDevice, picture.rect(), QRect(10, 10, 20, 20), 0.5);
        setLiteralDrawing(false);
        painter.end();
        EXPECT_FALSE(drawn) << c.what;
        EXPECT_EQ(image, before) << c.what;
    }
}
