// The butterflies scene: four butterflies carry the card in over a meadow and let go of it.
#include "zq_scenes/scenes/butterflies.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/plain_actor.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/blossom.h"
#include "zq_scenes/cinema_a/lit_backdrop.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <array>
#include <cmath>
#include <optional>

namespace zq {

double butterfliesWingAlpha(int i, double t)
{
    const double start = 0.3 + 0.1 * i;
    // From the eighth on the start lies at or past 1 s, where the common window closes: each of
    // those fades in over 0.3 s of its own instead.
    return i <= 6 ? span(t, start, 1) : span(t, start, start + 0.3);
}

namespace {

using namespace kit;

struct WingPair {
    int upper;
    int lower;
};
constexpr std::array<WingPair, 5> kWings{{
    {0xF2A0BC, 0xF7C8D6},
    {0xF2C46B, 0xFBE3A8},
    {0xA99ADB, 0xD3C8F0},
    {0x8ACBC0, 0xC3E6DE},
    {0xF59F7B, 0xFBD0BC},
}};

constexpr std::array<double, 5> kPetals{0, 1.257, 2 * 1.257, 3 * 1.257, 4 * 1.257};

const QPainterPath &flightPath()
{
    static const QPainterPath path = [] {
        QPainterPath p = newPath();
        p.moveTo(-380, 120);
        p.cubicTo(100, -40, 520, 560, 900, 520);
        p.cubicTo(1200, 490, 1220, 180, 960, 190);
        p.cubicTo(820, 196, 790, 300, 790, 340);
        return p;
    }();
    return path;
}

// Measured once: the card and its star trail ask for many points along it in every frame.
const MeasuredPath &measuredFlight()
{
    static const MeasuredPath measured(flightPath());
    return measured;
}

void _butterfly(Canvas &canvas, const QColor &upper, const QColor &lower, double x, double y, double s, double flap,
                double rot)
{
    canvas.save();
    canvas.translate(x, y);
    canvas.rotate(rot);
    for (int side : {-1, 1}) {
        canvas.save();
        canvas.scale(side * (0.25 + 0.75 * std::abs(flap)), 1);
        QPainterPath top = newPath();
        top.moveTo(0, 0);
        top.cubicTo(0.5 * s, -1.2 * s, 1.5 * s, -0.9 * s, 1.15 * s, -0.1 * s);
        top.quadTo(0.6 * s, 0.1 * s, 0, 0);
        top.closeSubpath();
        fill(canvas, top, upper);
        QPainterPath bottom = newPath();
        bottom.moveTo(0, 0);
        bottom.cubicTo(0.9 * s, 0.1 * s, 1.1 * s, 0.9 * s, 0.5 * s, 0.95 * s);
        bottom.quadTo(0.1 * s, 0.6 * s, 0, 0);
        bottom.closeSubpath();
        fill(canvas, bottom, lower);
        fill(canvas, circle(0.85 * s, -0.5 * s, 0.16 * s), rgb(0xFFFFFF, 0.7));
        canvas.restore();
    }
    fill(canvas, oval(-0.1 * s, -0.55 * s, 0.2 * s, 1.1 * s), rgb(0x5A4458));
    canvas.restore();
}

// Below this stage row the hills and the ground hide everything for good (the ridge comes down to
// 725 at most).
constexpr double kUnderHills = 740;
// The ground's top edge, and where the hills beneath it may stop: ten stage units, many device
// pixels, past the edge's soft row.
constexpr double kGroundTop = 790;
constexpr double kHillsFoot = kGroundTop + 10;

// LitBackdrop over the rows above the stage row `coveredFrom` alone, cut on a whole device row;
// over the whole shot where that cut cannot be made.
std::optional<LitBackdrop> litAbove(const Shot &shot, double zoom, double coveredFrom)
{
    QPainter &painter = shot.canvas.painter();
    const StageFit fit = fitStage(shot.size);
    const QTransform t = painter.deviceTransform();
    if (fit.scale > 0 && t.type() <= QTransform::TxScale && t.m22() > 0) {
        // The row as Stage places it: fitted, then zoomed about the stage's centre.
        const double y = fit.offsetY + fit.scale * (450 + zoom * (coveredFrom - 450));
        const double below = (std::ceil(t.map(QPointF(0, y)).y()) - t.dy()) / t.m22();
        if (below > 0 && below < shot.size.height()) {
            painter.save();
            clipTo(painter, QRectF(0, 0, shot.size.width(), below));
            std::optional<LitBackdrop> lit = LitBackdrop::on(painter, shot.size);
            painter.restore();
            if (lit)
                return lit;
        }
    }
    return LitBackdrop::on(painter, shot.size);
}

void butterflies(const Shot &shot)
{
    // The actor is laid by our own sampling within what the painter reaches as the frame begins.
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const QList<QColor> sky{rgb(0xF6E6F4), rgb(0xECE6F2), rgb(0xDDEBCF)};
    // The haze's twenty wide glows cover the window about once over: added to the backdrop as it is
    // written where the picture allows, not laid glow by glow over it.
    const double zoom = 1 + 0.04 * inOut(span(shot.time, 0, 6.4));
    const std::optional<LitBackdrop> lit = litAbove(shot, zoom, kUnderHills);
    if (!lit)
        backdrop(shot, sky);
    Stage stage(shot, zoom, 5.4);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;

    const double w = inOut(span(t, 0.5, 2.9));
    const auto [point, heading] = measuredFlight().along(w);
    const double settle = span(t, 2.9, 3.4);
    const QPointF c(point.x(), point.y() + 7 * motion * std::sin(1.3 * t) * settle);
    const double rot = 0.12 * motion * std::sin(14 * w) * (1 - settle) - 0.012 * settle;
    const double g = 0.42 + 0.58 * inOut(span(t, 1.6, 3.2));

    stage.layer(
        [&] {
            std::array<WhiteLight, 20> lights{};
            const QTransform toDevice = canvas->deviceTransform();
            const double scale = deviceScale(toDevice);
            for (int i = 0; i < 20; ++i) {
                const QColor colour = rgb(0xFFFFFF, clamp01(0.14 + 0.05 * std::sin(i + 0.7 * t * motion)));
                const double x = -bx + rnd(i, 1) * (1440 + 2 * bx), y = 700 * rnd(i, 2), r = 50 + 90 * rnd(i, 3);
                if (!lit)
                    glow(canvas, colour, x, y, r);
                else
                    lights[size_t(i)] = {toDevice.map(QPointF(x, y)), 1.6 * r * scale, colour.alphaF()};
            }
            if (lit)
                lit->paint(sky, {}, lights);
        },
        0.1);
    // The opaque ground from kGroundTop down covers the hills' foot: they stop a little below its edge.
    stage.layer(
        [&] {
            fill(canvas,
                 literalDrawing() ? hills(stage, 700, 70, 0.004, 1.9) : hillsPath(bx, kHillsFoot - 900, 700, 70, 0.004, 1.9),
                 rgb(0xC3DDB2));
        },
        0.4);
    stage.layer(
        [&] {
            QPainterPath ground = newPath();
            ground.addRect(QRectF(QPointF(-bx, kGroundTop), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, ground.toFillPolygon(), rgb(0xA4CC93), rgb(0x86B67C));
            for (int i = 0; i < 30; ++i) {
                const double x0 = -bx + (rnd(i, 4) + i) * (1440 + 2 * bx) / 30;
                const double h = 50 + 90 * rnd(i, 5);
                const double q = std::sin(i + 1.4 * t * motion);
                const double hx = x0 + 7 * q, hy = 810 - h;
                QPainterPath stem = newPath();
                stem.moveTo(x0, 810);
                stem.quadTo(x0 - 8, 810 - 0.5 * h, hx, hy);
                stroke(canvas, stem, rgb(0x7FA36F), 4);
                // The opaque heart covers the gap the petals leave in the middle: the petals are one
                // outline, filled in one pass; the literal drawing lays them disc by disc.
                if (literalDrawing()) {
                    for (const double a : kPetals)
                        fill(canvas, circle(hx + 12 * std::cos(a), hy + 12 * std::sin(a), 10), rgb(kWings[i % 5].upper));
                } else {
                    fill(canvas, ringOfDiscs(QPointF(hx, hy), kPetals, 12, 10), rgb(kWings[i % 5].upper));
                }
                fill(canvas, circle(hx, hy, 7), rgb(0xFFF1C9));
            }
        },
        1);

    if (!shot.reduceMotion && w < 1) {
        for (int i = 0; i < 26; ++i) {
            const double f = w - 0.012 * i;
            if (f <= 0)
                break;
            const QPointF q = measuredFlight().along(f).first + QPointF(60 * (rnd(i, 6) - 0.5), 60 * (rnd(i, 7) - 0.5));
            sparkle(canvas, rgb(0xFFFFFF, clamp01(0.9 * (1 - i / 26.0))), q.x(), q.y(), 8 * (1 - i / 26.0));
        }
    }

    paper(canvas, c, 800, 250, {.edge = rgb(0xE3CFE6), .rot = rot, .scale = g});
    words(shot, c, rgb(0x70516D), 710, 204, span(t, 3.3, 4.2), {.rot = rot, .scale = g});

    // The carriers fly off out of the picture by design; they are looked at as they let go.
    {
        const BeatScope beat(canvas, "carriers");
        for (int i = 0; i < 4; ++i) {
            const double sx = i % 2 == 0 ? -1 : 1, sy = i < 2 ? -1 : 1;
            const QPointF corner(c.x() + sx * 380 * g * std::cos(rot) - sy * 118 * g * std::sin(rot),
                                 c.y() + sx * 380 * g * std::sin(rot) + sy * 118 * g * std::cos(rot));
            const double l = inCubic(span(t, 3.3 + 0.1 * i, 4.2 + 0.1 * i));
            const double e = i < 2 ? -22 : 14;
            _butterfly(canvas, rgb(kWings[i].upper), rgb(kWings[i].lower), corner.x() + 500 * sx * l,
                       corner.y() - 420 * l + e * g, 34, std::sin(1.7 * i + 22 * t), 0.3 * sx + 0.1 * (1 - settle) * heading);
        }
    }

    if (!shot.reduceMotion) {
        for (int i = 0; i < 16; ++i) {
            const double theta = (0.5 + 0.5 * rnd(i, 8)) * t + 0.9 * i;
            const double rho = 430 + 240 * rnd(i, 9) + 40 * std::sin(t + i);
            const double v = butterfliesWingAlpha(i, t);
            const WingPair pair = kWings[i % 5];
            _butterfly(canvas, rgb(pair.upper, v), rgb(pair.lower, v), 780 + 1.25 * rho * std::cos(theta),
                       380 + 0.55 * rho * std::sin(theta) + 16 * std::sin(3 * t + i), 16 + 16 * rnd(i, 10),
                       std::sin(2 * i + 20 * t), theta + M_PI / 2 + 0.3);
        }
    }

    stage.layer(
        [&] {
            const Hop hop = jump(t, 3.4, {.air = 0.7, .height = 100});
            plainActor(canvas, reach, shot.avatar, 240, 1100 - 264 * outBack(span(t, 0.2, 1)), 340,
                  {.lift = hop.lift,
                   .rot = -0.05 * span(t, 1, 2.4) + 0.02 * motion * std::sin(1.5 * t),
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
        },
        1);

    stage.end();
    vignette(shot, rgb(0x8A6A9A), 0.18);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(butterflies, zq::butterflies)
