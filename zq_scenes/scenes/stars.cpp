// The stars scene: a night sky fills with stars, a shooting star passes and the message is wiped in.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"

#include "zq_paint/geometry.h"

#include <array>
#include <cmath>
#include <optional>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

// Paints one frame of the night scene from the shot's time; positions, sizes and opacities are
// worked out afresh and nothing is kept between frames. A Stage supplies the clock, the motion
// factor and the bleed beyond the 1440 wide picture. The steps paint back to front: stars,
// outline, far hills, message, shooting star, then the near ground with the figure. One eased
// flight progress both moves the shooting star and lights the figure.
constexpr std::array<QPointF, 6> kOutline{{{170, 150}, {250, 96}, {338, 138}, {322, 232}, {214, 250}, {170, 150}}};

// A bell-shaped rise: 792 - 70 = 722 at x = 300, where the figure stops, about 766 at x = 680, and
// close to 792 far out. The hill and the figure's feet both use it, so a change here moves them
// together.
double groundAt(double x)
{
    const double u = (x - 300) / 380;
    return 792 - 70 * std::exp(-u * u);
}

void stars(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    backdrop(shot, {rgb(0x0B1030), rgb(0x1B2452), rgb(0x3A3A73), rgb(0x6A5788)}, {0, 0.45, 0.8, 1});
    Stage stage(shot, 1 + 0.03 * inOut(span(shot.time, 0, 6.4)), 5,
                {.camY = 60 * inOut(span(shot.time, 1.2, 3.2))});
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;

    QPainterPath flight = newPath();
    flight.moveTo(-160, 60);
    flight.cubicTo(300, 60, 700, 520, 1500, 250);
    const double e = inOut(span(t, 1.3, 3.0));

    stage.layer([&] {
        canvas.save();
        canvas.translate(720, 260);
        canvas.rotate(-0.42);
        soft(canvas, oval(-1050, -150, 2100, 300), rgb(0x8E8AD8, 0.14), 70);
        canvas.restore();
        for (int i = 0; i < 220; ++i) {
            const double d = 1.2 * rnd(i, 4);
            const double f = span(t, d, d + 0.5);
            if (f <= 0)
                continue;
            const double x = -bx + rnd(i, 1) * (1440 + 2 * bx), y = -by - 120 + 800 * rnd(i, 2);
            // Adding i sets the stars out of step with one another. With motion at 0 the time
            // drops out and a star holds a steady brightness.
            const double w = std::sin((1.1 + 2.4 * rnd(i, 3)) * t * motion + i);
            const double alpha = clamp01(f * (0.6 + 0.4 * w) * (0.4 + 0.6 * rnd(i, 5)));
            if (i % 19 == 0) {
                sparkle(canvas, rgb(0xFFF4D8, alpha), x, y, 5 + 5 * rnd(i, 6));
                continue;
            }
            const double r = 0.8 + 1.6 * rnd(i, 6);
            QPainterPath dot = newPath();
            dot.addEllipse(QPointF(x, y), r, r);
            fill(canvas, dot, rgb(0xFFF4D8, alpha));
        }
    }, 0.04);

    stage.layer([&] {
        QPainterPath outline = newPath();
        outline.moveTo(kOutline[0]);
        for (size_t i = 1; i < kOutline.size(); ++i)
            outline.lineTo(kOutline[i]);
        stroke(canvas, kit::trim(outline, span(t, 0.6, 2.4)), rgb(0xCFD6FF, 0.45), 1.6);
        // The sixth point repeats the first to close the outline, so five stars are enough. The
        // sides are all about 95 to 110 long and the line takes 1.8 s over them, so a step of 0.36
        // s pops a star up roughly as the line gets there.
        for (int i = 0; i < 5; ++i) {
            const double r = 8 * outBack(span(t, 0.5 + 0.36 * i, 0.9 + 0.36 * i));
            if (r > 0)
                sparkle(canvas, rgb(0xFFF4D8), kOutline[i].x(), kOutline[i].y(), r);
        }
    }, 0.07);

    stage.layer([&] { fill(canvas, hills(stage, 690, 80, 0.0038, 1.1), rgb(0x1A1E48)); }, 0.35);

    words(shot, QPointF(790, 330), rgb(0xFFF2CE), 820, 300, span(t, 1.9, 3.3), {.big = 54});

    if (e > 0 && e < 1) {
        const MeasuredPath measured(flight);
        for (int i = 0; i < 26; ++i) {
            // The glows reach back 25 * 0.012 = 0.3 of the path. h only falls as i grows, so the
            // first one before the path's start ends the loop.
            const double h = e - 0.012 * i;
            if (h <= 0)
                break;
            const QPointF at = measured.along(h).first;
            glow(canvas, rgb(0xFFE6A6, 0.5 * (1 - i / 26.0)), at.x(), at.y(), 26 - 0.8 * i);
        }
        const QPointF head = measured.along(e).first;
        sparkle(canvas, rgb(0xFFFBEA), head.x(), head.y(), 34);
        for (int j = 0; j < 14; ++j) {
            // These offsets are not in order, so a spark that is not yet due skips only itself. At
            // the largest age, 0.2, the opacity 1 - 5 * age has just reached 0 and the spark has
            // dropped 84.
            const double h = e - 0.2 * rnd(j, 7);
            if (h <= 0)
                continue;
            const double age = e - h;
            const QPointF at = measured.along(h).first;
            sparkle(canvas, rgb(0xFFE6A6, 1 - 5 * age), at.x() + 30 * (rnd(j, 8) - 0.5), at.y() + 420 * age,
                    5 + 5 * rnd(j, 9));
        }
    }

    if (!shot.reduceMotion) {
        const BeatScope beat(canvas, "shooting stars");
        for (int i = 0; i < 3; ++i) {
            const double p = span(t, 3.8 + 0.7 * i, 4.4 + 0.7 * i);
            if (p <= 0 || p >= 1)
                continue;
            // The head travels 220 across and 110 down, the same slope as the 90 by 45 tail, so
            // the streak lies along its own course.
            const double x = lerp(200 + 380 * i, 420 + 380 * i, p), y = lerp(40 + 30 * i, 150 + 30 * i, p);
            QPainterPath streak = newPath();
            streak.moveTo(x - 90, y - 45);
            streak.lineTo(x, y);
            stroke(canvas, streak, rgb(0xFFF4D8, 0.7 * std::sin(pi * p)), 2.5);
        }
    }

    stage.layer([&] {
        fill(canvas, ridge(bx, by, groundAt), rgb(0x0E1232));
        const double w = outCubic(span(t, 0.2, 1.3));
        const double x = -180 + 480 * w;
        const Hop hop = jump(t, 3.7, {.air = 0.7, .height = 90});
        // The walking bob shrinks with 1 - w, so it has died away when the figure arrives at 1.3 s
        // and there is no jerk.
        const double bob = w < 1 ? 12 * std::abs(std::sin(13 * t)) * (1 - w) : 0;
        dressedActor(canvas, reach, shot.avatar, x, groundAt(x), 320,
              {.lift = hop.lift - bob, .light = rgb(0xFFE6A6), .lightAmt = 0.4 * std::sin(pi * e),
               .lightAt = QPointF(120, -260), .rot = -0.07 * span(t, 1.3, 2.0), .scaleX = hop.scaleX,
               .scaleY = hop.scaleY, .tint = rgb(0x141A52, 0.34)});
    }, 1);

    stage.end();
    vignette(shot, rgb(0x04061A), 0.5);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(stars, zq::stars)
