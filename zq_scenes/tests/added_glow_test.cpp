#include "zq_scenes/cinema_c/added_glow.h"
#include "zq_scenes/cinema_kit.h"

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
            SceneSprites::setLiteral(true);
            Canvas canvas(p);
            kit::glow(canvas, c.colour, c.centre.x(), c.centre.y(), c.r);
            SceneSprites::setLiteral(false);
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
        {"literal drawing", [](QPainter &) { SceneSprites::setLiteral(true); }, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = before;
        QPainter p(&image);
        c.set(p);
        EXPECT_FALSE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 120), 100, 60, c.r));
        SceneSprites::setLiteral(false);
        p.end();
        EXPECT_EQ(image, before);
    }
    // Not a picture in memory: a picture of recorded drawing.
    QPicture recording;
    QPainter p(&recording);
    EXPECT_FALSE(addGlow(p, QColor(0xFF, 0xAA, 0x54, 120), 100, 60, 60));
}
