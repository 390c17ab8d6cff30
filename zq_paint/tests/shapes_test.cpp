#include "zq_paint/shapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

TEST(Shapes, Stars)
{
    const QPainterPath star = starPath(0, 0, 10);
    ASSERT_EQ(star.elementCount(), 11); // ten vertices and the closing line
    EXPECT_NEAR(star.elementAt(0).x, 0, 1e-9);
    EXPECT_NEAR(star.elementAt(0).y, -10, 1e-9);
    EXPECT_NEAR(std::hypot(star.elementAt(1).x, star.elementAt(1).y), 4.5, 1e-9);
    EXPECT_GT(star.elementAt(1).x, 0); // clockwise on screen
    const QPainterPath twinkle = starPath(0, 0, 10, 4, 0.22);
    EXPECT_EQ(twinkle.elementCount(), 9);
    EXPECT_NEAR(std::hypot(twinkle.elementAt(1).x, twinkle.elementAt(1).y), 2.2, 1e-9);
    EXPECT_EQ(starPath(0, 0, 10, 0).elementCount(), 5); // fewer than two points make two
}

TEST(Shapes, HeartOfTheDesignBox)
{
    // Centred on (x, y): the tip 16 units below, the notch 15 above, about 41 wide.
    const QRectF heart = heartPath(100, 100, 40).boundingRect();
    EXPECT_NEAR(heart.bottom(), 116, 1e-6);
    EXPECT_NEAR(heart.top(), 100 - 19.3, 0.1);
    EXPECT_NEAR(heart.width(), 41, 0.6);
    // The design box itself: tip at (20, 36), notch at (20, 5); half the size, half of each.
    const QPainterPath box = heartPath(20, 20, 40);
    EXPECT_EQ(QPointF(box.elementAt(0)), QPointF(20, 36));
    EXPECT_EQ(QPointF(box.elementAt(3)), QPointF(20, 5));
    const QPainterPath half = heartPath(10, 10, 20);
    EXPECT_EQ(QPointF(half.elementAt(0)), QPointF(10, 18));
    EXPECT_EQ(box.fillRule(), Qt::WindingFill);
}

TEST(Shapes, OvalsAndRoundedRectangles)
{
    EXPECT_EQ(oval(10, 20, 30, 40).boundingRect(), QRectF(10, 20, 30, 40));
    const QPainterPath card = rounded(0, 0, 100, 50, 10);
    EXPECT_EQ(card.boundingRect(), QRectF(0, 0, 100, 50));
    EXPECT_FALSE(card.contains(QPointF(1, 1))); // the corner is cut
    EXPECT_TRUE(card.contains(QPointF(50, 1)));
}
