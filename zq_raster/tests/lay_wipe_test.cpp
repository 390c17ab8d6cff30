// The text's wipe laid row by row lands where Qt's DestinationOut gradient fill lands, under an
// upright, a zoomed and a turned card, and leaves what lies before the wipe and outside the clip alone.

#include "zq_raster/raster.h"
#include "zq_testing/picture_difference.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zq;

TEST(LayWipe, LooksAsQtFillsTheGradient)
{
    const struct {
        const char *name;
        double turn; // degrees
        double scale;
        QPoint shift;
        double fade;
        QRect clip; // device pixels; empty: none
    } cases[] = {
        {"upright", 0, 1, {}, 60, {}},
        {"twice the pixels, shifted", 0, 2, {-150, -110}, 60, {}},
        {"a card turned a little", 0.7, 1, {}, 60, {}},
        {"turned far and zoomed", 35, 1.4, {40, -60}, 60, {}},
        {"the shortest fade it lays", 3, 1, {}, 32, {}},
        {"clipped", 3, 1, {}, 60, QRect(40, 50, 150, 90)},
    };
    for (const auto &c : cases) {
        // What the text's layer holds: the text inside its box, nothing about its sides.
        const QRectF area(90, 40, 200, 120);
        QImage layer(320, 200, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        auto set = [&](QPainter &p) {
            p.translate(c.shift);
            p.translate(160, 100);
            p.rotate(c.turn);
            p.scale(c.scale, c.scale);
            p.translate(-160, -100);
        };
        {
            QPainter p(&layer);
            set(p);
            p.setOpacity(0.85);
            p.drawImage(QRectF(20, 48, 262, 104), zq::testing::gradedBackdrop(QSize(262, 104)));
        }
        QImage qt = layer, ours = layer;
        auto clipped = [&](QPainter &p) {
            if (!c.clip.isEmpty())
                p.setClipRect(c.clip);
            set(p);
        };
        {
            QPainter p(&qt);
            clipped(p);
            QLinearGradient g(area.left(), 0, area.left() + c.fade, 0);
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(1, QColor(0, 0, 0, 255));
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.fillRect(area, g);
        }
        {
            QPainter p(&ours);
            clipped(p);
            ASSERT_TRUE(layWipe(p, area, c.fade)) << c.name;
        }
        EXPECT_LE(zq::testing::largestDifference(qt, ours), 2) << c.name;
        const zq::testing::Closeness close = zq::testing::closeness(qt, ours);
        EXPECT_LE(close.mean, 0.1) << c.name << ": " << close.text().toStdString();
        EXPECT_NE(ours, layer) << c.name; // something was wiped
    }
}

TEST(LayWipe, LeavesToQtWhatItCannotLay)
{
    QImage rgb(40, 40, QImage::Format_RGB32);
    QPainter onRgb(&rgb);
    EXPECT_FALSE(layWipe(onRgb, QRectF(5, 5, 20, 20), 10));
    QImage layer(40, 40, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::white);
    QPainter p(&layer);
    p.setOpacity(0.5);
    EXPECT_FALSE(layWipe(p, QRectF(5, 5, 20, 20), 10));
    p.setOpacity(1);
    EXPECT_FALSE(layWipe(p, QRectF(5, 5, 20, 20), 31)); // its smoothed left edge could show
    p.setTransform(QTransform(1, 0, 0.001, 0, 1, 0.001, 0, 0, 1)); // a perspective
    EXPECT_FALSE(layWipe(p, QRectF(5, 5, 20, 20), 10));
    p.end();
    EXPECT_EQ(layer.pixel(20, 20), qRgb(255, 255, 255));
}
