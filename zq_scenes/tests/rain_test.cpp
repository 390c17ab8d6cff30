#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The sky clears from 4.4 s: the top of the window turns from rain grey-blue to light blue.
TEST(Rain, TheSkyClearsTowardsTheEnd)
{
    const QRgb wet = renderScene("rain", QSize(1440, 900), 1.0).pixel(200, 2);
    const QRgb clear = renderScene("rain", QSize(1440, 900), 6.4).pixel(200, 2);
    EXPECT_GT(qBlue(clear), qBlue(wet) + 20);
    EXPECT_GT(qRed(clear), qRed(wet) + 20);
}

// The lamp's faint cone of light, filled in bands of device rows, is the cone filled in one go
// without anti-aliasing but for a few pixels on its sides: at the stage's scales, on a doubled
// picture and off the whole pixels.
TEST(Rain, TheLampsConeInBandsIsTheConeFilledWhole)
{
    const QPolygonF cone({{1216, 214}, {1256, 214}, {1420, 700}, {1050, 700}});
    const QColor light = rgb(0xFFDFA0, 0.1);
    for (const QTransform &t : {QTransform(), QTransform(2.04, 0, 0, 2.04, -1500.25, -300.5), QTransform(0.51, 0, 0, 0.51, 3.3, 1.7)}) {
        const auto draw = [&](bool banded) {
            QImage image = zq::testing::gradedBackdrop(QSize(1500, 1000));
            QPainter painter(&image);
            painter.setTransform(t);
            Canvas canvas(painter);
            if (banded) {
                kit::faintPolygon(canvas, cone, light);
            } else {
                QPainterPath path;
                path.addPolygon(cone);
                path.closeSubpath();
                kit::faintFill(canvas, path, light);
            }
            return image;
        };
        const QImage banded = draw(true);
        EXPECT_NE(banded, zq::testing::gradedBackdrop(QSize(1500, 1000))) << t.m11();
        const QImage whole = draw(false);
        const int differing = zq::testing::differingPixels(banded, whole);
        // Where a band's cut meets a slanted side a pixel may take the light or not: a few pixels
        // along the sides, never a row or a band.
        EXPECT_LE(differing, 16) << t.m11();
        EXPECT_LE(zq::testing::largestDifference(banded, whole), 26) << t.m11();
    }
}

// Below the street's edge the backdrop is not filled, and above it the house fronts are laid with
// the backdrop's rows: drawn onto a clear picture, every pixel of the shot must still come out
// opaque, and the frame as the literal one, at the window's sizes, at scales the fronts' edges
// fall between pixels, a wide shot, a doubled picture and a shot placed between pixels, as the
// zoom grows.
TEST(Rain, NothingUnderTheStreetShowsThrough)
{
    const zq::testing::Placement cases[] = {
        {QSize(1440, 900), 1, {}},
        {QSize(2880, 1800), 1, {}},
        {QSize(1440, 450), 1, {}},
        {QSize(1366, 768), 1, {}},
        {QSize(1000, 700), 1, {}},
        {QSize(1000, 400), 1, QPointF(3.5, 0.25)},
        {QSize(720, 450), 2, QPointF(0.37, 0.61)},
    };
    for (const zq::testing::Placement &c : cases)
        for (double t : {0.5, 3.3, 6.0}) {
            SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << t);
            const auto [literal, kept] = zq::testing::placedLiteralAndKept("rain", c, t);
            EXPECT_EQ(zq::testing::clearPixelsInShot(kept, c), 0);
            const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(near.close()) << near.text().toStdString();
        }
}
