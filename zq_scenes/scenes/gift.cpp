// The gift scene: a ribboned box slides in beside the sender, bursts open and lets a card rise.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/small_fill.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

// Where the lid's flight ends: well below the bottom of any window.
constexpr double kLidGone = 1.25;

// The card's transform and shape as the scene lays it, once it stands fully open.
constexpr QRectF kCard(-400, -130, 800, 260);
constexpr double kCardTurn = -0.015;

// `count` dots of radius r in a row from (x, y), `step` apart (never touching): laid one by one where
// the painter lets a dot be laid (all of them then), else filled as one outline.
void dotRow(Canvas &canvas, int count, double x, double y, double step, double r, const QColor &colour)
{
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing); // as fill leaves it
    if (layDisc(painter, QPointF(x, y), r, colour)) {
        for (int i = 1; i < count; ++i)
            layDisc(painter, QPointF(x + step * i, y), r, colour);
        return;
    }
    QPainterPath dots = newPath();
    for (int i = 0; i < count; ++i)
        dots.addEllipse(QPointF(x + step * i, y), r, r);
    fill(canvas, dots, colour);
}

void gift(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    backdrop(shot, {rgb(0xFBEBD2), rgb(0xF6D3BA), rgb(0xEDB7A6)});
    Stage stage(shot, 1 + 0.04 * inOut(span(shot.time, 1.8, 6.2)), 5);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;
    const QColor box = rgb(shot.partner ? 0xD1364B : 0x8E7CC3), ribbon = rgb(0xF2C46B);
    const double X = 1900 - 1100 * outBack(span(t, 0.2, 1.1));
    const double shake = 7 * std::sin(34 * t) * std::sin(pi * span(t, 1.25, 1.95)) * motion;
    const double light = outCubic(span(t, 1.95, 2.3)) * (1 - 0.35 * span(t, 3.4, 5.0));

    stage.layer([&] {
        // Dot by dot by their rims where they can be laid, or a row at a time: a translucent fill
        // is laid through a clear picture of its box, and the dots of one row, apart from each
        // other, make a thin box where all of them make the stage.
        for (int row = 0; row < 5; ++row)
            dotRow(canvas, 12, -bx + (row % 2 == 1 ? 75 : 0), 60 + 130 * row, 150, 7, rgb(0xFFFFFF, 0.28));
    }, 0.2);

    stage.layer([&] {
        QPainterPath floor = newPath();
        floor.addRect(QRectF(QPointF(-bx, 720), QPointF(1440 + bx, 900 + by)));
        shade(canvas, floor, rgb(0xE9B49D), rgb(0xDDA28F));
    }, 1);

    // Once the card stands open, the light under it is never seen: its rays and glow go around it.
    const double c = outCubic(span(t, 2.2, 3.1));
    const double u = outBack(span(t, 2.6, 3.3));
    const QPointF centre(800 - 10 * c, 500 - 200 * c + 5 * std::sin(1.3 * t) * motion * c);
    QRect underCard;
    if (!literalDrawing() && c >= 1 && u >= 1) {
        canvas.save();
        canvas.translate(centre.x(), centre.y());
        canvas.rotate(kCardTurn);
        underCard = cardCover(canvas->deviceTransform(), kCard, PaperStyle{}.radius);
        canvas.restore();
    }

    stage.layer([&] {
        if (light > 0) drawAround(canvas.painter(), {.covered = {underCard}}, [&] {
            for (int i = 0; i < 14; ++i) {
                const double phi = -pi / 2 + 0.2 * (i - 6.5) + 0.03 * std::sin(i + 0.7 * t) * motion;
                const double ex = 1100 * std::cos(phi), ey = 490 + 1100 * std::sin(phi);
                faintPolygon(canvas, QPolygonF({{X - 30, 430}, {X + 30, 430}, {X + 60 + ex, ey}, {X - 60 + ex, ey}}),
                             rgb(0xFFF6D2, 0.13 * light));
            }
            glow(canvas, rgb(0xFFE9A8, 0.5 * light), X, 490, 260);
        });
        const Hop hop = jump(t, 2.0, {.height = 70});
        dressedActor(canvas, reach, shot.avatar, 330, 790, 350,
              {.lift = hop.lift, .light = rgb(0xFFE9A8), .lightAmt = 0.45 * light, .lightAt = QPointF(170, -200),
               .rot = -0.04 * span(t, 1.2, 1.9) + 0.02 * std::sin(1.6 * t) * motion, .scaleX = hop.scaleX,
               .scaleY = hop.scaleY});

        canvas.save();
        canvas.translate(X + shake, 740);
        canvas.scale(1.25, 1.25);
        soft(canvas, oval(-190, -14, 380, 44), rgb(0x5A2E3A, 0.22), 10);
        shade(canvas, rounded(-160, -250, 320, 250, 14), mix(box, rgb(0xFFFFFF), 0.18), box);
        for (int row = 0; row < 4; ++row)
            dotRow(canvas, 5, -130 + (row % 2 == 1 ? 32 : 0), -215 + 60 * row, 65, 9, rgb(0xFFFFFF, 0.22));
        QPainterPath band = newPath();
        band.addRect(QRectF(-22, -250, 44, 250));
        fill(canvas, band, ribbon);
        canvas.restore();

        // The lid's flight runs on past its landing point (p = 1, still in the window's corner)
        // until it has fallen out of the picture for good.
        const double p = std::clamp((t - 1.95) / 1.05, 0.0, kLidGone);
        if (p < kLidGone) {
            const BeatScope beat(canvas, "lid");
            canvas.save();
            canvas.translate(X + shake + 480 * p, 412 - 420 * std::sin(pi * p) + 620 * p * p);
            canvas.rotate(5.2 * p);
            canvas.scale(1.25, 1.25);
            shade(canvas, rounded(-178, -34, 356, 62, 12), mix(box, rgb(0xFFFFFF), 0.3), mix(box, rgb(0x000000), 0.06));
            QPainterPath lidBand = newPath();
            lidBand.addRect(QRectF(-22, -34, 44, 62));
            fill(canvas, lidBand, ribbon);
            for (int d : {-1, 1}) {
                QPainterPath loop = newPath();
                loop.moveTo(0, -34);
                loop.quadTo(110 * d, -150, 120 * d, -40);
                loop.quadTo(60 * d, -10, 0, -34);
                loop.closeSubpath();
                fill(canvas, loop, ribbon);
            }
            fill(canvas, circle(0, -38, 20), mix(ribbon, rgb(0x000000), 0.1));
            canvas.restore();
        }
    }, 1);

    if (!shot.reduceMotion) {
        const QColor shapes[2] = {rgb(0xE8607D), rgb(0xF2C46B)};
        for (int i = 0; i < 70; ++i) {
            const double a = t - 2 - 0.2 * rnd(i, 1);
            if (a <= 0 || a > 3.2)
                continue;
            const double theta = -pi / 2 + 2.2 * (rnd(i, 2) - 0.5);
            const double v = 300 + 620 * rnd(i, 3);
            const double d = v * (1 - std::exp(-2 * a)) / 2;
            const double x = 800 + d * std::cos(theta), y = 490 + d * std::sin(theta) + 60 * a * a;
            const double q = span(a, 2.0, 3.2);
            if (i % 3 != 0)
                sparkle(canvas, rgb(0xFFF8DC, 1 - q), x, y, 5 + 7 * rnd(i, 4));
            else
                smallFill(canvas, shot.partner ? heartPath(x, y, 22) : starPath(x, y, 11), faded(shapes[i % 2], 1 - q));
        }
    }

    if (c > 0) {
        canvas.save();
        canvas.translate(centre.x(), centre.y());
        canvas.scale(0.25 + 0.75 * c, (0.08 + 0.92 * u) * (0.25 + 0.75 * c));
        canvas.translate(-centre.x(), -centre.y());
        paper(canvas, centre, kCard.width(), kCard.height(), {.edge = rgb(0xEAD3C2), .rot = kCardTurn});
        QPainterPath crease = newPath();
        crease.moveTo(centre.x() - 400, centre.y());
        crease.lineTo(centre.x() + 400, centre.y());
        stroke(canvas, crease, rgb(0xC9AE9E, 0.35 * (1 - span(t, 3.2, 3.8))), 2);
        canvas.restore();
        words(shot, centre, rgb(0x6D4652), 710, 210, span(t, 3.2, 4.1), {.rot = kCardTurn});
    }

    stage.end();
    vignette(shot, rgb(0x7A4038), 0.22);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(gift, zq::gift)
