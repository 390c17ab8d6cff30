#include "zq_scenes/kit/velvet.h"

#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/colour.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace zq;

namespace {

const QColor kSurround(0xFF, 0x00, 0xFF);

QImage curtain(const QRectF &rect, double folds, double sway, QSize size = QSize(340, 140))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kSurround);
    QPainter painter(&image);
    Canvas canvas(painter);
    _velvet(canvas, rect, rgb(0x8E2A4A), folds, sway);
    return image;
}

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

} // namespace

// Without sway the strips lie side by side: every fold is the same, every row is the same, and the
// shading reaches the last column with no gap or overlap.
TEST(Velvet, StripsTileTheRectangleWithoutSway)
{
    const QRectF rect(20, 20, 300, 100);
    const QImage image = curtain(rect, 6, 0);
    const int fw = 50;
    for (int x = 20; x < 320 - fw; ++x)
        ASSERT_EQ(image.pixel(x, 60), image.pixel(x + fw, 60)) << "column " << x;
    for (int x = 20; x < 320; ++x)
        for (int y : {20, 119})
            ASSERT_EQ(image.pixel(x, y), image.pixel(x, 60)) << x << "," << y;
    const int base = brightness(rgb(0x8E2A4A).rgb());
    for (int i = 0; i < 6; ++i) {
        EXPECT_LT(brightness(image.pixel(20 + fw * i, 60)), base - 20) << "a fold's shaded left edge";
        EXPECT_GT(brightness(image.pixel(20 + fw * i + 30, 60)), base + 10) << "a fold's sheen";
        EXPECT_LT(brightness(image.pixel(20 + fw * i + fw - 1, 60)), base - 20) << "a fold's shaded right edge";
    }
    EXPECT_EQ(image.pixel(19, 60), kSurround.rgba());
    EXPECT_EQ(image.pixel(320, 60), kSurround.rgba());
}

// The folds ripple with the sway (neighbours moving apart), yet nothing lands outside the
// rectangle, not even the last strip of a fold count that is not whole.
TEST(Velvet, StaysInsideItsRectangle)
{
    const QRectF rect(20, 20, 300, 100);
    for (double sway : {0.0, 4.0, -7.5}) {
        const QImage image = curtain(rect, 9.5, sway);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!rect.contains(QPointF(x + 0.5, y + 0.5)))
                    ASSERT_EQ(image.pixel(x, y), kSurround.rgba()) << x << "," << y << " sway " << sway;
                else
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
    }
    EXPECT_NE(curtain(rect, 9.5, 4), curtain(rect, 9.5, 0));
    // The half fold at the right edge is shaded as the first half of a whole one.
    const QImage half = curtain(rect, 9.5, 0);
    const double fw = 300 / 9.5;
    EXPECT_NEAR(brightness(half.pixel(int(20 + 9 * fw) + 2, 60)), brightness(half.pixel(int(20 + 8 * fw) + 2, 60)), 8);
    EXPECT_NEAR(brightness(half.pixel(319, 60)), brightness(half.pixel(int(20 + 8.5 * fw), 60)), 8);
}

// A tall curtain is drawn as a band of rows copied down its inside: under a fractional zoom, a
// doubled view, an offset and a rounded outer clip it must give the bytes of the curtain drawn as
// it is, its partly covered top and bottom rows included.
TEST(Velvet, CopiedRowsGiveTheCurtainAsDrawn)
{
    struct Case {
        double scale;
        QPointF offset;
        QRectF rect;
        double folds;
        double sway;
        bool roundedClip;
    };
    const Case cases[] = {
        {1.0, {0, 0}, QRectF(-60, -60, 460, 300.4), 22, 2.7, false},
        {1.037, {-12.3, -7.7}, QRectF(10.25, 12.6, 300, 200.3), 9.5, -1.4, false},
        {2.0, {0.5, 0.25}, QRectF(20.3, 10.7, 140, 90.2), 7, 0, true},
        {1.5, {3.1, 0}, QRectF(30, 15.5, 100, 120), 3.3, 0, true},
        {1.3, {0.4, 0.6}, QRectF(40.37, 20.2, 120.61, 150.3), 5.5, 3, false},
        {0.5, {0, 0}, QRectF(61.3, 80.1, 250.9, 420.7), 9, -2, false},
    };
    for (const Case &c : cases) {
        const auto draw = [&] {
            QImage image(400, 260, QImage::Format_ARGB32_Premultiplied);
            image.fill(kSurround);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            Canvas canvas(painter);
            canvas.translate(c.offset.x(), c.offset.y());
            canvas.scale(c.scale, c.scale);
            if (c.roundedClip) {
                QPainterPath window;
                window.addRoundedRect(c.rect.adjusted(4, 3, -6, -2), 8, 8);
                canvas.clip(window);
            }
            _velvet(canvas, c.rect, rgb(0x3A2456), c.folds, c.sway);
            return image;
        };
        const auto [literal, banded] = zq::testing::literalAndKept(draw);
        EXPECT_EQ(literal, banded) << "scale " << c.scale << " folds " << c.folds;
    }
}

// A curtain reaching past what the painter can reach (a window's clip, the picture's own edge),
// too small to be copied: its strips stop at the reachable rows and give the bytes of the
// curtain drawn in full.
TEST(Velvet, StripsStopWhereThePainterCannotReach)
{
    struct Case {
        double scale;
        QPointF offset;
        QRectF rect;
        QRectF clip; // the painter's units; empty: the picture's edge alone
    };
    const Case cases[] = {
        {1.0, {0, 0}, QRectF(20, -200, 120, 700), QRectF(0, 30.5, 400, 90)},
        {1.037, {-2.3, 1.7}, QRectF(30.4, -50.2, 90.3, 400), QRectF()},
        {2.0, {0.5, 0.25}, QRectF(10.3, 20.7, 60.2, 300), QRectF(0, 40.3, 200, 33.1)},
    };
    for (const Case &c : cases) {
        const auto draw = [&] {
            QImage image(400, 260, QImage::Format_ARGB32_Premultiplied);
            image.fill(kSurround);
            QPainter painter(&image);
            Canvas canvas(painter);
            canvas.translate(c.offset.x(), c.offset.y());
            canvas.scale(c.scale, c.scale);
            if (!c.clip.isEmpty())
                canvas.clip(c.clip);
            _velvet(canvas, c.rect, rgb(0x8E2A4A), 4.5, 2.5);
            return image;
        };
        const auto [literal, kept] = zq::testing::literalAndKept(draw);
        EXPECT_NE(literal, curtain(QRectF(), 1, 0)) << "scale " << c.scale;
        EXPECT_EQ(literal, kept) << "scale " << c.scale;
    }
}
