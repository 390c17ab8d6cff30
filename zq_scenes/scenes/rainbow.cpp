// The rainbow scene: the rain stops, a rainbow draws itself and the sender slides down it.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_b/rainbow_glow.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include "zq_paint/geometry.h"

#include <QPainterPathStroker>

#include <array>
#include <cmath>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 7> kBands{0xEE6B7B, 0xF59F5B, 0xF7D267, 0x8DCB8E, 0x6FB7E3, 0x8E8ADB, 0xC08AD6};

struct Puff {
    double dx;
    double dy;
    double s;
};
constexpr std::array<Puff, 5> kBank{{{-330, 40, 1.9}, {300, 50, 1.7}, {-60, 96, 2.4}, {-180, -70, 1.5}, {160, -80, 1.6}}};

// The hills: base, height and wave. A ridge lies at most 0.35 of its height below its base.
struct Hill {
    double base, amp, freq, phase;
    constexpr double lowest() const { return base + 0.35 * amp; }
};
constexpr Hill kFar{700, 70, 0.004, 0.8}, kNear{770, 46, 0.0052, 2.6};
// Every stage row below these is hidden for good: by the far hill, and by the near one, opaque
// both and wider than any window (the stage has no camera, so both lie where the stage puts them).
constexpr double kUnderFar = kFar.lowest() + 2, kUnderNear = kNear.lowest() + 2;

// An opaque shape as wide as the window, however tall: our scan converter lays its rows, where
// kit::fill leaves a tall opaque shape to Qt.
void wideFill(Canvas &canvas, const QPainterPath &path, const QColor &colour)
{
    if (literalDrawing()) {
        fill(canvas, path, colour);
        return;
    }
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    if (!solidFill(p, path, colour))
        p.fillPath(path, colour);
}

constexpr double kBandWidth = 35;

// The sender rides the rainbow on the second band, at a size whose head stays inside the window
// on the crest, overshoot and all; it grows to 310 as it lands.
constexpr double kSlide = 560, kCrest = 800 - kSlide, kOnArc = 230;

QPainterPath bandArc(int i)
{
    const double r = 600 - 34 * i;
    QPainterPath arc = newPath();
    addArc(arc, QRectF(720 - r, 800 - r, 2 * r, 2 * r), std::numbers::pi, std::numbers::pi, true);
    return arc;
}

// A band once drawn whole is the same outline in every frame: its stroke's outline is worked out
// once. False where the stroke is not filled as its outline (see solidOutline).
bool wholeBand(QPainter &p, int i)
{
    static const std::array<QPainterPath, kBands.size()> outlines = [] {
        std::array<QPainterPath, kBands.size()> all;
        QPainterPathStroker stroker(QPen(Qt::black, kBandWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int k = 0; k < int(all.size()); ++k)
            all[size_t(k)] = stroker.createStroke(bandArc(k));
        return all;
    }();
    if (literalDrawing() || !(kBandWidth * deviceScale(p.deviceTransform()) > 1.5))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    return solidFill(p, outlines[size_t(i)], rgb(kBands[size_t(i)]));
}

void rainbow(const Shot &shot)
{
    const double zoom = 1 + 0.035 * inOut(span(shot.time, 0, 6.4));
    backdrop(shot, {rgb(0xBFE3F7), rgb(0xDDEBFA), rgb(0xEFE3F6), rgb(0xFBEFE2)}, {0, 0.4, 0.75, 1}, {.floorFrom = shotRow(shot, zoom, kUnderFar)});
    Stage stage(shot, zoom, 5.4);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion;
    const double pi = std::numbers::pi;

    // The card's opaque middle while it shows: what is laid there before it never shows.
    QRect card;
    if (!literalDrawing() && span(t, 3.4, 4.0) > 0) {
        canvas.save();
        canvas.translate(720, 520 + 6 * std::sin(1.2 * t) * motion);
        const double d = outBack(span(t, 3.4, 4.0));
        canvas.scale(d, d);
        card = cardCover(canvas.painter().deviceTransform(), QRectF(-360, -105, 720, 210), 60);
        canvas.restore();
    }

    stage.layer([&] {
        const QColor sunLight = rgb(0xFFF1B8, 0.5 * span(t, 0.3, 1.6));
        if (!(span(t, 0.3, 1.6) < 1 && addWideGlow(canvas.painter(), sunLight, QPointF(1150, 170), 230)))
            glow(canvas, sunLight, 1150, 170, 230);
        QPainterPath sun = newPath();
        sun.addEllipse(QPointF(1150, 170), 66, 66);
        fill(canvas, sun, rgb(0xFFF6D6, span(t, 0.3, 1.2)));
    }, 0.08);

    const double rain = 1 - span(t, 0, 1.4);
    if (!shot.reduceMotion && rain > 0) {
        for (int i = 0; i < 60; ++i) {
            const double x = 1640 * rnd(i, 1) - 100, y = wrap(900 * rnd(i, 2) + 900 * t, 900);
            QPainterPath streak = newPath();
            streak.moveTo(x, y);
            streak.lineTo(x - 8, y + 30);
            stroke(canvas, streak, rgb(0x7FA6C9, 0.4 * rain), 2.5);
        }
    }

    stage.layer([&] {
        // Cut off where the near hill hides it.
        const double bottom = literalDrawing() ? stage.bleedY : kUnderNear + 10 - 900;
        wideFill(canvas, hillsPath(stage.bleedX, bottom, kFar.base, kFar.amp, kFar.freq, kFar.phase), rgb(0xBFE0B4));
    }, 0.3);

    stage.layer([&] {
        const BeatScope beat(canvas, "rainbow");
        for (int i = 0; i < int(kBands.size()); ++i) {
            const double drawn = inOut(span(t, 0.7 + 0.09 * i, 2.2 + 0.09 * i));
            if (drawn <= 0 || (drawn >= 1 && wholeBand(canvas.painter(), i)))
                continue;
            stroke(canvas, trim(bandArc(i), drawn), rgb(kBands[size_t(i)]), kBandWidth);
        }
        const double q = inOut(span(t, 0.7, 2.2));
        if (q > 0 && q < 1) {
            const double theta = pi + pi * q;
            sparkle(canvas, rgb(0xFFFFFF), 720 + 500 * std::cos(theta), 800 + 500 * std::sin(theta), 40);
        }
        {
            // Not below the near hill, which hides it.
            const QColor light = rgb(0xFFFFFF, 0.1 * span(t, 2, 3));
            QPainter &p = canvas.painter();
            const bool brightening = span(t, 2, 3) < 1;
            Hints hidden;
            hidden.floorFrom = kUnderNear;
            if (!brightening)
                hidden.covered = {card};
            const bool laid = addWideGlow(p, light, QPointF(720, 500), 500, hidden, brightening ? nullptr : &SceneSprites::store());
            if (!laid) {
                canvas.save();
                if (!literalDrawing())
                    clipTo(canvas.painter(), QRectF(QPointF(-1e4, -1e4), QPointF(1e4, kUnderNear)));
                glow(canvas, light, 720, 500, 500);
                canvas.restore();
            }
        }
    }, 0.5);

    stage.layer([&] { wideFill(canvas, hills(stage, kNear.base, kNear.amp, kNear.freq, kNear.phase), rgb(0xA6D29C)); }, 0.75);

    stage.layer([&] {
        const double c = outCubic(span(t, 0, 1.5)), s = std::sin(0.3 * t);
        cloud(canvas, rgb(0xFFFFFF, 0.95), 420 - 360 * c, 250, 2.3);
        cloud(canvas, rgb(0xFFFFFF, 0.95), 900 + 430 * c, 300, 2);
        cloud(canvas, rgb(0xFFFFFF), 120 + 14 * s * motion, 770, 2.4);
        cloud(canvas, rgb(0xFFFFFF), 1310 - 14 * s * motion, 780, 2.4);
    }, 0.9);

    stage.layer([&] {
        if (t < 2.4) {
            const double b = outBack(span(t, 1.8, 2.3));
            if (b > 0) // before its pop-up the figure has no size at all
                actor(canvas, shot.avatar, 720, kCrest - 8 + 120 * (1 - b), kOnArc * b, {.shadow = 0});
            return;
        }
        const double p = inCubic(span(t, 2.5, 3.5));
        const Hop hop = jump(t, 3.55, {.air = 0.5, .height = 70});
        const double size = kOnArc + (310 - kOnArc) * span(t, 3.5, 3.9);
        if (p < 1) {
            const double a = lerp(1.5 * pi, 1.97 * pi, p);
            actor(canvas, shot.avatar, 720 + kSlide * std::cos(a), 800 + kSlide * std::sin(a), size,
                  {.lift = hop.lift, .rot = 0.7 * (a - 1.5 * pi), .shadow = 0, .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
        } else {
            actor(canvas, shot.avatar, 1300, 808, size,
                  {.lift = hop.lift, .rot = 0, .shadow = 1, .scaleX = hop.scaleX, .scaleY = hop.scaleY});
        }
    }, 1);

    if (span(t, 3.4, 4.0) > 0) {
        const double d = outBack(span(t, 3.4, 4.0)), w = 6 * std::sin(1.2 * t) * motion;
        // Most of the bank lies under the card laid next, opaque: what it hides is left out.
        drawAround(canvas.painter(), {.covered = {card}}, [&] {
            for (const Puff &puff : kBank)
                cloud(canvas, rgb(0xFFFFFF, 0.96), 720 + puff.dx * d, 520 + puff.dy * d + w, puff.s * d);
        });
        paper(canvas, QPointF(720, 520 + w), 720, 210, {.radius = 60, .scale = d, .shadow = 0.12});
        words(shot, QPointF(720, 520 + w), rgb(0x435C76), 640, 180, span(t, 3.9, 4.7), {.scale = d});
    }

    if (!shot.reduceMotion) {
        const double a = 0.9 * span(t, 2.2, 3.0);
        for (int i = 0; i < 24 && a > 0; ++i) {
            const double theta = pi + pi * rnd(i, 3), r = 380 + 240 * rnd(i, 4);
            const double z = 7 * (0.5 + 0.5 * std::sin(2 * i + 3 * t));
            sparkle(canvas, rgb(0xFFFFFF, a), 720 + r * std::cos(theta), 800 + r * std::sin(theta), z);
        }
    }

    stage.end();
    vignette(shot, rgb(0x7A8FB5), 0.16);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(rainbow, zq::rainbow)
