#include "zq_scenes/cinema_a/lit_backdrop.h"

#include "zq_paint/lanes.h"
#include "zq_scenes/kit/cinema_kit.h"

#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"
#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace zq;

namespace {

const QList<QColor> kSky{rgb(0xFDEDEE), rgb(0xF7CBD6), rgb(0x5A2E3A)};
const QList<double> kStops{0, 0.3, 1};

// A glow in the painter's units, as a scene asks for it.
struct Glow {
    QPointF at;
    double r = 0;
    double alpha = 0;
};

struct Case {
    const char *name;
    QSize size;
    double scale = 1;      // the stage's scale on top of the shot
    QPointF offset{};      // where the shot lies on its picture (whole pixels)
    QRect clip{};          // device pixels; none when empty
    std::vector<Glow> glows;
};

QImage blank(const Case &c)
{
    QImage image(c.size + QSize(2 * int(c.offset.x()), 2 * int(c.offset.y())), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x10, 0x20, 0x30));
    return image;
}

// The shot on its picture, clipped to itself as the player clips it, and to the case's clip.
void place(QPainter &p, const Case &c)
{
    const QRect shot(c.offset.toPoint(), c.size);
    p.setClipRect(c.clip.isEmpty() ? shot : shot & c.clip);
    p.translate(c.offset);
}

// The kit's backdrop and glows, literal or with its kept pictures.
QImage byTheKit(const Case &c, bool literal)
{
    setLiteralDrawing(literal);
    SceneSprites::clear();
    QImage image = blank(c);
    {
        QPainter p(&image);
        place(p, c);
        Canvas canvas(p);
        const Shot shot{.canvas = canvas, .size = QSizeF(c.size)};
        kit::backdrop(shot, kSky, kStops);
        p.scale(c.scale, c.scale);
        for (const Glow &g : c.glows)
            kit::glow(canvas, rgb(0xFFFFFF, g.alpha), g.at.x(), g.at.y(), g.r);
    }
    setLiteralDrawing(false);
    return image;
}

QImage lit(const Case &c)
{
    QImage image = blank(c);
    QPainter p(&image);
    place(p, c);
    const std::optional<kit::LitBackdrop> backdrop = kit::LitBackdrop::on(p, QSizeF(c.size));
    EXPECT_TRUE(backdrop.has_value()) << c.name;
    if (!backdrop)
        return image;
    p.scale(c.scale, c.scale);
    const QTransform toDevice = p.deviceTransform();
    std::vector<kit::WhiteLight> lights;
    for (const Glow &g : c.glows)
        lights.push_back({toDevice.map(g.at), 1.6 * g.r * c.scale, g.alpha});
    backdrop->paint(kSky, kStops, lights);
    return image;
}

const std::vector<Glow> kHaze{{{200, 150}, 60, 0.15}, {{260, 170}, 110, 0.1},   {{-30, 300}, 90, 0.12},
                              {{700, 20}, 70, 0.15},  {{400, 420}, 100, 0.9},   {{420, 400}, 80, 0.8},
                              {{560, 250}, 40, 0.14}, {{330, 330}, 300, 0.05}};

// Gentle enough to be worked out for pairs of pixels.
const std::vector<Glow> kFaintHaze{{{200, 150}, 60, 0.15}, {{260, 170}, 110, 0.1}, {{-30, 300}, 90, 0.12}, {{700, 20}, 70, 0.15}};

// Faint enough for the coarsest grid, and small glows just gentle enough for pairs on a fine one.
const std::vector<Glow> kVeryFaintHaze{{{200, 150}, 100, 0.05}, {{520, 300}, 140, 0.04}, {{-20, 400}, 120, 0.05}};
const std::vector<Glow> kSmallFaintGlows{{{150, 120}, 46, 0.1}, {{170, 140}, 50, 0.08}, {{600, 380}, 47, 0.1}};

const Case kCases[] = {
    {"rows alone", QSize(720, 450), 1, {}, {}, {}},
    {"haze, stage scale", QSize(720, 450), 1, {}, {}, kHaze},
    {"haze, doubled and zoomed", QSize(1440, 900), 2.09, {}, {}, kHaze},
    {"faint haze, doubled", QSize(1440, 900), 2, {}, {}, kFaintHaze},
    {"haze, odd size on an offset", QSize(733, 411), 1.013, QPointF(17, 9), {}, kHaze},
    {"haze, clipped", QSize(720, 450), 1, QPointF(10, 10), QRect(100, 60, 333, 201), kHaze},
    {"very faint haze, odd size", QSize(1001, 603), 1, QPointF(3, 5), {}, kVeryFaintHaze},
    {"small faint glows, clipped", QSize(720, 450), 1, {}, QRect(37, 11, 611, 400), kSmallFaintGlows},
};

} // namespace

// The backdrop's rows are kit::backdrop's to the pixel; the light within a few levels of the
// literal glows where it is faint, stops at white where it passes it, and leaves everything the
// clip shuts out alone.
TEST(LitBackdrop, IsTheBackdropWithItsGlows)
{
    for (const Case &c : kCases) {
        const QImage literal = byTheKit(c, true), kept = byTheKit(c, false), ours = lit(c);
        const int most = zq::testing::largestDifference(literal, ours);
        if (c.glows.empty()) {
            EXPECT_EQ(kept, ours) << c.name;
        }
        EXPECT_LE(most, 3) << c.name;
        const zq::testing::Closeness near = zq::testing::closeness(literal, ours);
        EXPECT_LE(near.mean, 0.25) << c.name << ": " << near.text().toStdString();
        EXPECT_EQ(near.farShare, 0) << c.name;
    }
}

// Where the painter's picture cannot be written straight, or the shot does not lie on whole
// pixels, the scene draws the kit's way.
TEST(LitBackdrop, RefusesWhatItCannotWrite)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    const auto refused = [&](const std::function<void(QPainter &)> &setUp) {
        QPainter p(&image);
        setUp(p);
        return !kit::LitBackdrop::on(p, QSizeF(200, 100)).has_value();
    };
    EXPECT_FALSE(refused([](QPainter &) {}));
    EXPECT_TRUE(refused([](QPainter &p) { p.translate(0.5, 0); }));
    EXPECT_TRUE(refused([](QPainter &p) { p.scale(1, 1.5); }));
    EXPECT_TRUE(refused([](QPainter &p) { p.rotate(10); }));
    EXPECT_TRUE(refused([](QPainter &p) { p.setOpacity(0.5); }));
    EXPECT_TRUE(refused([](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }));
    EXPECT_TRUE(refused([](QPainter &) { setLiteralDrawing(true); }));
    setLiteralDrawing(false);
    QImage small(200, 100, QImage::Format_RGB16);
    QPainter p(&small);
    EXPECT_FALSE(kit::LitBackdrop::on(p, QSizeF(200, 100)).has_value());
}

// With AVX2 the backdrop is SSE2's to the bit: pixels one by one and in pairs, grids of every
// step, rows ending part way through a step.
TEST(LitBackdrop, WideIsNarrowToTheBit)
{
    if (!wideLanes())
        GTEST_SKIP() << "no AVX2 here";
    for (const Case &c : kCases) {
        const QImage wide = lit(c);
        const NarrowLanes narrowOnly;
        const QImage narrow = lit(c);
        EXPECT_EQ(wide, narrow) << c.name;
    }
}
