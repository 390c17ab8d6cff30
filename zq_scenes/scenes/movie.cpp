// The movie scene: the curtains part, a film leader counts down and the message lights up on the
// screen, seen from the seats where the sender sits.
#include "zq_scenes/scenes/movie.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/velvet.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"

#include "zq_paint/geometry.h"
#include "zq_paint/text_block.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zq {

namespace {

// Curtain progress: eased from 0 at 0.5 s to 1 at 2.0 s. The countdown, the curtain widths, the
// beam, the dust and the light on the sender all follow it.
double opening(double t)
{
    return inOut(span(t, 0.5, 2.0));
}

// Rises from 0 at 3.25 s, exactly where the countdown's span ends, to 1 at 3.5 s, so the leader
// gives way to the film without a gap.
double flare(double t)
{
    return span(t, 3.25, 3.5);
}

} // namespace

int movieCountdown(double t, bool reduceMotion)
{
    // The curtains pass 0.6 before 2.0 s, so the 3 is already up while the count's own clock still
    // stands at 0.
    if (reduceMotion || flare(t) > 0 || !(opening(t) > 0.6))
        return 0;
    // At 2.5 s u is 0.4, 3u is 1.2 and the result is 2. At exactly 3.25 s the floor gives 3 while
    // flare is still 0; the clamp to 2 keeps the digit at 1 there.
    const double u = span(t, 2.0, 3.25);
    return 3 - int(std::clamp(std::floor(3 * u), 0.0, 2.0));
}

namespace {

using namespace kit;

const QRectF kScreen(QPointF(250, 120), QPointF(1190, 590));

// Stroked with the paint's default butt caps and miter joins, nothing at width 0.
void leader(const Shot &shot, double t, int count)
{
    Canvas &canvas = shot.canvas;
    const double u = span(t, 2.0, 3.25);
    // The fraction of the current digit's share that has passed: 0.2 at 2.5 s, a sweep of 72
    // degrees.
    const double m = wrap(3 * u, 1);
    canvas.save();
    canvas.clip(kScreen);
    fill(canvas, polygon({kScreen.topLeft(), kScreen.topRight(), kScreen.bottomRight(), kScreen.bottomLeft()}), rgb(0xD9CDB8));
    if (m > 0) {
        QPainterPath hand = newPath();
        hand.moveTo(720, 355);
        // The radius of 700 exceeds the 525 or so from the centre to a corner of the screen, so
        // the sweep's outer edge never shows; the clip cuts the rest.
        addArc(hand, QRectF(720 - 700, 355 - 700, 1400, 1400), -M_PI / 2, 2 * M_PI * m, false);
        hand.closeSubpath();
        fill(canvas, hand, rgb(0xB8AC98));
    }
    plainStroke(canvas, circle(720, 355, 150), rgb(0x2B1B38), 5);
    plainStroke(canvas, circle(720, 355, 190), rgb(0x2B1B38), 5);
    QPainterPath cross = line({250, 355}, {1190, 355});
    cross.moveTo(720, 120);
    cross.lineTo(720, 590);
    stroke(canvas, cross, rgb(0x2B1B38, 0.6), 3, {.straight = true});
    TextStyle style;
    style.family = shot.fontFamily;
    style.size = 220;
    style.weight = 800;
    style.colour = rgb(0x2B1B38);
    const TextBlock digit = TextBlock::layout(QString::number(count), style);
    kit::drawTextBlock(canvas.painter(), digit, QPointF(720 - digit.size().width() / 2, 355 - digit.size().height() / 2), digit.colour());
    canvas.restore();
}

void movie(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    backdrop(shot, {rgb(0x1C1228), rgb(0x2B1B38), rgb(0x1A1024)});
    Stage stage(shot, 1 + 0.05 * inOut(span(shot.time, 0, 6.6)), 5.6);
    // Without a visible stage the frame is the backdrop alone.
    if (!stage.visible())
        return;
    const double t = stage.time, motion = stage.motion;
    const double c = opening(t), s = flare(t);

    stage.layer(
        [&] {
            // The product of sines keeps this between 0.88 and 1, so the mix below never passes
            // its end colour.
            const double flicker = shot.reduceMotion ? 1 : 0.94 + 0.06 * std::sin(31 * t) * std::sin(7.7 * t);
            fill(canvas, rounded(236, 106, 968, 498, 10), rgb(0x0A0610));
            QPainter &p = canvas.painter();
            kit::fillRect(p, kScreen, mix(rgb(0x3A3340), rgb(0xFFF4DC), (0.25 * c + 0.75 * s) * flicker));
            if (const int count = movieCountdown(t, shot.reduceMotion))
                leader(shot, t, count);
            if (s > 0)
                words(shot, {720, 355}, rgb(0x3A2440), 800, 380, span(t, 3.4, 4.3), {.big = 64});
            if (c > 0.5 && !shot.reduceMotion) {
                // Twelve ticks a second. Neighbouring ticks share three of their four indices, so
                // each index stays in use for four ticks, a third of a second.
                const double q = std::floor(12 * t);
                QPainterPath scratches = newPath();
                for (int i = 0; i < 4; ++i) {
                    const double x = 250 + 940 * rnd(static_cast<long long>(q) + i, 1);
                    scratches.moveTo(x, 120);
                    scratches.lineTo(x + 6, 590);
                }
                stroke(canvas, scratches, rgb(0x000000, 0.07), 1.5, {.straight = true});
            }
            const QColor velvet = shot.partner ? rgb(0x9A2440) : rgb(0x8E2A4A);
            // Closed, each curtain is 500 wide and they meet at 720; open, each is 96 wide and
            // still covers the screen's outer 66 units. The sine of c stills the sway at both ends
            // of the travel.
            const double wc = 500 - 404 * c, sway = 4 * std::sin(5 * t) * std::sin(M_PI * c) * motion;
            // Painted after the screen, leader, words and scratches, so that the closed curtains
            // hide them.
            _velvet(canvas, QRectF(QPointF(220, 80), QPointF(220 + wc, 640)), velvet, 9 - 5 * c, sway);
            _velvet(canvas, QRectF(QPointF(1220 - wc, 80), QPointF(1220, 640)), velvet, 9 - 5 * c, sway);
            _velvet(canvas, QRectF(QPointF(190, 44), QPointF(1250, 114)), rgb(0x6E1E3A), 18);
            QPainterPath bulbs = newPath();
            for (int i = 0; i < 13; ++i)
                bulbs.addEllipse(QPointF(210 + 86 * i, 114), 9, 9);
            fill(canvas, bulbs, rgb(0xF2C46B));
        },
        0.9);

    if (c > 0) {
        // The same six points are repeated in the fallback below, which runs when addConvex
        // returns false; change both together.
        const QPolygonF beam({{700, 1100}, {740, 1100}, {1190, 590}, {1190, 120}, {250, 120}, {250, 590}});
        QPainter &p = canvas.painter();
        if (!addConvex(p, beam, rgb(0xFFF4DC, 0.05 * c))) {
            p.save();
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            faintFill(canvas, polygon({{700, 1100}, {740, 1100}, {1190, 590}, {1190, 120}, {250, 120}, {250, 590}}), rgb(0xFFF4DC, 0.05 * c));
            p.restore();
        }
    }
    if (!shot.reduceMotion && c > 0) {
        // Each mote climbs 14 units a second and drops back by 60 when its offset wraps, about
        // every 4.3 s.
        for (int i = 0; i < 40; ++i)
            fill(canvas, circle(400 + 640 * rnd(i, 2) + 30 * std::sin(i + 0.5 * t), 600 + 280 * rnd(i, 3) - wrap(9 * i + 14 * t, 60), 1.6 + 2 * rnd(i, 4)),
                 rgb(0xFFF4DC, 0.22 * c));
    }

    stage.layer(
        [&] {
            // Reaches 0.8 with the film running, which thins the dark tint on the sender from 0.5
            // to 0.26.
            const double light = 0.3 * c + 0.5 * s;
            const Hop j = jump(t, 4.5, {.air = 0.62, .height = 70});
            // In the front row's second seat, not the aisle beside it, and high enough that the
            // figure's feet stay inside the window as the picture pushes in; the popcorn flies clear
            // of its face.
            actor(canvas, shot.avatar, 205, 870, 330,
                  {.lift = j.lift,
                   .light = rgb(0xFFF4DC),
                   .lightAmt = 0.5 * light,
                   .lightAt = QPointF(200, -300),
                   .rot = 0.015 * std::sin(1.3 * t) * motion - 0.04,
                   .shadow = 0,
                   .scaleX = j.scaleX,
                   .scaleY = j.scaleY,
                   .tint = rgb(0x120A1C, 0.5 - 0.3 * light)});
            // The row runs into the margins of a wide window.
            const int first = int(std::floor((-stage.bleedX + 80) / 200)) - 1, last = int(std::ceil((1440 + stage.bleedX + 80) / 200));
            // Seats stand 200 apart. Seat 1 spans 120 to 290, centred on the sender's 205, and is
            // painted after the figure so that it covers the lower body.
            for (int i = first; i <= last; ++i) {
                const double x0 = 200 * i - 80;
                shade(canvas, rounded(x0, 760, 170, 300, 40), rgb(0x5A1E36), rgb(0x3A1226));
                stroke(canvas, line({x0 + 24, 768}, {x0 + 146, 768}), rgb(0xFFFFFF, 0.08 + 0.1 * light), 4, {.straight = true});
            }
            // Leaves only this layer's lambda; the stage still ends and the vignette is still
            // drawn.
            if (shot.reduceMotion)
                return;
            // The popcorn lands by design; it is looked at while it flies.
            const BeatScope beat(canvas, "popcorn");
            QPainterPath popcorn = newPath();
            for (int i = 0; i < 7; ++i) {
                // Each piece starts 0.03 s after the one before and flies for 1.2 s, peaking near
                // y 615 after about 0.4 s and ending near 945.
                const double f = t - 4.55 - 0.03 * i;
                if (f > 0 && f <= 1.2)
                    popcorn.addEllipse(QPointF(380 + 260 * f * (rnd(i, 5) - 0.3), 700 - 420 * f + 520 * f * f), 11, 11);
            }
            fill(canvas, popcorn, rgb(0xFFF1C9));
        },
        1.1);

    // The vignette is drawn after the stage has ended, over both layers.
    stage.end();
    vignette(shot, rgb(0x05030A), 0.6);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(movie, zq::movie)
