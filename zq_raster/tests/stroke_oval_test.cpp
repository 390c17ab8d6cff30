#include "zq_raster/raster.h"
#include "zq_raster/strokes/thin_oval_p.h"

#include "zq_raster/tests/literal_and_ours.h"
#include "zq_paint/lanes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

using namespace zq;

namespace {

struct Case {
    const char *name;
    double scale;
    QPointF shift;
    QRectF oval;
    double width;
    QColor colour;
};

QImage stroked(const Case &c, bool wide, bool *drawn = nullptr)
{
    QImage image = zq::testing::gradedBackdrop(QSize(640, 400));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.shift);
    p.scale(c.scale, c.scale);
    const bool ours = wide ? kit::thinOvalWide(p, c.oval, c.colour, c.width) : kit::thinOval(p, c.oval, c.colour, c.width);
    if (drawn)
        *drawn = ours;
    return image;
}

} // namespace

// Laid eight pixels at a time straight into the picture, an orbit is thinOval's: the same share
// of every pixel and the same blend, an orbit flat and round, thin and wider, off whole pixels,
// doubled, and running past the picture's edges on every side.
TEST(StrokeOval, EightAtATimeLaysThinOvalsPicture)
{
    if (!wideLanes())
        GTEST_SKIP() << "drawn only with AVX2";
    const QColor faint(255, 255, 255, 18), tinted(0xBF, 0xE3, 0xFF, 120);
    const Case cases[] = {
        {"flat", 1, {0, 0}, QRectF(40, 120, 560, 157), 2, faint},
        {"off whole pixels", 1.0371, {0.37, -3.2}, QRectF(30, 100, 540, 151), 1.5, tinted},
        {"doubled, past the edges", 2, {0, 0}, QRectF(-60, 20, 420, 160), 1.5, faint},
        {"round and wider", 1.25, {0.5, 0.25}, QRectF(120, 40, 260, 250), 3, tinted},
        {"past the top and bottom", 1, {0.25, 0.75}, QRectF(100, -80, 440, 560), 2, tinted},
    };
    for (const Case &c : cases) {
        bool drawnWide = false, drawnOne = false;
        const QImage one = stroked(c, false, &drawnOne), eight = stroked(c, true, &drawnWide);
        ASSERT_TRUE(drawnOne) << c.name << ": thinOval refused";
        ASSERT_TRUE(drawnWide) << c.name;
        EXPECT_LE(zq::testing::largestDifference(one, eight), 1) << c.name;
        EXPECT_LE(zq::testing::differingPixels(one, eight), 20) << c.name;
        EXPECT_NE(one, zq::testing::gradedBackdrop(one.size())) << c.name << ": nothing drawn";
    }
}

// What it cannot lay as the painter would it leaves, with nothing drawn: a painter at an opacity
// (thinOval's pictures would take it on), a turned one, an opaque colour.
TEST(StrokeOval, EightAtATimeLeavesWhatItCannotLay)
{
    struct Refusal {
        const char *name;
        double opacity, turn;
        QColor colour;
    };
    const Refusal refusals[] = {{"at an opacity", 0.5, 0, QColor(255, 255, 255, 18)},
                                {"turned", 1, 20, QColor(255, 255, 255, 18)},
                                {"opaque", 1, 0, QColor(255, 255, 255)}};
    for (const Refusal &r : refusals) {
        QImage image = zq::testing::gradedBackdrop(QSize(320, 200));
        QPainter p(&image);
        p.setOpacity(r.opacity);
        p.rotate(r.turn);
        EXPECT_FALSE(kit::thinOvalWide(p, QRectF(20, 40, 280, 90), r.colour, 1.5)) << r.name;
        p.end();
        EXPECT_EQ(image, zq::testing::gradedBackdrop(QSize(320, 200))) << r.name;
    }
}

namespace {

// A scene's orbits on its night sky, stroked by Qt or worked out by strokeOval.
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
            all = strokeOval(painter, oval, colour, 1.5) && all;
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
TEST(StrokeOval, MatchesQtsStrokeWithinAFewLevels)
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
