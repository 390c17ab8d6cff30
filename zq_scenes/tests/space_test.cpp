#include "zq_scenes/cinema_b/thin_oval.h"
#include "zq_scenes/tests/scene_contract.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

// The space scene's orbits on its night sky, stroked by Qt or worked out by thinOval.
QImage orbits(const QTransform &transform, bool ownPixels, bool *drawn = nullptr)
{
    QImage image(1500, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x16, 0x1A, 0x46));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    bool all = true;
    for (double radius : {330.0, 430.0, 540.0}) {
        const QRectF oval(760 - 1.5 * radius, 400 - 0.42 * radius, 3 * radius, 0.84 * radius);
        const QColor colour(255, 255, 255, 18);
        if (ownPixels) {
            all = kit::thinOval(painter, oval, colour, 1.5) && all;
            continue;
        }
        QPainterPath path;
        path.addEllipse(oval);
        painter.strokePath(path, QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    if (drawn)
        *drawn = all;
    return image;
}

} // namespace

// Worked out pixel by pixel, a thin oval is within a few levels of Qt's (a third of its strongest),
// at the scales and sub-pixel offsets of the zooming stage; where its transform turns, it is left
// to Qt.
TEST(ThinOval, MatchesQtsStrokeWithinAFewLevels)
{
    for (const QTransform &t : {QTransform(1.5, 0, 0, 1.5, -400.3, -100.7), QTransform(1.013, 0, 0, 1.013, -30.25, 22.5),
                                QTransform(2.05, 0, 0, 2.05, -900.4, -350.6)}) {
        bool drawn = false;
        const QImage own = orbits(t, true, &drawn);
        ASSERT_TRUE(drawn) << t.m11();
        const QImage qt = orbits(t, false);
        EXPECT_NE(own, orbits(QTransform(), false));
        EXPECT_LE(zq::testing::largestDifference(own, qt), 5) << t.m11();
    }
    bool drawn = true;
    orbits(QTransform().rotate(5).scale(2, 2), true, &drawn);
    EXPECT_FALSE(drawn);
}

// The astronaut's turned glass, filled unturned in device pixels in bands of rows, is the literal
// glass: on a doubled picture behind a shift.
TEST(Space, TheHelmetsGlassIsTheLiteralGlass)
{
    const auto [literal, kept] = zq::testing::literalAndKept([&] {
        return zq::testing::renderPlaced("space", QSize(720, 450), 3.0, {}, 2, QPointF(13.25, 7.5), QSize(1480, 920), Qt::black);
    });
    // The helmet, glass over the sky and the face, with the sky's own few levels of drift.
    const QRect helmet(225, 245, 190, 190);
    EXPECT_LE(zq::testing::largestDifference(literal.copy(helmet), kept.copy(helmet)), 6);
    EXPECT_TRUE(zq::testing::closeness(literal, kept).close()) << zq::testing::closeness(literal, kept).text().toStdString();
}
