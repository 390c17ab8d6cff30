#include "zq_scenes/kit/scene_figures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zq;

TEST(SceneFigures, StarAndHeart)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        const SceneFigures figures(p);
        figures.heart(QColor(200, 0, 0), 0, 0, 40);
        figures.star(QColor(0, 200, 0), 70, 70, 20);
    }
    EXPECT_GT(qRed(image.pixel(20, 32)), 150); // just above the tip at (20, 36)
    EXPECT_EQ(image.pixel(20, 38), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 3), qRgb(0, 0, 0)); // above the notch at (20, 5)
    EXPECT_GT(qGreen(image.pixel(12, 6)), qGreen(image.pixel(12, 20))); // the light top
    EXPECT_GT(qGreen(image.pixel(70, 53)), 150); // the first point, straight above
    EXPECT_EQ(image.pixel(70, 48), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(62, 60), qRgb(0, 0, 0)); // between the points
}
