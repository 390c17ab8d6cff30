#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace zq;

namespace {

// A wall shaded top to bottom and a curtain striped across, over a backdrop that shows through
// their partly covered edges.
void wall(QPainter &p, const QRectF &rect)
{
    QLinearGradient shade(0, rect.top(), 0, rect.bottom());
    shade.setColorAt(0, QColor(0x30, 0x50, 0x6E));
    shade.setColorAt(1, QColor(0x24, 0x40, 0x5C));
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, shade);
}

void stripes(QPainter &p, const QRectF &rect)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, QColor(0x8E, 0x2A, 0x4A));
    QLinearGradient sheen(rect.left(), 0, rect.left() + 37, 0);
    sheen.setSpread(QGradient::RepeatSpread);
    sheen.setColorAt(0, QColor(0, 0, 0, 0x38));
    sheen.setColorAt(1, QColor(255, 255, 255, 0x22));
    p.fillRect(rect, sheen);
}

} // namespace

// Copying one painted band along the rows or columns gives the bytes of painting it all, under
// fractional zooms and offsets, a doubled view and edges that cover part of a pixel; where the copy
// cannot hold (a turned view, a painter at an opacity) nothing is drawn and the caller paints.
TEST(PaintCopied, GivesThePictureAsPainted)
{
    struct Case {
        double scale;
        QPointF offset;
        QRectF rect;
        BandRepeat repeat;
        double turn;
        double opacity;
        bool copies;
    };
    const Case cases[] = {
        {1.0, {0, 0}, QRectF(-40, 30.4, 600, 400), BandRepeat::across, 0, 1, true},
        {1.07, {-3.3, 2.45}, QRectF(12.6, 20.2, 480.3, 300.7), BandRepeat::across, 0, 1, true},
        {2.0, {0.5, 0}, QRectF(5.25, 4.75, 250, 190.5), BandRepeat::down, 0, 1, true},
        {0.93, {1, 1}, QRectF(30.5, -10, 400, 460), BandRepeat::down, 0, 1, true},
        {1.0, {0, 0}, QRectF(40, 40, 400, 300), BandRepeat::across, 3, 1, false},
        {1.0, {0, 0}, QRectF(40, 40, 400, 300), BandRepeat::down, 0, 0.5, false},
    };
    for (const Case &c : cases) {
        bool copied = false;
        const auto draw = [&] {
            QImage image(520, 420, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xF2, 0xC4, 0x6B));
            QPainter painter(&image);
            painter.translate(c.offset);
            painter.scale(c.scale, c.scale);
            painter.rotate(c.turn);
            painter.setOpacity(c.opacity);
            painter.setClipRect(QRectF(0, 0, 520, 420));
            const auto paint = [&](QPainter &p) { c.repeat == BandRepeat::across ? wall(p, c.rect) : stripes(p, c.rect); };
            copied = paintCopied(painter, c.rect, c.repeat, paint);
            if (!copied)
                paint(painter);
            return image;
        };
        const auto [literal, kept] = zq::testing::literalAndOurs(draw);
        EXPECT_EQ(copied, c.copies) << "scale " << c.scale << " turn " << c.turn;
        EXPECT_EQ(literal, kept) << "scale " << c.scale << " turn " << c.turn << " opacity " << c.opacity;
    }
}

// What the caller paints opaque right after is left out of the copies; once it is painted, the
// picture is the one painted in full, whether the hidden pixels cross the bands, lie inside one,
// reach past the edges or miss the rectangle.
TEST(PaintCopied, LeavesOutWhatIsHiddenAfter)
{
    struct Case {
        double scale;
        QPointF offset;
        QRectF rect;
        BandRepeat repeat;
        QRect hidden;
    };
    const Case cases[] = {
        {1.0, {0, 0}, QRectF(-40, 30.4, 600, 400), BandRepeat::down, QRect(100, 120, 260, 90)},
        {1.07, {-3.3, 2.45}, QRectF(12.6, 20.2, 480.3, 300.7), BandRepeat::across, QRect(40, 200, 100, 300)},
        {2.0, {0.5, 0}, QRectF(5.25, 4.75, 250, 190.5), BandRepeat::down, QRect(30, 40, 9, 5)},
        {0.93, {1, 1}, QRectF(30.5, -10, 400, 460), BandRepeat::down, QRect(-50, 300, 700, 200)},
        {1.0, {0, 0}, QRectF(40, 40, 400, 300), BandRepeat::across, QRect(460, 10, 40, 40)},
    };
    for (const Case &c : cases) {
        const auto draw = [&](bool leaveOut) {
            QImage image(520, 420, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xF2, 0xC4, 0x6B));
            QPainter painter(&image);
            painter.translate(c.offset);
            painter.scale(c.scale, c.scale);
            painter.setClipRect(QRectF(0, 0, 520, 420));
            const auto paint = [&](QPainter &p) { c.repeat == BandRepeat::across ? wall(p, c.rect) : stripes(p, c.rect); };
            EXPECT_TRUE(paintCopied(painter, c.rect, c.repeat, paint, {.covered = {leaveOut ? c.hidden : QRect()}})) << "scale " << c.scale;
            painter.resetTransform();
            painter.setClipping(false);
            painter.fillRect(c.hidden, QColor(0x4A, 0x2E, 0x52));
            return image;
        };
        EXPECT_EQ(draw(false), draw(true)) << "scale " << c.scale << " hidden " << c.hidden.x() << "," << c.hidden.y();
    }
}
