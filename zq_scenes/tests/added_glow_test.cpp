#include "zq_raster/raster.h"
#include "zq_scenes/kit/cinema_kit.h"

#include "zq_scenes/tests/literal_drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace zq;

namespace {

// A backdrop with light, dark and clear parts, so that the sum's rounding and its stop at white
// both show.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(0x20, 0x18, 0x40));
    p.fillRect(QRect(size.width() / 2, 0, size.width() / 4, size.height() / 2), QColor(0xF0, 0xE0, 0xD0));
    return image;
}

struct View {
    double scale = 1;
    double turn = 0; // radians
    QPointF shift{};
    double opacity = 1;
    QRectF clip{}; // none when empty
};

void setUp(QPainter &p, const View &view)
{
    p.translate(view.shift);
    p.scale(view.scale, view.scale);
    p.rotate(view.turn * 180 / M_PI);
    p.setOpacity(view.opacity);
    if (!view.clip.isEmpty()) {
        // Set in device pixels, as a scene's player sets the window's rectangle.
        p.save();
        p.resetTransform();
        p.setClipRect(view.clip);
        p.restore();
    }
}

} // namespace

// The added light is the kit's literal glow (a radial gradient added with Plus) within a level or
// two, wherever it lies: centred, cut by the picture's edges or a clip, turned, zoomed, faded.
TEST(AddedGlow, AddsTheLiteralGlow)
{
    struct Case {
        const char *name;
        QSize size;
        View view;
        QColor colour;
        QPointF centre;
        double r;
    };
    const Case cases[] = {
        {"whole window", {480, 300}, {}, QColor(0xFF, 0xAA, 0x54, 76), {240, 150}, 180},
        {"cut by the edges", {480, 300}, {}, QColor(0xFF, 0xE9, 0xC4, 60), {40, 280}, 250},
        {"faint and wide", {480, 300}, {}, QColor(0xD6, 0xEC, 0x96, 20), {300, 120}, 260},
        {"zoomed and turned", {480, 300}, {.scale = 2.07, .turn = 0.09, .shift = {13.3, -7.6}}, QColor(0xFF, 0xBE, 0x6E, 60), {110, 80}, 80},
        {"at an opacity", {480, 300}, {.opacity = 0.5}, QColor(0xFF, 0xAA, 0x54, 255), {200, 160}, 250},
        {"clipped", {480, 300}, {.clip = QRectF(30, 20, 400, 250)}, QColor(0xFF, 0xAA, 0x54, 90), {240, 150}, 170},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage literal = backdrop(c.size), added = backdrop(c.size);
        {
            QPainter p(&literal);
            setUp(p, c.view);
            setLiteralDrawing(true);
            Canvas canvas(p);
            kit::glow(canvas, c.colour, c.centre.x(), c.centre.y(), c.r);
            setLiteralDrawing(false);
        }
        {
            QPainter p(&added);
            setUp(p, c.view);
            ASSERT_TRUE(addGlow(p, c.colour, c.centre.x(), c.centre.y(), c.r));
        }
        const zq::testing::Closeness close = zq::testing::closeness(added, literal);
        EXPECT_LE(close.mean, 0.25) << close.text().toStdString();
        EXPECT_LE(zq::testing::largestDifference(added, literal), 3);
    }
}

// What the caller covers right after is left as it was.
TEST(AddedGlow, LeavesTheCoveredPixelsAlone)
{
    const QImage before = backdrop({320, 200});
    QImage image = before;
    const QRect covered(100, 60, 90, 70);
    QPainter p(&image);
    ASSERT_TRUE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 60), 160, 100, 170, covered));
    p.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (covered.contains(x, y)) {
                ASSERT_EQ(image.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_NE(image.pixel(covered.left() - 1, covered.top()), before.pixel(covered.left() - 1, covered.top()));
    EXPECT_NE(image.pixel(covered.right() + 1, covered.bottom()), before.pixel(covered.right() + 1, covered.bottom()));
}

// Where the sum cannot be written straight into the picture, nothing is drawn and the caller
// draws the kit's glow.
TEST(AddedGlow, LeavesToTheKitWhatItCannotAdd)
{
    const QImage before = backdrop({200, 120});
    struct Case {
        const char *name;
        std::function<void(QPainter &)> set;
        double r;
    };
    const Case cases[] = {
        {"a small glow", [](QPainter &) {}, 4},
        {"a bright narrow one, whose middle would show the grid", [](QPainter &) {}, 30},
        {"sheared", [](QPainter &p) { p.setTransform(QTransform(1, 0.3, 0, 1, 0, 0)); }, 60},
        {"a round clip", [](QPainter &p) {
             QPainterPath round;
             round.addEllipse(QPointF(100, 60), 50, 50);
             p.setClipPath(round);
         }, 60},
        {"a clip between pixels", [](QPainter &p) { p.setClipRect(QRectF(10.5, 10, 100, 80)); }, 60},
        {"literal drawing", [](QPainter &) { setLiteralDrawing(true); }, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = before;
        QPainter p(&image);
        c.set(p);
        EXPECT_FALSE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 120), 100, 60, c.r));
        setLiteralDrawing(false);
        p.end();
        EXPECT_EQ(image, before);
    }
    // Not a picture in memory: a picture of recorded drawing.
    QPicture recording;
    QPainter p(&recording);
    EXPECT_FALSE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 120), 100, 60, 60));
}

// A wide glow is worked out on a coarse grid away from its middle: wherever it lies and however
// faint, it stays within a level of the light worked out at every pixel, with the sum's rounding
// as the only difference on average.
TEST(AddedGlow, AWideGlowKeepsToTheLightAtEveryPixel)
{
    struct Case {
        const char *name;
        QSize size;
        double scale;
        QColor colour;
        QPointF centre;
        double r;
    };
    const Case cases[] = {
        {"the window's width", {1440, 900}, 1, QColor(0xFF, 0xAA, 0x54, 69), {720, 420}, 480},
        {"twice the pixels", {1400, 1000}, 2, QColor(0xFF, 0xAA, 0x54, 69), {350, 250}, 480},
        {"faint, cut by the edge", {1200, 900}, 1, QColor(0xFF, 0xAA, 0x54, 38), {60, 700}, 520},
        {"bright and middling", {1000, 800}, 1, QColor(0xFF, 0xD6, 0x8C, 100), {500, 400}, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage grid = backdrop(c.size), exact = grid;
        for (QImage *image : {&grid, &exact}) {
            QPainter p(image);
            p.scale(c.scale, c.scale);
            if (image == &grid) {
                ASSERT_TRUE(addGlow(p, c.colour, c.centre.x(), c.centre.y(), c.r));
            } else {
                ASSERT_TRUE(addGlowExactly(p, c.colour, c.centre.x(), c.centre.y(), c.r));
            }
        }
        EXPECT_LE(zq::testing::largestDifference(grid, exact), 1);
        EXPECT_LE(zq::testing::closeness(grid, exact).mean, 0.25);
    }
}

// Laid band by band, in bands of any height and in any order, a glow adds what addGlow adds at
// once; a glow that adds nothing is ready and adds nothing, one addGlow refuses is refused.
TEST(AddedGlow, InRowsAddsWhatItAddsAtOnce)
{
    const QSize size(640, 400);
    QImage whole = backdrop(size);
    {
        QPainter p(&whole);
        p.translate(11.25, -3.5);
        p.rotate(4);
        ASSERT_TRUE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 60), 300, 180, 150));
    }
    for (const int band : {1, 7, 32, 1000}) {
        SCOPED_TRACE(band);
        QImage banded = backdrop(size);
        QPainter p(&banded);
        p.translate(11.25, -3.5);
        p.rotate(4);
        GlowInRows glow;
        ASSERT_TRUE(glow.prepare(p, QColor(0xFF, 0xAA, 0x54, 60), 300, 180, 150));
        EXPECT_EQ(banded, backdrop(size)) << "nothing is drawn before the rows are asked for";
        // From the bottom up, and beyond the picture at both ends.
        for (int top = (size.height() / band + 1) * band; top >= -band; top -= band)
            glow.add(top, top + band);
        p.end();
        EXPECT_EQ(banded, whole);
    }
    QImage image = backdrop(size);
    QPainter p(&image);
    GlowInRows clear, bright;
    EXPECT_TRUE(clear.prepare(p, QColor(0xFF, 0xAA, 0x54, 0), 300, 180, 150));
    clear.add(0, size.height());
    EXPECT_FALSE(bright.prepare(p, QColor(0xFF, 0xAA, 0x54, 250), 300, 180, 30));
    bright.add(0, size.height());
    p.end();
    EXPECT_EQ(image, backdrop(size));
}

// A small glow, the size the kit keeps as a picture of its exact place and strength, is added as
// the kit adds it and as the literal glow looks, wherever it lies between pixels; light narrower
// than a quarter of a pixel adds nothing, and a picture it cannot write is left to the kit.
TEST(AddedGlow, ASmallGlowIsTheKitsGlow)
{
    struct Case {
        const char *name;
        double scale;
        QColor colour;
        QPointF centre;
        double r;
    };
    const Case cases[] = {
        {"a firefly", 2, QColor(0xD6, 0xEC, 0x96, 140), {60.3, 40.7}, 3.2},
        {"an ember, between pixels", 2.07, QColor(0xFF, 0xBE, 0x6E, 190), {91.37, 22.81}, 2.6},
        {"faint, on a plain picture", 1, QColor(0xFF, 0xBE, 0x6E, 9), {120.5, 61.25}, 4.4},
        {"cut by the edge", 2, QColor(0xFF, 0xBE, 0x6E, 255), {1.2, 74.6}, 3.6},
        {"just under the kit's wide glows", 1, QColor(0xD6, 0xEC, 0x96, 200), {160.6, 70.1}, 7.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage literal = backdrop({320, 150}), kept = literal, added = literal;
        for (QImage *image : {&literal, &kept, &added}) {
            QPainter p(image);
            p.scale(c.scale, c.scale);
            setLiteralDrawing(image == &literal);
            Canvas canvas(p);
            if (image == &added)
                ASSERT_TRUE(addSmallGlow(p, c.colour, c.centre.x(), c.centre.y(), c.r));
            else
                kit::glow(canvas, c.colour, c.centre.x(), c.centre.y(), c.r);
            setLiteralDrawing(false);
        }
        // The kit's picture places the middle to an eighth of a pixel: at full strength a step of
        // it is worth two levels by the middle.
        EXPECT_LE(zq::testing::largestDifference(added, kept), 2);
        EXPECT_LE(zq::testing::largestDifference(added, literal), 3);
        EXPECT_LE(zq::testing::closeness(added, literal).mean, 0.25);
    }

    QImage image = backdrop({320, 150});
    const QImage before = image;
    {
        QPainter p(&image);
        EXPECT_TRUE(addSmallGlow(p, QColor(255, 255, 255, 255), 50.5, 50.5, 0.1));
    }
    EXPECT_EQ(image, before);
    QPicture picture;
    QPainter onPicture(&picture);
    EXPECT_FALSE(addSmallGlow(onPicture, QColor(255, 255, 255, 255), 50, 50, 3));
}
