// The picnic scene: a blanket unrolls in the meadow under a leafy tree, the sender walks onto it,
// six picnic things pop in and the message card pops up above them.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace zq {
namespace {

using namespace kit;

QPainterPath corners(double left, double top, double right, double bottom, double radius)
{
    return rounded(left, top, right - left, bottom - top, radius);
}

void basket(Canvas &canvas)
{
    shade(canvas, corners(-70, -84, 70, 0, 18), rgb(0xD9A871), rgb(0xBF8B58));
    QPainterPath weave = newPath();
    for (int k = 0; k < 4; ++k) {
        weave.moveTo(-66, -66 + 18 * k);
        weave.lineTo(66, -66 + 18 * k);
    }
    // One path: the lines do not overlap, so it is the same picture as four strokes.
    stroke(canvas, weave, rgb(0xA77646, 0.5), 3);
    QPainterPath handle = newPath();
    addArc(handle, QRectF(QPointF(-52, -150), QPointF(52, -20)), M_PI, M_PI, true);
    stroke(canvas, handle, rgb(0xBF8B58), 10);
    fill(canvas, corners(-76, -96, 76, -74, 8), rgb(0xFFF3E4));
}

void glass(Canvas &canvas)
{
    fill(canvas, corners(-28, -92, 28, 0, 12), rgb(0xFFFFFF, 0.55));
    fill(canvas, corners(-24, -66, 24, -4, 10), rgb(0xF9DE7A));
    fill(canvas, circle(8, -42, 11), rgb(0xF7C948));
    QPainterPath straw = newPath();
    straw.moveTo(6, -70);
    straw.lineTo(24, -122);
    stroke(canvas, straw, rgb(0xE8607D), 5);
}

void cake(Canvas &canvas)
{
    fill(canvas, oval(-56, -18, 112, 28), rgb(0xFFFFFF));
    fill(canvas, polygon({{-34, -12}, {30, -12}, {30, -56}}), rgb(0xF7C8D0));
    fill(canvas, polygon({{-34, -12}, {30, -56}, {30, -66}, {-38, -18}}), rgb(0xFFFFFF));
    fill(canvas, circle(22, -70, 8), rgb(0xD1364B));
}

void fruit(Canvas &canvas)
{
    fill(canvas, circle(-18, -20, 22), rgb(0xE8607D));
    fill(canvas, circle(18, -18, 20), rgb(0xF2B84B));
    fill(canvas, circle(0, -44, 18), rgb(0x8DCB8E));
}

// The blanket unrolled as far as its bottom right corner (d, 800): a slanted sheet with stripes
// along its slant and bands across. Drawn literally through the sheet as a clip; otherwise each
// stripe and band is cut to the sheet itself, which needs no clip: every part is a parallelogram
// whose sides run along the sheet's. Only where a part's edge meets the sheet's edge does the
// picture differ, by the smoothing of one edge instead of two.
void blanket(Canvas &canvas, double d)
{
    const QColor sheet = rgb(0xFFF8F0), stripe = rgb(0xE8607D, 0.75), band = rgb(0xE8607D, 0.4);
    if (literalDrawing()) {
        canvas.save();
        canvas.clip(polygon({{300, 800}, {410, 690}, {110 + d, 690}, {d, 800}}));
        fill(canvas, box(200, 650, 1300, 850), sheet);
        for (int k = 0; k < 14; ++k)
            fill(canvas, polygon({{300.0 + 80 * k, 800}, {410.0 + 80 * k, 690}, {450.0 + 80 * k, 690}, {340.0 + 80 * k, 800}}), stripe);
        for (int j = 0; j < 3; ++j)
            fill(canvas, box(200, 700 + 38 * j, 1300, 719 + 38 * j), band);
        canvas.restore();
        return;
    }
    // The part of the sheet between the slanted lines through (from, 800) and (to, 800), and
    // between the heights top and bottom.
    auto part = [](double from, double to, double top, double bottom) {
        return polygon({{from + 800 - bottom, bottom}, {from + 800 - top, top}, {to + 800 - top, top}, {to + 800 - bottom, bottom}});
    };
    fill(canvas, part(300, d, 690, 800), sheet);
    for (int k = 0; k < 14; ++k) {
        const double from = 300.0 + 80 * k, to = std::min(d, from + 40);
        if (to > from)
            fill(canvas, part(from, to, 690, 800), stripe);
    }
    for (int j = 0; j < 3; ++j)
        fill(canvas, part(300, d, 700 + 38 * j, 719 + 38 * j), band);
}

void picnic(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    const std::optional<PixelReach> reach = wholePixelReach(canvas.painter());
    backdrop(shot, {rgb(0xCFEBF6), rgb(0xEAF4E2), rgb(0xF6F0CF)});
    Stage stage(shot, 1 + 0.04 * inOut(span(shot.time, 0, 6.2)), 5.2);
    if (!stage.visible())
        return;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;

    stage.layer(
        [&] {
            glow(canvas, rgb(0xFFF1B0, 0.55), 1180, 150, 220);
            fill(canvas, circle(1180, 150, 60), rgb(0xFFF4C8));
            for (int i = 0; i < 4; ++i)
                cloud(canvas, rgb(0xFFFFFF, 0.85), wrap(430 * i + 10 * t * motion, 1700 + 2 * bx) - bx - 120, i % 2 == 0 ? 110 : 190,
                      1 + 0.3 * (i % 3));
        },
        0.1);
    stage.layer([&] { fill(canvas, hills(stage, 590, 80, 0.004, 1.2), rgb(0xBFDFB0)); }, 0.3);
    stage.layer(
        [&] {
            QPainterPath trunk = newPath();
            trunk.moveTo(1150, 660);
            trunk.quadTo(1170, 480, 1140, 330);
            trunk.lineTo(1210, 330);
            trunk.quadTo(1190, 480, 1230, 660);
            trunk.closeSubpath();
            shade(canvas, trunk, rgb(0x9A7257), rgb(0x7E5B46));
            for (int i = 0; i < 9; ++i) {
                const double a = 2 * M_PI * i / 9;
                fill(canvas, circle(1175 + 150 * std::cos(a) + 5 * std::sin(i + 1.1 * t * motion), 260 + 95 * std::sin(a), 120),
                     rgb(i % 2 == 0 ? 0x86BD7C : 0x79B273));
            }
            fill(canvas, circle(1175, 250, 150), rgb(0x8FC784));
        },
        0.6);

    auto pop = [&](double at) { return outBack(span(t, at, at + 0.45)); };
    auto item = [&](double at, double x, double y, const std::function<void(Canvas &)> &draw) {
        const double s = pop(at);
        if (s <= 0)
            return;
        canvas.save();
        canvas.translate(x, y);
        canvas.scale(s, s);
        fill(canvas, oval(-50, -6, 100, 18), rgb(0x6A3A44, 0.18));
        draw(canvas);
        canvas.restore();
    };
    stage.layer(
        [&] {
            shade(canvas, box(-bx, 640, 1440 + bx, 900 + by), rgb(0xA9D39A), rgb(0x8CC084));
            // The tree's soft shadow is the same in every frame: its reduced blur is kept and only
            // enlarged, which costs less than stretching a whole kept picture.
            softUnder(canvas, oval(880, 650, 620, 120), rgb(0x4E7A4A, 0.2), 20, {}, SceneSprites::idOf({0x706963}));

            const double c = outCubic(span(t, 0.35, 1.35)), d = 330 + 790 * c;
            blanket(canvas, d);
            if (c < 1) {
                fill(canvas, oval(d + 55 - 30, 745 - 62, 60, 124), rgb(0xF3D6CF));
                fill(canvas, oval(d + 55 - 13, 745 - 30, 26, 60), rgb(0xE8A3A8));
            }

            {
                const BeatScope beat(canvas, "things");
                item(1.45, 640, 742, basket);
                item(1.75, 800, 752, glass);
                item(2.0, 930, 760, cake);
                item(2.2, 520, 770, fruit);
                item(1.3, 420, 720, [](Canvas &pad) { shade(pad, corners(-74, -34, 74, 12, 22), rgb(0xB79AD6), rgb(0x9C7EC2)); });
                item(2.4, 1050, 724, [&](Canvas &pad) {
                    shade(pad, corners(-74, -34, 74, 12, 22), rgb(0xF2C46B), rgb(0xE0AC4E));
                    if (shot.partner)
                        fill(pad, heartPath(0, -12, 30), rgb(0xD1364B));
                });
            }

            const double w = outCubic(span(t, 0.7, 1.6));
            const Hop hop = jump(t, 3.5, {.air = 0.62, .height = 60});
            const double b = w < 1 ? 16 * std::abs(std::sin(13 * t)) * (1 - w) : 0;
            dressedActor(canvas, reach, shot.avatar, 620 * w - 200, 716, 320,
                  {.lift = hop.lift - b,
                   .light = rgb(0xFFF1B0),
                   .lightAmt = 0.2,
                   .lightAt = QPointF(160, -280),
                   .rot = 0.02 * std::sin(1.5 * t) * motion,
                   .shadow = 1,
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
        },
        1);

    noteCard(shot, {700, 300}, rgb(0x516347), span(t, 2.7, 3.3), 260, 820, span(t, 3.2, 4.1),
             {.edge = rgb(0xE8607D, 0.5), .rot = 0.014});

    if (!shot.reduceMotion) {
        constexpr std::array<int, 3> colours{0xF2B84B, 0xE889A8, 0x8E8ADB};
        for (int i = 0; i < 3; ++i) {
            const double x = 300 + 420 * i + 120 * std::sin(2 * i + 0.8 * t), y = 520 + 60 * std::cos(1.1 * t + i);
            const double beat = std::abs(std::sin(i + 14 * t));
            for (int j : {-1, 1}) {
                const double width = 18 * beat + 3;
                fill(canvas, oval(x + 9 * j * beat - width / 2, y - 11, width, 22), rgb(colours[i], 0.9));
            }
        }
    }
    stage.end();
    vignette(shot, rgb(0x5E8A52), 0.16);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(picnic, zq::picnic)
