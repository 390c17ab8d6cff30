#include "zq_scenes/cinema_d/laid_glow.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/geometry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace zq;

namespace {

// Dark on the left, near white on the right and clear at the bottom: the sum's rounding, its stop at
// white and its alpha all show.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height() * 3 / 4), QColor(0x2E, 0x25, 0x52));
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height() * 3 / 4), QColor(0xF0, 0xE8, 0xD8));
    return image;
}

struct Glow {
    QColor colour;
    double x, y, r;
};

struct Case {
    const char *what;
    double scale;
    QPointF shift;
    double opacity;
    QRect clip; // device pixels; empty: none
    QList<Glow> glows;
    double turn = 0; // degrees
};

// The same glows through kit::glow one by one, or laid as one group.
QImage draw(const Case &c, bool laid)
{
    QImage image = backdrop(QSize(400, 300));
    QPainter painter(&image);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.translate(c.shift);
    painter.scale(c.scale, c.scale);
    painter.rotate(c.turn);
    painter.setOpacity(c.opacity);
    Canvas canvas(painter);
    if (laid) {
        LaidGlows glows(canvas);
        for (const Glow &g : c.glows)
            glows.add(g.colour, g.x, g.y, g.r);
    } else {
        for (const Glow &g : c.glows)
            kit::glow(canvas, g.colour, g.x, g.y, g.r);
    }
    return image;
}

const QList<Case> &cases()
{
    static const QList<Case> all = {
        {"bulbs on whole and half pixels", 1, {}, 1, {},
         {{rgb(0xFFD98A, 0.6), 60, 60, 18}, {rgb(0xF28AA8, 0.21), 140.5, 70.5, 18}, {rgb(0x8AD8C8, 0.5), 230.25, 90.75, 20}}},
        {"zooming stage, overlapping, past white", 2.003, {3.4, -7.6}, 1, {},
         {{rgb(0xFFF4E0, 1), 100, 60, 16}, {rgb(0xFFF4E0, 1), 108, 64, 16}, {rgb(0xC0A8F0, 0.35), 40, 40, 12}}},
        {"cut by the picture's edges", 1.5, {}, 1, {},
         {{rgb(0xFFD98A, 0.8), -10, 30, 18}, {rgb(0xF28AA8, 0.8), 262, 195, 18}, {rgb(0x8AD8C8, 0.8), 130, -8, 18}}},
        {"a clip and an opacity", 1, {20, 10}, 0.5, QRect(50, 40, 150, 120),
         {{rgb(0xFFD98A, 0.9), 100, 80, 30}, {rgb(0xC0A8F0, 0.4), 250, 80, 30}}},
        {"too small and too large for the group, left to the kit", 1, {}, 1, {},
         {{rgb(0xFFD98A, 0.7), 50, 50, 4}, {rgb(0xF28AA8, 0.5), 200, 150, 170}}},
        {"turned: the kit draws them all", 1, {200, 0}, 1, {}, {{rgb(0xFFD98A, 0.7), 100, 100, 20}}, 30},
    };
    return all;
}

} // namespace

// The largest difference of a channel between two pictures of one size.
int largestStep(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((p[x] >> shift) & 0xFF) - int((q[x] >> shift) & 0xFF)));
    }
    return most;
}

// Laid as a group, the glows are the pixels the kit adds to within a level (its picture is made at
// each strength, ours scaled to it), and as close to the literal light.
TEST(LaidGlows, AddTheKitsPictureOfEachGlow)
{
    for (const Case &c : cases()) {
        SceneSprites::clear();
        const QImage kit = draw(c, false);
        const QImage laid = draw(c, true);
        EXPECT_LE(largestStep(laid, kit), 1) << c.what;
        EXPECT_NE(laid, backdrop(laid.size())) << c.what;
        const auto [literal, kept] = zq::testing::literalAndKept([&] { return draw(c, true); });
        const zq::testing::Closeness closeness = zq::testing::closeness(literal, kept);
        EXPECT_TRUE(closeness.close()) << c.what << ": " << closeness.text().toStdString();
    }
}

// A glow laid on a picture of pixel ratio 2 lands where the kit's does.
TEST(LaidGlows, FollowThePicturesPixelRatio)
{
    const auto draw = [](bool laid) {
        QImage image = backdrop(QSize(400, 300));
        image.setDevicePixelRatio(2);
        QPainter painter(&image);
        painter.translate(13.25, 7.5);
        Canvas canvas(painter);
        if (laid)
            LaidGlows(canvas).add(rgb(0xFFD98A, 0.6), 60.3, 40.7, 18);
        else
            kit::glow(canvas, rgb(0xFFD98A, 0.6), 60.3, 40.7, 18);
        return image;
    };
    SceneSprites::clear();
    EXPECT_LE(largestStep(draw(true), draw(false)), 1);
}
