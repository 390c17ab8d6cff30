// The tree scene: a seed falls into the soil, the sender waters it, a tree grows and blossoms and a
// sign with the message drops down beside it.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"

#include "zq_paint/geometry.h"
#include "zq_paint/path_measure.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zq {
namespace {

using namespace kit;

// Paints one frame of the growing tree from the shot's time, with nothing kept between frames. The
// scene function lays the backdrop, sun and hills, gives the nearest layer to plant(), then draws
// the sign and the loose petals over it. Inside plant() the order matters: branches start from
// points on the trunk path, and their tips then anchor the leaves and blossoms. The partner flag
// turns the blossoms into hearts and recolours the loose petals to match.
struct Branch {
    // `at` is the fraction of the trunk where the branch starts. The tip lies side * length across
    // and `rise` down from there, so a negative rise points up: the fifth branch ends 36 to the
    // left and 210 above the trunk's top.
    double at, side, length, rise;
};
constexpr std::array<Branch, 6> kBranches{{{0.55, -1.0, 210, -60},
                                           {0.62, 1.0, 230, -80},
                                           {0.8, -1.0, 170, -150},
                                           {0.86, 1.0, 190, -160},
                                           {1.0, -0.3, 120, -210},
                                           {1.0, 0.45, 130, -200}}};
constexpr std::array<int, 4> kLeaves{0x86BD7C, 0x79B273, 0x9ACB8A, 0x6FA868};

void plant(const Shot &shot, const Stage &stage)
{
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    // The sway adds up with height: the trunk's foot stays put, its top moves by 0.4 of this, the
    // topmost tips by 1.4 and their leaves by 1.9.
    const double sway = 6 * motion * std::sin(1.2 * t);
    // The watering swing: 0 at 1 s, full at 1.65 s, 0 again at 2.3 s. It tilts the sender and the
    // can and fades the drops, so they all start and stop together.
    const double s = std::sin(M_PI * span(t, 1, 2.3));
    const double ax = lerp(-200, 250, outCubic(span(t, 0.3, 1.1)));
    const Hop hop = jump(t, 3.9, {.air = 0.62, .height = 80});

    const QPainterPath mound = ridge(bx, by, [](double x) {
        const double u = (x - 560) / 520;
        return 772 - 34 * std::exp(-u * u);
    });
    shade(canvas, mound, rgb(0xA4CC93), rgb(0x86B67C));
    fill(canvas, oval(560 - 75, 750 - 17, 150, 34), rgb(0x8A6A4E));
    // The seed is dropped from 1.2 s on; the trunk has been growing from the same spot since 0.95
    // s.
    if (t < 1.2)
        fill(canvas, oval(560 - 11, lerp(-60, 734, outBounce(span(t, 0.15, 0.85))) - 15, 22, 30), rgb(0x7A5238));

    QPainterPath trunk = newPath();
    trunk.moveTo(560, 742);
    trunk.cubicTo(530, 600, 590, 480, 560 + 0.4 * sway, 380);
    const double length = PathMeasure(trunk).totalLength();
    const double g = inOut(span(t, 0.95, 2.3));
    // The trunk is stroked in twelve pieces because its width tapers, from 40 to about 22. The
    // last piece is cut at the growth so far: at g = 0.3 pieces 0 to 3 are drawn, the last from
    // 0.25 to 0.3.
    for (int i = 0; i < 12 && i / 12.0 < g; ++i)
        stroke(canvas, stretch(trunk, i / 12.0 * length, std::min((i + 1) / 12.0, g) * length), rgb(0x8A6044), 40 - 20 * i / 12.0);

    std::array<QPointF, 6> tips;
    for (int j = 0; j < 6; ++j) {
        const Branch &b = kBranches[j];
        const QPointF p = kit::along(trunk, b.at).first;
        // Set before the early continue below, since the crown reads all six tips whether or not
        // their branches have begun to show.
        tips[j] = QPointF(p.x() + b.side * b.length + sway, p.y() + b.rise);
        const double m = inOut(span(t, 1.6 + 0.16 * j, 2.5 + 0.16 * j));
        if (m <= 0)
            continue;
        QPainterPath branch = newPath();
        branch.moveTo(p);
        // The control point is half the way across but only a fifth of the way up, so a branch
        // leaves the trunk sideways and then curves upwards.
        branch.quadTo(p.x() + 0.5 * b.side * b.length, p.y() + 0.2 * b.rise, tips[j].x(), tips[j].y());
        stroke(canvas, kit::trim(branch, m), rgb(0x8A6044), 14);
    }

    {
        const BeatScope beat(canvas, "crown");
        for (int j = 0; j < 150; ++j) {
            const QPointF anchor = tips[j % 6];
            // The square root spreads the leaves evenly over the disc; a plain random radius would
            // crowd them at its centre.
            const double a = 2 * M_PI * rnd(j, 1), r = 150 * std::sqrt(rnd(j, 2)), d = 1.3 * rnd(j, 3);
            const double p = outBack(span(t, 2.2 + d, 2.7 + d));
            if (p <= 0)
                continue;
            canvas.save();
            canvas.translate(anchor.x() + 1.15 * r * std::cos(a) + 0.5 * sway, anchor.y() + 0.8 * r * std::sin(a) - 20);
            canvas.rotate(a + 0.15 * std::sin(j + 1.6 * t * motion));
            // Tips go by j % 6 and colours by j % 4, so even tips get only the first and third
            // greens and odd tips the other two.
            fill(canvas, oval(-31 * p, -20 * p, 62 * p, 40 * p), rgb(kLeaves[j % 4]));
            canvas.restore();
        }
        for (int k = 0; k < 26; ++k) {
            const QPointF anchor = tips[k % 6];
            const double a = 2 * M_PI * rnd(k, 4), r = 140 * std::sqrt(rnd(k, 5)), d = 0.9 * rnd(k, 6);
            const double p = outBack(span(t, 3.4 + d, 3.8 + d));
            if (p <= 0)
                continue;
            const double cx = anchor.x() + 1.1 * r * std::cos(a) + 0.5 * sway, cy = anchor.y() + 0.75 * r * std::sin(a) - 20;
            if (shot.partner) {
                fill(canvas, heartPath(cx, cy, 30 * p), rgb(0xD1364B));
                continue;
            }
            // 1.257 is about a fifth of a full turn in radians. Petals of radius 8 set 9 from the
            // centre overlap their neighbours and leave no gaps between them.
            for (int l = 0; l < 5; ++l)
                fill(canvas, circle(cx + 9 * p * std::cos(1.257 * l), cy + 9 * p * std::sin(1.257 * l), 8 * p), rgb(0xFBD3DE));
            fill(canvas, circle(cx, cy, 5 * p), rgb(0xF2C46B));
        }
    }

    actor(canvas, shot.avatar, ax, 778, 330,
          {.lift = hop.lift, .rot = 0.1 * s + 0.015 * motion * std::sin(1.5 * t), .scaleX = hop.scaleX, .scaleY = hop.scaleY});

    if (t > 1 && t < 2.3 && !shot.reduceMotion) {
        canvas.save();
        canvas.translate(ax + 130, 610 + hop.lift);
        canvas.rotate(0.5 * s);
        fill(canvas, rounded(-34, -30, 68, 56, 10), rgb(0x6FB7A8));
        stroke(canvas, line({30, -10}, {78, -34}), rgb(0x6FB7A8), 10);
        QPainterPath handle = newPath();
        addArc(handle, QRectF(QPointF(-66, -30), QPointF(-16, 20)), M_PI / 2, M_PI, true);
        stroke(canvas, handle, rgb(0x5FA898), 8);
        canvas.restore();
        for (int k = 0; k < 12; ++k) {
            // The drops are spaced evenly in phase and wrap round, each falling for 1 / 1.6 =
            // 0.625 s. Across goes with u and down with u * u, which bends the stream like a
            // thrown jet.
            const double u = wrap(k / 12.0 + 1.6 * t, 1);
            fill(canvas, circle(ax + 200 + 130 * u, 600 + hop.lift + 150 * u * u + 20 * s, 5), rgb(0x8FD0E8, (1 - 0.5 * u) * s));
        }
    }
}

void tree(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    backdrop(shot, {rgb(0xFBEFD9), rgb(0xF0EBC9), rgb(0xD6E4BC)});
    // The zoom and camera read shot.time because the stage's own clock exists only once the stage
    // is built.
    Stage stage(shot, 1 + 0.03 * inOut(span(shot.time, 0, 6.4)), 5.4, {.camX = 0, .camY = 50 * (1 - inOut(span(shot.time, 0.6, 3.2)))});
    if (!stage.visible())
        return;
    const double t = stage.time, motion = stage.motion;

    stage.layer(
        [&] {
            const double y = 520 - 310 * outCubic(span(t, 0.4, 3.0));
            glow(canvas, rgb(0xFFEBA8, 0.55), 1120, y, 240);
            fill(canvas, circle(1120, y, 64), rgb(0xFFF4CF));
        },
        0.1);
    stage.layer([&] { fill(canvas, hills(stage, 620, 90, 0.0038, 0.2), rgb(0xC6DEB2)); }, 0.3);
    stage.layer([&] { plant(shot, stage); }, 1);

    const double f = span(t, 3.5, 4.1);
    if (f > 0) {
        const double w = 0.03 * motion * std::sin(2.2 * t);
        canvas.save();
        canvas.translate(940, 150);
        canvas.rotate(w);
        canvas.scale(1, outBack(f));
        // The ropes hang from above the window's top edge, not from the open sky.
        const double top = -(150 + stage.bleedY) / std::max(outBack(f), 0.05);
        // Dividing by the vertical scale cancels it, so the ropes start at -bleedY however far the
        // sign has unrolled: with no bleed and a scale of 0.5, top is -300 and 150 - 0.5 * 300 =
        // 0. The floor of 0.05 keeps the division finite as the sign starts to open.
        QPainterPath ropes = line({-200, top}, {-200, 50});
        ropes.moveTo(200, top);
        ropes.lineTo(200, 50);
        stroke(canvas, ropes, rgb(0x8A6A4A), 4);
        canvas.translate(0, 172);
        paper(canvas, {0, 0}, 700, 250, {.color = rgb(0xFFF8EC), .edge = rgb(0xB9D3A6)});
        canvas.restore();
        // Drawn after the restore so that the unrolling does not squash the letters; the centre,
        // 150 + 172 = 322, and the tilt therefore have to be passed in again.
        words(shot, {940, 322}, rgb(0x4E684C), 620, 206, span(t, 4, 4.9), {.big = 58, .rot = w});
    }

    if (!shot.reduceMotion && t >= 3.6) {
        for (int i = 0; i < 16; ++i) {
            // h keeps growing and only the height wraps, so the sideways drift and the spin run on
            // smoothly when a petal returns to the top.
            const double h = rnd(i, 8) + (0.13 + 0.1 * rnd(i, 7)) * (t - 3.6);
            canvas.save();
            canvas.translate(300 + 620 * rnd(i, 9) + 50 * std::sin(12 * h + i), 240 + 600 * wrap(h, 1));
            canvas.rotate(14 * h);
            fill(canvas, oval(-8, -4.5, 16, 9), rgb(shot.partner ? 0xD1364B : 0xFBD3DE, 0.9));
            canvas.restore();
        }
    }
    stage.end();
    vignette(shot, rgb(0x5E7A4A), 0.18);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(tree, zq::tree)
