// The plush scene: a gift box bursts open and a teddy bear tumbles out beside the sender.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_raster/raster.h"

#include "zq_paint/geometry.h"

#include <cmath>
#include <optional>

namespace zq {
namespace {

using namespace kit;

// The opaque floor's top: it hides every row of the stage below.
constexpr double kFloor = 700;

// Takes the edges of an ellipse where oval takes a corner and a size: between(180, 716, 1260, 906)
// becomes oval(180, 716, 1080, 190).
QPainterPath between(double left, double top, double right, double bottom)
{
    return oval(left, top, right - left, bottom - top);
}

// The bear is drawn around its seat: (x, y) is the origin, the ears reach 300 units above it and
// the feet 20 below. Scale and rotation therefore turn about that point and not the bear's middle.
// Limbs and ears go down first so that the body and head cover their inner parts.
void _teddy(Canvas &canvas, bool partner, double x, double y, double scale, double rot)
{
    const QColor fur = rgb(0xC9976A), dark = rgb(0xA97A52), light = rgb(0xF3DDC0), nose = rgb(0x5A3A2E);
    canvas.save();
    canvas.translate(x, y);
    canvas.rotate(rot);
    canvas.scale(scale, scale);
    // Only the centre of each shape is mirrored, never its half-width, so left stays below right:
    // the foot spans 24 to 100 on one side and -100 to -24 on the other.
    for (int side : {-1, 1}) {
        const double f = 62 * side;
        fill(canvas, between(f - 38, -36, f + 38, 20), dark);
        fill(canvas, between(76 * side - 17, -23, 76 * side + 17, 7), light);
        fill(canvas, between(84 * side - 25, -161, 84 * side + 25, -79), dark);
        fill(canvas, circle(f, -266, 34), dark);
        fill(canvas, circle(f, -266, 18), light);
    }
    fill(canvas, oval(-85, -182, 170, 180), fur);
    fill(canvas, oval(-50, -140, 100, 112), light);
    fill(canvas, circle(0, -212, 84), fur);
    fill(canvas, oval(-39, -220, 78, 60), light);
    fill(canvas, oval(-13, -213, 26, 18), nose);
    QPainterPath mouth = newPath();
    mouth.moveTo(0, -196);
    mouth.lineTo(0, -184);
    mouth.moveTo(-14, -178);
    mouth.quadTo(0, -168, 14, -178);
    stroke(canvas, mouth, nose, 3.5);
    for (int side : {-1, 1}) {
        fill(canvas, circle(30 * side, -230, 8), rgb(0x3A2620));
        fill(canvas, circle(48 * side, -196, 13), rgb(0xF2A0A0, 0.5));
    }
    if (partner)
        fill(canvas, heartPath(0, -86, 62), rgb(0xD1364B));
    canvas.restore();
}

void plush(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    // Worked out once, since the backdrop's hidden rows and the Stage both depend on it; with two
    // different zooms the backdrop could stop short of the floor's edge.
    const double zoom = 1 + 0.045 * inOut(span(shot.time, 0, 6.2));
    backdrop(shot, {rgb(0xF8EADF), rgb(0xEBD9EA), rgb(0xDCC9E6)}, {}, {.floorFrom = shotRow(shot, zoom, kFloor)});
    Stage stage(shot, zoom, 5.2);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const QColor box = rgb(shot.partner ? 0xE889A0 : 0xB79AD6);
    const double b = outBounce(span(t, 1.5, 2.1));
    const double s = span(t, 1.6, 2.9);

    stage.layer(
        [&] {
            // Each stripe and the beam in bands of rows (faintPolygon), none below the floor that
            // hides them: filled in one go, these tall translucent shapes go to Qt's thread pool.
            Hints floor;
            floor.floorFrom = kFloor;
            for (int i = 0; i < 9; ++i)
                faintPolygon(canvas, QPolygonF(QRectF(QPointF(-bx + 220 * i, -by), QPointF(-bx + 220 * i + 110, 900 + by))),
                             rgb(0xFFFFFF, 0.1), floor);
            faintPolygon(canvas, QPolygonF({{900, -by}, {1240, -by}, {820, 900}, {380, 900}}), rgb(0xFFF6DA, 0.22), floor);
        },
        0.3);

    stage.layer(
        [&] {
            QPainterPath floor = newPath();
            floor.addRect(QRectF(QPointF(-bx, kFloor), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, floor.toFillPolygon(), rgb(0xD9BFA9), rgb(0xC9AB95));
            fill(canvas, between(180, 716, 1260, 906), rgb(0xF4E3EE));
            stroke(canvas, between(220, 730, 1220, 890), rgb(0xB79AD6, 0.35), 8);

            canvas.save();
            canvas.translate(560, 800);
            // The quick shake sits inside a slow swell that is zero at t = 0.5 and 1.5 and
            // strongest at 1, so the box starts and stops without a jerk, coming to rest as the
            // lid begins to open.
            canvas.rotate(0.05 * std::sin(26 * t) * std::sin(M_PI * span(t, 0.5, 1.5)) * motion);
            for (int side : {-1, 1}) {
                canvas.save();
                canvas.translate(150 * side, -220);
                // Each flap is drawn rightwards from its hinge at a top corner. Closed, the angles
                // 0 and pi make the two meet in the middle; open, 2.5 radians further, their ends
                // lie about 120 units outwards and 90 up from the hinges.
                canvas.rotate(side < 0 ? -2.5 * b : M_PI + 2.5 * b);
                fill(canvas, rounded(0, -9, 150, 18, 8), mix(box, rgb(0xFFFFFF), 0.25));
                canvas.restore();
            }
            shade(canvas, rounded(-150, -220, 300, 220, 26), mix(box, rgb(0xFFFFFF), 0.2), box);
            QPainterPath dots = newPath();
            for (int j = 0; j < 12; ++j) {
                const int r = j / 4;
                // Three rows of four dots, 74 apart; the middle row is shifted by half that, 37,
                // to stagger the pattern.
                dots.addEllipse(QPointF(74 * (j % 4) - 110 + (r % 2 == 1 ? 37 : 0), 62 * r - 180), 9, 9);
            }
            fill(canvas, dots, rgb(0xFFFFFF, 0.3));
            QPainterPath ribbon = newPath();
            ribbon.addRect(QRectF(QPointF(-18, -220), QPointF(18, 0)));
            fill(canvas, ribbon, rgb(0xFFF1C9));
            canvas.restore();

            if (s > 0) {
                const double c = outCubic(s);
                // The bear goes from (560, 600) at half size to (930, 806) at full size. The sine
                // term lifts it in between and is zero at both ends, so it changes neither place.
                // The turn runs from -5.2 radians to upright by t = 2.7, before the gentle sway
                // fades in from 3.
                _teddy(canvas, shot.partner, 560 + 370 * c,
                       600 + 206 * outBounce(s) - 330 * std::sin(M_PI * c) * (1 - 0.4 * s), 0.5 + 0.5 * c,
                       5.2 * outCubic(span(t, 1.6, 2.7)) - 5.2 + 0.05 * motion * std::sin(3 * t) * span(t, 3, 3.4));
            }

            const Hop hop = jump(t, 2, {.height = 70});
            // The sender enters from x = -220, off the left edge, and settles at 250 by t = 1.
            plainActor(canvas, reach, shot.avatar, 470 * outBack(span(t, 0.2, 1)) - 220, 800, 340,
                  {.lift = hop.lift,
                   .rot = -0.04 * span(t, 0.6, 1.5) * (1 - span(t, 1.9, 2.1)) + 0.07 * inOut(span(t, 3.4, 4.2))
                          + 0.015 * motion * std::sin(1.5 * t),
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
        },
        1);

    if (!shot.reduceMotion) {
        const BeatScope beat(canvas, "burst");
        for (int i = 0; i < 26; ++i) {
            // Age of this particle: each has its own delay after 1.55, and one not yet born or
            // older than 2.6 is skipped.
            const double d = t - 1.55 - 0.3 * rnd(i, 1);
            if (d <= 0 || d > 2.6)
                continue;
            // With y growing downwards, -pi/2 points straight up, and the random part spreads the
            // burst by up to one radian to either side.
            const double a = 2 * (rnd(i, 2) - 0.5) - M_PI / 2;
            // Fast at first, then slowing: after one second a particle has covered about 91% of
            // its reach, while the 50 * d * d below pulls it down, by 338 units at age 2.6.
            const double r = (1 - std::exp(-2.4 * d)) * (200 + 300 * rnd(i, 3));
            const double x = 560 + r * std::cos(a), y = 560 + r * std::sin(a) + 50 * d * d;
            // Reaches zero at the same age of 2.6 at which the particle is dropped, so none
            // vanishes while still visible.
            const double v = clamp01(1 - d / 2.6);
            if (i % 2 == 0)
                fill(canvas, heartPath(x, y, 26), rgb(0xE8607D, v));
            else
                sparkle(canvas, rgb(0xFFFFFF, v), x, y, 9);
        }
    }

    // The first span starts at 2.9, when the bear's fall is complete, and the second overlaps its
    // end by 0.1.
    noteCard(shot, {760, 262}, rgb(0x74556D), span(t, 2.9, 3.5), 260, 820, span(t, 3.4, 4.3),
             {.edge = rgb(0xE3CFE6), .rot = -0.015});

    stage.end();
    vignette(shot, rgb(0x7A5A8A), 0.2);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(plush, zq::plush)
