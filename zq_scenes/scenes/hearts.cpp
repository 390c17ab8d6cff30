// The hearts scene: a big heart draws itself in a pink haze and holds the message.
#include "zq_scenes/scenes/hearts.h"
#include "zq_raster/raster.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/cinema_a/lit_backdrop.h"
#include "zq_scenes/cinema_a/sparse_blur.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"

#include <QPen>

#include <array>
#include <cmath>
#include <optional>
#include <numbers>

namespace zq {

// Paints one whole frame from the shot's time, with nothing carried over but kept pictures of
// blurred hearts. After the backdrop, the calls run from back to front: drifting glows, small
// sharp hearts, the big heart with its bow, the avatar, the words, large blurred hearts and the
// vignette. Call order is paint order, so moving a block changes what covers what. The function
// below sizes the kept pictures that the `rising` lambda draws.
QRectF heartHazeBounds(double size, double sigma)
{
    // Three sigmas and a little: the literal blur stops at three sigmas and two device pixels.
    const double reach = 3 * sigma + 4;
    // The box grows on each side: a sigma of 16 adds 3 * 16 + 4 = 52 units.
    return heartPath(0, 0, size).boundingRect().adjusted(-reach, -reach, reach, reach);
}

namespace {

using namespace kit;

void hearts(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const QList<QColor> sky{rgb(0xFDEDEE), rgb(0xF7CBD6), rgb(0xE9A3BB)};
    // The haze's glows span the whole window: added to the backdrop as it is written where the picture allows.
    const std::optional<LitBackdrop> lit = LitBackdrop::on(shot.canvas.painter(), shot.size);
    // With `lit` set, the sky is painted only by `lit->paint` in the first layer, which must
    // therefore stay first or it would cover what came before.
    if (!lit)
        backdrop(shot, sky);
    Stage stage(shot, 1 + 0.045 * inOut(span(shot.time, 0, 6.2)), 5);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;
    const QColor accent = rgb(shot.partner ? 0xD1364B : 0xE0718F);
    const quint64 accentKey = shot.partner ? 1 : 0;

    stage.layer([&] {
        std::array<WhiteLight, 26> lights{};
        // The lights are handed over in device pixels, so the transform is read inside the layer,
        // where it includes the stage's own.
        const QTransform toDevice = canvas->deviceTransform();
        const double scale = deviceScale(toDevice);
        for (int i = 0; i < 26; ++i) {
            const QColor colour = rgb(0xFFFFFF, 0.1 + 0.05 * std::sin(i + 0.8 * t * motion));
            const double x = -bx + rnd(i, 1) * (1440 + 2 * bx) + 30 * std::sin(0.3 * t * motion + i), y = 900 * rnd(i, 2);
            const double r = 40 + 70 * rnd(i, 3);
            if (!lit)
                glow(canvas, colour, x, y, r);
            else
                lights[size_t(i)] = {toDevice.map(QPointF(x, y)), 1.6 * r * scale, colour.alphaF()};
        }
        if (lit)
            lit->paint(sky, {}, lights);
    }, 0.1);

    // Returns a drawing closure that runs after this call has ended, hence `n` to `sigma` are
    // captured by value. `b` picks the random columns b to b + 4, so 10 and 20 give two unrelated
    // fields.
    const auto rising = [&](int n, double S, double A, int b, double sigma) {
        return [&, n, S, A, b, sigma] {
            for (int i = 0; i < n; ++i) {
                const double u = wrap((0.07 + 0.06 * rnd(i, b)) * t * motion + rnd(i, b + 1), 1);
                const double x = -bx + rnd(i, b + 2) * (1440 + 2 * bx) + 34 * std::sin(8 * u + i);
                // Runs from 80 units past the bottom bleed (u = 0) to 120 past the top (u = 1), so
                // the wrap's jump happens out there.
                const double y = by + 980 - u * (2 * by + 1100);
                const double size = S * (0.7 + 0.8 * rnd(i, b + 3));
                // Sharp hearts are filled afresh in each frame and ignore `A`.
                if (sigma <= 0) {
                    fill(canvas, heartPath(x, y, size), mix(accent, rgb(0xFFFFFF), 0.5 * rnd(i, b + 4)));
                    continue;
                }
                // A blurred heart looks the same all the way up: blurred once, then only placed. Its
                // picture holds the heart and its blur, no clear square around them: every pixel of
                // it is laid in every frame.
                canvas.save();
                canvas.translate(x, y);
                // The id must name everything that changes the picture: without `accentKey`, both
                // accents would share one. Position stays out of it, as the translation handles
                // that.
                SceneSprites::drawKept(
                    canvas.painter(), SceneSprites::idOf({104, double(accentKey), size, sigma, A}),
                    heartHazeBounds(size, sigma), 1,
                    [&](QPainter &picture) {
                        Canvas inner(picture);
                        soft(inner, heartPath(0, 0, size), faded(accent, A), sigma);
                    },
                    false);
                canvas.restore();
            }
        };
    };
    stage.layer(rising(26, 20, 0.5, 10, 0), 0.3);
    stage.layer([&] {
        canvas.save();
        canvas.translate(760, 370);
        // The beat's strength fades in from 2, after the outline closes at 1.9, so the heart
        // doesn't jump in size.
        const double beat = 1 + 0.018 * std::sin(3.2 * t * motion) * span(t, 2, 2.6);
        canvas.scale(beat, beat);
        // Both halves run from the bottom tip to the top notch, so trimming them by the same `g`
        // draws them evenly until they meet.
        QPainterPath left = newPath(), right = newPath();
        left.moveTo(0, 300);
        left.cubicTo(-520, 20, -330, -330, 0, -150);
        right.moveTo(0, 300);
        right.cubicTo(520, 20, 330, -330, 0, -150);
        const double g = inOut(span(t, 0.3, 1.9));
        if (g >= 1) {
            // The added curve is the right half backwards, its control points swapped, which makes
            // one closed outline.
            QPainterPath filling = left;
            filling.cubicTo(330, -330, 520, 20, 0, 300);
            filling.closeSubpath();
            fill(canvas, filling, rgb(0xFFF8F4, 0.9 * span(t, 1.8, 2.4)));
        }
        for (const QPainterPath *side : {&left, &right}) {
            const QPainterPath drawn = trim(*side, g);
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            const QPen halo(faded(accent, 0.35), 30, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            if (!sparseSoftStroke(p, drawn, halo, 18))
                softStroke(p, drawn, halo, 18);
            stroke(canvas, drawn, accent, 22);
            // The highlight stays within the line: shifted by 5 and 2.5 to each side, it reaches
            // 7.5 of the 11 available.
            stroke(canvas, drawn.translated(-3, -4), rgb(0xFFFFFF, 0.35), 5);
        }
        if (g >= 1) {
            const BeatScope bow(canvas, "bow");
            const double o = outBack(span(t, 1.9, 2.4));
            for (int s : {-1, 1}) {
                QPainterPath loop = newPath();
                loop.moveTo(0, -150);
                loop.quadTo(90 * s * o, -150 - 100 * o, 120 * s * o, -150);
                loop.quadTo(70 * s * o, -110, 0, -150);
                loop.closeSubpath();
                fill(canvas, loop, accent);
            }
            // Drawn after the loops to cover the point where they meet.
            QPainterPath knot = newPath();
            knot.addEllipse(QPointF(0, -150), 20 * o, 20 * o);
            fill(canvas, knot, mix(accent, rgb(0x000000), 0.12));
        } else {
            for (const QPainterPath *side : {&left, &right}) {
                const QPointF at = along(*side, g).first;
                sparkle(canvas, rgb(0xFFFFFF, 0.95), at.x(), at.y(), 22);
            }
        }
        canvas.restore();
    }, 0.8);

    stage.layer([&] {
        const Hop hop = jump(t, 3.8, {.height = 55});
        plainActor(canvas, reach, shot.avatar, 440 * outBack(span(t, 0.5, 1.3)) - 200, 800, 340,
              {.lift = hop.lift, .rot = 0.05 + 0.025 * std::sin(1.7 * t) * motion, .scaleX = hop.scaleX,
               .scaleY = hop.scaleY});
        // Leaves only this layer's lambda; the words and front hearts still follow.
        if (shot.reduceMotion)
            return;
        for (int i = 0; i < 6; ++i) {
            const double p = span(t, 1.5 + 0.42 * i, 2.5 + 0.42 * i);
            if (p <= 0 || p >= 1)
                continue;
            const double s = std::sin(pi * p);
            // Halfway, at p = 0.5, the heart is at (465, 350), 46 in size and at 0.75 opacity.
            fill(canvas, heartPath(330 + 270 * p, 590 - 260 * p - 110 * s, 30 + 16 * s), faded(accent, 1 - p * p));
        }
    }, 1);

    // Over the hearts the sender sends into the big one; its box keeps inside the heart at every
    // height and below the bow's knot.
    words(shot, QPointF(760, 365), rgb(0x8A2F50), 440, 230, span(t, 2.5, 3.5), {.big = 60});

    stage.layer(rising(7, 110, 0.3, 20, 16), 1.5);

    stage.end();
    vignette(shot, rgb(0x9A3A5E), 0.25);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(hearts, zq::hearts)
