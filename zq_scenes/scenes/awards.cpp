// The awards scene: spotlights close in on a rising trophy, the sender steps into the light and the
// message pops in above the stage while gold confetti falls.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/velvet.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>

#include <cmath>
#include <initializer_list>

namespace zq {
namespace {

using namespace kit;

QPainterPath cupPath()
{
    QPainterPath cup = newPath();
    cup.moveTo(-62, -330);
    cup.lineTo(62, -330);
    cup.quadTo(58, -236, 12, -222);
    for (const QPointF &p : {QPointF(12, -190), QPointF(44, -178), QPointF(44, -162), QPointF(-44, -162),
                             QPointF(-44, -178), QPointF(-12, -190), QPointF(-12, -222)})
        cup.lineTo(p);
    cup.quadTo(-58, -236, -62, -330);
    cup.closeSubpath();
    return cup;
}

void trophy(const Shot &shot, double t)
{
    Canvas &canvas = shot.canvas;
    canvas.save();
    canvas.translate(930, 1060 - 298 * outBack(span(t, 0.7, 1.7)));
    shade(canvas, rounded(-80, -150, 160, 150, 10), rgb(0x5A4470), rgb(0x3E2E52));
    fill(canvas, box(-92, -162, 92, -144), rgb(0x6E5686));
    const QPainterPath cup = cupPath();
    QLinearGradient gold(-62, 0, 62, 0);
    gold.setColorAt(0, rgb(0xC8963C));
    gold.setColorAt(0.35, rgb(0xFFE7A6));
    gold.setColorAt(0.7, rgb(0xE0AC4E));
    gold.setColorAt(1, rgb(0xB8862E));
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    // Our own gradient fill: Qt hands a gradient shape this size to its thread pool in pieces.
    if (!linearFill(p, cup, gold))
        p.fillPath(cup, gold);
    for (double s : {-1.0, 1.0}) {
        QPainterPath handle = newPath();
        handle.moveTo(60 * s, -312);
        handle.quadTo(112 * s, -300, 50 * s, -252);
        stroke(canvas, handle, rgb(0xE0AC4E), 10);
    }
    fill(canvas, shot.partner ? heartPath(0, -280, 44) : starPath(0, -282, 24), rgb(0xFFF6DA));
    const double g = span(wrap(t - 2, 2.6), 0, 0.7);
    if (t > 2 && g < 1 && literalDrawing()) {
        canvas.save();
        canvas.clip(cup);
        fill(canvas, box(220 * g - 110, -340, 220 * g - 76, -150), rgb(0xFFFFFF, 0.6));
        canvas.restore();
    } else if (t > 2 && g < 1) {
        // The glint cut to the cup: a fill clipped by a path goes through a picture on Qt's thread
        // pool, the cut shape through our own fill.
        fill(canvas, cup.intersected(box(220 * g - 110, -340, 220 * g - 76, -150)), rgb(0xFFFFFF, 0.6));
    }
    canvas.restore();
}

void awards(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    QPainter &painter = canvas.painter();
    const std::optional<PixelReach> reach = wholePixelReach(painter);
    const QTransform unstaged = painter.worldTransform();
    Stage stage(shot, 1 + 0.05 * inOut(span(shot.time, 0, 6.2)), 5.2);
    if (!stage.visible())
        return;
    // The curtain above the stage's edge and the floor below it are opaque across the whole view:
    // of the backdrop only the rows about the edge, where both cover part of a pixel, can show.
    const QTransform staged = painter.deviceTransform();
    const bool covered = !literalDrawing() && staged.type() <= QTransform::TxScale && painter.opacity() >= 1
                         && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    painter.save();
    painter.setWorldTransform(unstaged);
    if (covered) {
        const double edge = std::floor(staged.map(QPointF(0, 640)).y());
        const QTransform toDevice = painter.deviceTransform();
        painter.setClipRect(toDevice.inverted().mapRect(QRectF(-1e5, edge - 1, 2e5, 3)), Qt::IntersectClip);
    }
    backdrop(shot, {rgb(0x1A1230), rgb(0x2E2148), rgb(0x4A3460)});
    painter.restore();
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double f = inOut(span(t, 0.9, 2.0));
    const QColor gold = rgb(0xF2C46B);

    // The note card, once it stands still, is opaque: the curtain and the beams under its rows
    // (short of its rounded corners) are hidden by it.
    const QPointF noteAt(720, 235);
    const double noteWidth = 820, noteHeight = 260, noteCorner = 28, appear = span(t, 3.0, 3.6);
    const QRectF underNote = appear >= 1 ? QRectF(noteAt.x() - noteWidth / 2, noteAt.y() - noteHeight / 2 + noteCorner, noteWidth,
                                                  noteHeight - 2 * noteCorner)
                                         : QRectF();

    stage.layer(
        [&] {
            _velvet(canvas, QRectF(QPointF(-bx, -by), QPointF(1440 + bx, 640)), rgb(0x3A2456), 22, 3 * std::sin(0.6 * t) * motion,
                    underNote);
        },
        0.3);
    stage.layer(
        [&] {
            bandedShade(canvas, box(-bx, 640, 1440 + bx, 900 + by).toFillPolygon(), rgb(0x2A1C40), rgb(0x1A1230));
            bandedShade(canvas, polygon({{560, 650}, {880, 650}, {1180, 900 + by}, {260, 900 + by}}).toFillPolygon(), rgb(0xB8324A), rgb(0x8E2440));
        },
        1);

    // The spotlights, each beam followed by its pool.
    const auto pool = [](Canvas &on, double x) { soft(on, oval(x - 235, 717, 470, 90), rgb(0xFFF3C8, 0.2), 14); };
    // Once the beams have closed on the centre their pools stay put, one over the other: blurred
    // once and kept. Beams and pools are one colour, whose blends give the same light in any
    // order, so the three pools are laid together after the beams.
    const bool closed = f >= 1 && !literalDrawing();
    for (int i = 0; i < 3; ++i) {
        const double h = 300 + 420 * i;
        const double x = 720 + 60 * (i - 1) * (1 - f) + 420 * std::sin((1.3 + 0.4 * i) * t + 2.1 * i) * (1 - f) * motion;
        QLinearGradient beam(h, -by - 40, x, 760);
        beam.setColorAt(0, rgb(0xFFF3C8, 0.3));
        beam.setColorAt(1, rgb(0xFFF3C8, 0.07));
        QPainter &p = canvas.painter();
        p.setRenderHint(QPainter::Antialiasing);
        bandedFill(p, QPolygonF({{h - 16, -by - 40}, {h + 16, -by - 40}, {x + 230, 760}, {x - 230, 760}}), beam,
                   {.covered = {wholePixelsWithin(p, underNote)}});
        if (f < 1 && literalDrawing()) {
            pool(canvas, x);
        } else if (f < 1) {
            // A pool only slides along the floor: the one blurred at the centre is kept and moved.
            canvas.save();
            canvas.translate(x - 720, 0);
            SceneSprites::drawKept(
                canvas.painter(), SceneSprites::idOf({0x706F6F6C, 720}), QRectF(720 - 235 - 48, 717 - 48, 470 + 96, 90 + 96), 1,
                [&pool](QPainter &picture) {
                    Canvas inner(picture);
                    pool(inner, 720);
                },
                false);
            canvas.restore();
        } else if (literalDrawing()) {
            SceneSprites::drawKept(
                canvas.painter(), SceneSprites::idOf({0x706F6F6C, x}), QRectF(x - 235 - 48, 717 - 48, 470 + 96, 90 + 96), 1,
                [&pool, x](QPainter &picture) {
                    Canvas inner(picture);
                    pool(inner, x);
                },
                false);
        }
    }
    if (closed) {
        SceneSprites::drawKept(
            canvas.painter(), SceneSprites::idOf({0x706F6F6C, 720, 3}), QRectF(720 - 235 - 48, 717 - 48, 470 + 96, 90 + 96), 1,
            [&pool](QPainter &picture) {
                Canvas inner(picture);
                for (int i = 0; i < 3; ++i)
                    pool(inner, 720);
            },
            false);
    }

    stage.layer(
        [&] {
            trophy(shot, t);
            const double w = outCubic(span(t, 1.1, 2.2));
            const Hop j1 = jump(t, 2.7, {.air = 0.7, .height = 110});
            const Hop j2 = jump(t, 4.3, {.air = 0.62, .height = 60});
            const double b = w < 1 ? 16 * std::abs(std::sin(13 * t)) * (1 - w) : 0;
            // The tint fades and the light grows over a second: the kit would dress a new picture in
            // every frame of it and sample it on Qt's thread pool.
            fadingActor(canvas, reach, shot.avatar, 830 * w - 220, 770, 350,
                  {.lift = j1.lift + j2.lift - b,
                   .light = rgb(0xFFF3C8),
                   .lightAmt = 0.35 * f,
                   .lightAt = QPointF(0, -340),
                   .rot = 0.02 * std::sin(1.5 * t) * motion,
                   .shadow = 1,
                   .scaleX = j1.scaleX * j2.scaleX,
                   .scaleY = j1.scaleY * j2.scaleY,
                   .tint = rgb(0x1A1230, 0.25 * (1 - f))});
        },
        1);

    stage.layer(
        [&] {
            // Heads and shoulders overlap: one opaque shape at a time is far cheaper for Qt to fill
            // than all of them as one path, and the same picture.
            QPainterPath audience = newPath();
            for (int i = 0; i < 16; ++i) {
                const double x = -bx + (1440 + 2 * bx) * i / 15;
                const double y = 900 + 5 * std::sin(i + 2 * t) * motion * span(t, 2.6, 3.0);
                const double r = 62 + 8 * (i % 3);
                if (literalDrawing()) {
                    QPainterPath person = newPath();
                    person.addEllipse(QPointF(x, y), r, r);
                    person.addRect(QRectF(QPointF(x - 80, y + 40), QPointF(x + 80, y + 240)));
                    audience.addPath(person);
                    continue;
                }
                fill(canvas, circle(x, y, r), rgb(0x0E0A1C));
                fill(canvas, box(x - 80, y + 40, x + 80, y + 240), rgb(0x0E0A1C));
            }
            fill(canvas, audience, rgb(0x0E0A1C));
            if (shot.reduceMotion)
                return;
            for (int i = 0; i < 9; ++i) {
                const double p = wrap(3 * rnd(i, 1) + 1.9 * t, 1.6);
                if (p < 0.14)
                    sparkle(canvas, rgb(0xFFFFFF, 0.95), 60 + 1320 * rnd(i, 2), 800 + 60 * rnd(i, 3), 46 * (1 - p / 0.14));
            }
        },
        1.3);

    if (!shot.reduceMotion) {
        const BeatScope beat(canvas, "confetti");
        const QRectF seen = stage.all().adjusted(-20, -20, 20, 20);
        for (int j = 0; j < 80; ++j) {
            const double a = t - 2.6 - 1.4 * rnd(j, 4);
            if (a <= 0)
                continue;
            const QPointF at(1440 * rnd(j, 5) + 40 * std::sin(2 * a + j), (170 + 150 * rnd(j, 6)) * a - 40);
            if (!seen.contains(at)) // a piece is at most 10 units from its centre: this one is out of sight
                continue;
            canvas.save();
            canvas.translate(at.x(), at.y());
            canvas.rotate(4 * a + j);
            canvas.scale(1, std::cos(7 * a + j));
            fill(canvas, j % 4 == 0 ? starPath(0, 0, 10) : box(-8, -4, 8, 4), mix(gold, rgb(0xFFFFFF), 0.5 * rnd(j, 7)));
            canvas.restore();
        }
    }

    noteCard(shot, noteAt, rgb(0x4A2E52), appear, noteHeight, noteWidth, span(t, 3.5, 4.4),
             {.color = rgb(0xFFF8E6), .edge = gold, .rot = 0});
    stage.end();
    vignette(shot, rgb(0x05030E), 0.55);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(awards, zq::awards)
