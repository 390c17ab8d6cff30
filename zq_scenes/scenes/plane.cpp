// The plane scene: the sender throws a paper plane that loops across the sky and opens as a letter.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_paint/path_measure.h"

#include <QPen>

#include <cmath>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

// Paints one frame of a thrown paper plane that turns into a letter, working from the shot's time.
// flightPath gives the route and moundAt the ground's outline, and plane() lays the shapes from
// back to front, so later ones cover earlier ones. The flight's progress Y moves the plane and
// lengthens its trail; when it is complete, Z fades the plane and opens the letter where the route
// ends. The Stage has to exist before its layers are drawn, and it is ended before the vignette is
// laid.
QPainterPath flightPath()
{
    QPainterPath p = newPath();
    p.moveTo(330, 500);
    p.cubicTo(720, 180, 1180, 120, 1210, 380);
    p.cubicTo(1230, 590, 900, 640, 850, 440);
    // The route ends at (760, 345), the point the letter is centred on and scaled about, so the
    // two have to move together.
    p.cubicTo(815, 300, 770, 330, 760, 345);
    return p;
}

// A bell-shaped rise in flat ground, with y growing downwards: 722 at the crest (x = 260), about
// 779 at x = 620 where u is 1, and close to 812 far away.
double moundAt(double x)
{
    const double u = (x - 260) / 360;
    return 812 - 90 * std::exp(-u * u);
}

void plane(const Shot &shot)
{
    backdrop(shot, {rgb(0xCDE9F6), rgb(0xE4F3F2), rgb(0xE9F3DE)});
    Stage stage(shot, 1 + 0.035 * inOut(span(shot.time, 0, 6.4)), 5.4,
                {.camX = -40 * inOut(span(shot.time, 0, 3))});
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;

    stage.layer([&] {
        glow(canvas, rgb(0xFFF6D0, 0.5), 240, 150, 200);
        for (int i = 0; i < 5; ++i) {
            // The range runs from 150 units left of the bleed to 110 right of it, so a cloud jumps
            // back while outside the stage.
            const double x = wrap(370 * i + 40 + (3 * i + 8) * t * motion, 1700 + 2 * bx) - bx - 150;
            cloud(canvas, rgb(0xFFFFFF, 0.85), x, (97 * i) % 260 + 110, 1 + 0.45 * (i % 3));
        }
    }, 0.1);
    stage.layer([&] { fill(canvas, hills(stage, 690, 90, 0.0035, 2), rgb(0xC9E2C0)); }, 0.35);
    stage.layer([&] { fill(canvas, hills(stage, 760, 60, 0.0052, 0.4), rgb(0xAFD3A6)); }, 0.6);
    if (!shot.reduceMotion) {
        stage.layer([&] {
            for (int i = 0; i < 5; ++i) {
                const double x = wrap(130 * i + 60 * t, 1700) - 100, y = 240 + 22 * i + 10 * std::sin(2 * t + i);
                // Wing beat from -1 to 1: at 1 the tips are 9 units above the body, at -1 they are
                // 9 below.
                const double w = std::sin(i + 9 * t);
                QPainterPath bird = newPath();
                bird.moveTo(x - 14, y - 9 * w);
                bird.quadTo(x - 6, y - 6, x, y);
                bird.quadTo(x + 6, y - 6, x + 14, y - 9 * w);
                stroke(canvas, bird, rgb(0x55707A, 0.6), 2.4);
            }
        }, 0.2);
    }

    stage.layer([&] {
        shade(canvas, ridge(bx, by, moundAt), rgb(0x9CC893), rgb(0x86B77F));
        const Hop hop = jump(t, 3.9, {.height = 70});
        // The first lean peaks at t = 0.75 and is back to zero at 0.95, just as the plane leaves;
        // the opposite lean then builds until 1.2 and is gone by 2.
        actor(canvas, shot.avatar, 250, 728, 320,
              {.lift = hop.lift,
               .rot = -0.14 * std::sin(pi * span(t, 0.55, 0.95)) + 0.1 * span(t, 0.95, 1.2) * (1 - span(t, 1.4, 2)),
               .scaleX = hop.scaleX, .scaleY = hop.scaleY});
    }, 1);

    const QPainterPath flight = flightPath();
    // Z starts at 3.05, exactly when Y is complete, so the plane stands at the route's end while
    // it fades.
    const double Y = inOut(span(t, 0.95, 3.05)), Z = span(t, 3.05, 3.75);
    if (Y > 0) {
        const QColor ink = rgb(0x5E8794, 0.55 * (1 - span(t, 3.2, 4.2)));
        if (ink.alpha() > 0) {
            const QPainterPath flown = kit::trim(flight, Y);
            const double length = PathMeasure(flown).totalLength();
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            const QPen pen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            if (literalDrawing()) {
                for (double d = 0; d < length; d += 26)
                    p.strokePath(stretch(flown, d, d + 11), pen);
            } else {
                // The dashes lie apart, so one stroke of them all lays the same pixels; each dash of
                // its own went to Qt's thread pool.
                QPainterPath dashes = newPath();
                // Dashes are 11 long with gaps of 15; the round caps of the 4-unit pen take 2 from
                // each end of a gap, which leaves 11 clear.
                for (double d = 0; d < length; d += 26)
                    dashes.addPath(stretch(flown, d, d + 11));
                strokeOnThread(p, dashes, pen);
            }
        }
    }
    if (t >= 0.95 && Z < 1) {
        const auto [at, angle] = kit::along(flight, Y);
        // Grows from 0.45 to 1.9 along the route, then shrinks to 1.14 as the plane fades.
        const double k = lerp(0.45, 1.9, Y) * (1 - 0.4 * Z);
        canvas.save();
        canvas.translate(at.x(), at.y());
        canvas.rotate(-angle);
        canvas.scale(k, k * (1 - 0.2 * std::sin(9 * Y)));
        fill(canvas, polygon({{70, 0}, {-56, -40}, {-30, 0}, {-56, 40}}), rgb(0xFFFFFF, 1 - Z));
        fill(canvas, polygon({{70, 0}, {-30, 0}, {-46, 26}}), rgb(0xDCE8EC, 1 - Z));
        fill(canvas, polygon({{70, 0}, {-56, -40}, {-30, 0}}), rgb(0xF3F8FA, 1 - Z));
        canvas.restore();
    }

    if (Z > 0) {
        canvas.save();
        canvas.translate(760, 345);
        // The height starts 0.2 after the width, so the letter first spreads as a thin strip and
        // then unfolds. The translations on either side keep its centre fixed.
        canvas.scale(lerp(0.2, 1, outBack(Z)), lerp(0.12, 1, outBack(span(t, 3.25, 3.9))));
        canvas.translate(-760, -345);
        paper(canvas, QPointF(760, 345), 820, 280, {.edge = rgb(0xCFE0E4), .rot = -0.02});
        const QColor crease = rgb(0xB7CCD2, 0.5 * (1 - span(t, 3.8, 4.6)));
        // 46 units either side of the centre, which divides the 280-high sheet into near thirds,
        // like a letter folded twice.
        for (double y : {299.0, 391.0}) {
            QPainterPath line = newPath();
            line.moveTo(350, y);
            line.lineTo(1170, y);
            stroke(canvas, line, crease, 2);
        }
        canvas.restore();
        // Narrow enough that the stamp in the letter's corner never touches the text.
        words(shot, QPointF(760, 345), rgb(0x395D69), 600, 230, span(t, 3.8, 4.7), {.rot = -0.02});
        const double b = outBack(span(t, 4.3, 4.7));
        if (b > 0) {
            const BeatScope beat(canvas, "stamp");
            canvas.save();
            canvas.translate(1105, 250);
            canvas.rotate(0.14);
            canvas.scale(b, b);
            fill(canvas, rounded(-34, -40, 68, 80, 6), rgb(shot.partner ? 0xD1364B : 0x6FB7A8));
            fill(canvas, shot.partner ? heartPath(0, 0, 38) : starPath(0, 0, 20), rgb(0xFFFFFF));
            canvas.restore();
        }
    }

    stage.end();
    vignette(shot, rgb(0x5E8794), 0.16);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(plane, zq::plane)
