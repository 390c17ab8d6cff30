#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"
#include "zq_testing/test_paths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace zq;

namespace {

// A wall shaded top to bottom in `top` to `bottom`, over a backdrop that shows through its partly
// covered edges.
void wall(QPainter &p, const QRectF &rect, const QColor &top, const QColor &bottom)
{
    QLinearGradient shade(0, rect.top(), 0, rect.bottom());
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, shade);
}

} // namespace

// One column painted and stored across the rows gives the picture of painting it all, under zooms
// and offsets between pixels, with top and bottom edges that cover part of a row and a clip; where
// it cannot hold (the wall short of the clip's sides, a translucent shade, a turned view, an
// opacity) nothing is drawn and the caller paints.
TEST(PaintColumnAcross, GivesThePictureAsPainted)
{
    struct Case {
        const char *what;
        double scale;
        QPointF offset;
        QRectF rect;
        QRect clip;
        int alpha;
        double turn;
        double opacity;
        bool lays;
    };
    const Case cases[] = {
        {"on whole pixels", 1.0, {0, 0}, QRectF(-40, 30, 600, 300), QRect(0, 0, 320, 240), 255, 0, 1, true},
        {"between pixels", 1.07, {-3.3, 2.45}, QRectF(-10, 20.2, 400.3, 180.7), QRect(0, 0, 320, 240), 255, 0, 1, true},
        {"doubled and clipped", 2.0, {0.5, 0}, QRectF(-5, 4.75, 250, 90.3), QRect(20, 30, 200, 150), 255, 0, 1, true},
        {"short of the sides", 1.0, {0, 0}, QRectF(10, 30, 200, 100), QRect(0, 0, 320, 240), 255, 0, 1, false},
        {"translucent", 1.0, {0, 0}, QRectF(-40, 30, 600, 100), QRect(0, 0, 320, 240), 200, 0, 1, false},
        {"turned", 1.0, {0, 0}, QRectF(-40, 30, 600, 100), QRect(0, 0, 320, 240), 255, 3, 1, false},
        {"at an opacity", 1.0, {0, 0}, QRectF(-40, 30, 600, 100), QRect(0, 0, 320, 240), 255, 0, 0.5, false},
    };
    for (const Case &c : cases) {
        bool laid = false;
        const auto draw = [&] {
            QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xF2, 0xC4, 0x6B));
            QPainter painter(&image);
            painter.setClipRect(c.clip);
            const std::optional<PixelReach> reach = wholePixelReach(painter);
            EXPECT_TRUE(reach.has_value()) << c.what;
            painter.translate(c.offset);
            painter.scale(c.scale, c.scale);
            painter.rotate(c.turn);
            painter.setOpacity(c.opacity);
            const auto paint = [&](QPainter &p) { wall(p, c.rect, QColor(0x30, 0x50, 0x6E, c.alpha), QColor(0x24, 0x40, 0x5C, c.alpha)); };
            laid = reach && paintColumnAcross(painter, *reach, c.rect, paint);
            if (!laid)
                paint(painter);
            return image;
        };
        const auto [literal, ours] = zq::testing::literalAndOurs(draw);
        EXPECT_EQ(laid, c.lays) << c.what;
        ours.save(zq::testing::outputDir("raster") + "/column_across_" + QString(c.what).replace(' ', '_') + ".png");
        const zq::testing::Closeness closeness = zq::testing::closeness(literal, ours);
        EXPECT_TRUE(closeness.close()) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.largest, 1) << c.what << ": " << closeness.text().toStdString();
    }
}
