#include "zq_scenes/cinema_c/velvet.h"

#include "zq_paint/colour.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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
