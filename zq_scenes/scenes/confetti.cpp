// The confetti scene: a party on a platform, garlands and balloons, two bursts and a banner.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <optional>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

// Entry 4 is white; the garland flags and confetti use it, while the balloons swap it for entry 0.
constexpr std::array<int, 6> kPalette{0xE8607D, 0xF2B84B, 0x6CB5A3, 0x8E7CC3, 0xFFFFFF, 0xF58A5B};

void confetti(const Shot &shot)
{
    // Read before the stage is set up, since the painter's reach is wanted as the frame begins;
    // the dressed actor takes it further down.
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    backdrop(shot, {rgb(0xFFE9C4), rgb(0xFBC9B6), rgb(0xF0A3B4)});
    Stage stage(shot, 1 + 0.03 * inOut(span(shot.time, 0, 6)), 4.6);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    // Where motion scales the time inside a sine, a zero freezes the sway at its own phase; where
    // it multiplies the sine, a zero removes the sway.
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;

    stage.layer([&] {
        const QColor light = rgb(0xFFF6DA, 0.13 * span(t, 0, 0.8));
        for (int i = 0; i < 9 && light.alpha() > 0; ++i) {
            // Nine rays fan out about straight up, 0.26 rad apart and 0.1 wide. The sway shifts
            // neighbours by at most about 0.058 against each other, so these translucent rays keep
            // a gap and never double up.
            const double theta = (i - 4) * 0.26 - pi / 2 + 0.06 * std::sin(i + 0.6 * t * motion);
            faintPolygon(canvas,
                         QPolygonF({{720, 760},
                                    {720 + 1500 * std::cos(theta - 0.05), 760 + 1500 * std::sin(theta - 0.05)},
                                    {720 + 1500 * std::cos(theta + 0.05), 760 + 1500 * std::sin(theta + 0.05)}}),
                         light);
        }
    }, 0.1);

    stage.layer([&] {
        for (int i = 0; i < 10; ++i) {
            const QColor colour = rgb(kPalette[i % 6 == 4 ? 0 : i % 6]);
            // Cubic ease-out: fast at first, slowing to rest. Balloon 0 rises from 0.1 to 2.4 s,
            // balloon 9 from 0.82 to 3.3 s.
            const double r = 1 - std::pow(1 - span(t, 0.1 + 0.08 * i, 2.4 + 0.1 * i), 3);
            const double x = (i % 2 == 0 ? 90 : 1090) + 260 * rnd(i, 1) + 12 * std::sin(0.9 * t * motion + i);
            const double y = 980 - r * (480 + 300 * rnd(i, 2)) + 8 * std::sin(2 * i + 1.3 * t * motion);
            const double b = 44 + 18 * rnd(i, 3), knot = y + b;
            if (y - b > 900 + by)
                continue; // still below the window, string and all
            QPainterPath string = newPath();
            string.moveTo(x, knot);
            string.quadTo(x + 14, knot + 90, x - 6, knot + 190);
            stroke(canvas, string, rgb(0x8A5A6A, 0.5), 2);
            const QPointF light(x - 0.3 * b, y - 0.4 * b);
            const QColor shine = mix(colour, rgb(0xFFFFFF), 0.55);
            const QPainterPath shape = oval(x - 0.85 * b, y - b, 1.7 * b, 2 * b);
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            // The gradient below is the fallback when radialFill declines; centre, radius and
            // stops must match in both, or a balloon would change its look with the route taken.
            if (!radialFill(p, shape, light, 1.8 * b, {{0, shine}, {1, colour}})) {
                QRadialGradient body(light, 1.8 * b);
                body.setColorAt(0, shine);
                body.setColorAt(1, colour);
                p.fillPath(shape, body);
            }
            fill(canvas, polygon({{x - 7, knot + 4}, {x + 7, knot + 4}, {x, knot - 6}}), colour);
        }
    }, 0.5);

    stage.layer([&] {
        const double drop = outBounce(span(t, 0.15, 1.1));
        for (int g = 0; g < 2; ++g) {
            // The garlands drop from -260 to rest at 26 and 90. A quadratic curve reaches only
            // halfway to its control point, so the doubled offset below gives true sags of 70 and
            // 116.
            const double yg = -260 + (286 + 64 * g) * drop;
            QPainterPath string = newPath();
            string.moveTo(-bx, yg);
            string.quadTo(720, yg + 2 * (70 + 46 * g), 1440 + bx, yg);
            stroke(canvas, string, rgb(0x8A5A6A, 0.6), 3);
            const MeasuredPath measured(string);
            for (int j = 1; j <= 17; ++j) {
                const auto [at, angle] = measured.along(j / 18.0);
                canvas.save();
                canvas.translate(at.x(), at.y());
                canvas.rotate(-angle + 0.1 * std::sin(j + 2.2 * t * motion + g));
                fill(canvas, polygon({{-24, 0}, {24, 0}, {0, 54}}), rgb(kPalette[(2 * g + j) % 6]));
                canvas.restore();
            }
        }
    }, 0.7);

    stage.layer([&] {
        fill(canvas, oval(250, 690, 940, 190), rgb(0xD98B9B, 0.25));
        QLinearGradient top(0, 668, 0, 860);
        top.setColorAt(0, rgb(0xFFF4E2));
        top.setColorAt(1, rgb(0xF6D2C0));
        QPainter &p = canvas.painter();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(oval(250, 668, 940, 190), top);
        // Lifts add and scales multiply, so a jump at rest, with lift 0 and scale 1, leaves the
        // other unchanged.
        const Hop leap = jump(t, 1.45, {.air = 0.8, .height = 150}), hop = jump(t, 3.2, {.height = 70});
        dressedActor(canvas, reach, shot.avatar, 720, 770, 350,
              {.lift = leap.lift + hop.lift, .light = rgb(0xFFF1C4), .lightAmt = 0.25, .lightAt = QPointF(0, -330),
               .rot = 0.03 * std::sin(2 * t) * motion, .scaleX = leap.scaleX * hop.scaleX,
               .scaleY = leap.scaleY * hop.scaleY});
    }, 1);

    if (!shot.reduceMotion) {
        const BeatScope beat(canvas, "confetti");
        const QRectF visible = stage.all().adjusted(-30, -30, 30, 30);
        const QPainterPath strip = rounded(-9, -4.5, 18, 9, 2);
        QPainterPath dot = newPath();
        dot.addEllipse(QPointF(0, 0), 6, 6);
        for (int i = 0; i < 190; ++i) {
            // Age of this piece since its own launch, staggered by the random delay; zero or less
            // means it has not left yet.
            const double tau = t - 1.5 - 0.25 * rnd(i, 4);
            if (tau <= 0)
                continue;
            const double base = i % 2 == 0 ? 120 : 1320;
            // Even pieces fly up and right from the left side, odd ones up and left from the
            // right, each within 0.45 rad of its mean angle.
            const double a = (i % 2 == 0 ? -1.05 : -2.09) + 0.9 * (rnd(i, 5) - 0.5);
            const double v = 760 + 780 * rnd(i, 6);
            // Distance flown under drag, the integral of v * exp(-1.7 * tau), which levels off at
            // v / 1.7. With v = 760 and angle -1.05, one second gives about 365 units, so y is 800
            // - 317 + 95 = 578. Position depends on time alone, with no state kept between frames.
            const double f = v * (1 - std::exp(-1.7 * tau)) / 1.7;
            const double x = base + std::cos(a) * f + 22 * std::sin(3 * tau + i);
            const double y = 800 + std::sin(a) * f + 95 * tau * tau;
            if (y > 960 + by || !visible.contains(x, y))
                continue; // fallen out of sight, or wholly outside the window
            canvas.save();
            canvas.translate(x, y);
            canvas.rotate((3 + 5 * rnd(i, 7)) * tau + i);
            // The cosine squeezes the piece to a line and mirrors it past zero, which reads as
            // tumbling; both shapes are symmetric, so the mirroring itself does not show.
            canvas.scale(1, std::cos(tau * (5 + 6 * rnd(i, 8))));
            fill(canvas, i % 5 == 0 ? dot : strip, rgb(kPalette[i % 6]));
            canvas.restore();
        }
    }

    const double open = outCubic(span(t, 2.7, 3.4));
    if (open > 0) {
        // w is half the banner's width, so it unrolls from the centre to both sides, up to 880
        // across.
        const double cy = 268 + 5 * std::sin(1.4 * t) * motion, w = 440 * open;
        canvas.save();
        canvas.translate(720, cy);
        const QPainterPath banner = rounded(-w, -112, 2 * w, 224, 18);
        soft(canvas, banner.translated(0, 16), rgb(0x7A3350, 0.28), 20);
        shade(canvas, banner, rgb(0xFFFDF6), rgb(0xFFF0DD));
        for (int s : {-1, 1})
            fill(canvas,
                 polygon({{s * w, -90}, {s * (w + 70), -70}, {s * (w + 40), 0}, {s * (w + 70), 70}, {s * w, 90}}),
                 rgb(0xE8607D));
        canvas.restore();
        // Called after the restore because the centre is given in stage coordinates; under the
        // banner's translation it would be shifted twice.
        words(shot, QPointF(720, cy), rgb(0x6A2F4E), 780, 190, span(t, 3.3, 4.1));
    }

    stage.end();
    // Laid last so that it also falls over the banner and its words.
    vignette(shot, rgb(0x8A3A55), 0.22);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(confetti, zq::confetti)
