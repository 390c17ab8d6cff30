#include "zq_scenes/cinema.h"
#include "zq_scenes/scenes/hearts.h"
#include "zq_scenes/cinema_a/sparse_blur.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/sheet.h"

#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"
#include "zq_paint/shapes.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"
#include "zq_raster/raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Hearts, BothSparklesSitOnTheTipAtTheStart)
{
    const QRgb tip = renderScene("hearts", QSize(1440, 900), 0).pixel(760, 670);
    EXPECT_GE(qRed(tip), 235);
    EXPECT_GE(qGreen(tip), 235);
    EXPECT_GE(qBlue(tip), 235);
}

// The outline's haze laid stretch by stretch is the haze laid whole, to the pixel: zoomed, off the
// whole pixels, cut by the window's edge and by a clip.
TEST(Hearts, SparseSoftStrokeLaysTheSamePixelsAsSoftStroke)
{
    QPainterPath side;
    side.moveTo(0, 300);
    side.cubicTo(-520, 20, -330, -330, 0, -150);
    const QPen pen(QColor(224, 113, 143, 89), 30, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const double zoom : {1.0, 2.07}) {
        for (const QPointF at : {QPointF(400.3, 380.6), QPointF(90.5, 700.25), QPointF(640.5, 420.5)}) {
            const auto draw = [&](bool sparse) {
                QImage image(900, 800, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0xFD, 0xED, 0xEE));
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                if (at.x() > 600)
                    p.setClipRect(QRect(37, 101, 611, 450));
                p.translate(at);
                p.scale(zoom, zoom);
                if (!sparse || !kit::sparseSoftStroke(p, side, pen, 18))
                    softStroke(p, side, pen, 18);
                return image;
            };
            EXPECT_EQ(draw(true), draw(false)) << "zoom " << zoom << " at " << at.x() << ", " << at.y();
        }
    }
}

// The picture a rising blurred heart is kept in holds every pixel the literal blur colours: no
// edge where the picture ends. Smallest and largest hearts, at the stage's scale and doubled.
TEST(Hearts, HazeHeartBoundsHoldTheWholeBlur)
{
    setLiteralDrawing(true);
    for (const double size : {77.0, 165.0}) {
        for (const double scale : {1.0, 2.09}) {
            QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            const QPointF centre(500.3, 480.6);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(centre);
                p.scale(scale, scale);
                Canvas canvas(p);
                kit::soft(canvas, heartPath(0, 0, size), rgb(0xD1364B, 0.5), 16);
            }
            const QRectF bounds = heartHazeBounds(size, 16);
            const QRectF held(centre + scale * bounds.topLeft(), centre + scale * bounds.bottomRight());
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0 && !held.contains(QRectF(x, y, 1, 1)))
                        ++outside;
            EXPECT_EQ(outside, 0) << "size " << size << " scale " << scale;
        }
    }
    setLiteralDrawing(false);
}

// The lit haze, the kept haze hearts and the outline's haze look as the literal drawing has them on
// the window's sizes, a doubled picture and a shot placed between pixels.
TEST(Hearts, LooksAsTheLiteralDrawingWhereverItIsPlaced)
{
    for (const zq::testing::Placement &c : zq::testing::usualPlacements())
        for (double t : {1.1, 2.6, 4.7}) {
            SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << t);
            const auto [literal, kept] = zq::testing::placedLiteralAndKept("hearts", c, t);
            const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(near.close()) << near.text().toStdString();
        }
}
