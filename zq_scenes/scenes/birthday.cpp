// The birthday scene: a cake slides in, the room dims, five candles light and a card pops up.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <array>
#include <cmath>
#include <optional>
#include <numbers>

namespace zq {
namespace {

using namespace kit;

// Paints one frame of the birthday show from the shot's time alone, carrying nothing over from the
// frame before. birthday() works back to front: backdrop, shelf and garland, the room's dimming,
// then floor, sender and cake, and after them the warm glow, confetti, note card and vignette. The
// dimming is either mixed into the room's colours beforehand or laid over the room as its own
// pass, so what it darkens has to come before the floor. The ignition values drive the flames in
// cake() as well as the light on the sender and the glow.
constexpr std::array<int, 4> kParty{0xE8607D, 0xF2C46B, 0x8CC4B2, 0xB79AD6};
constexpr std::array<int, 5> kCandles{0xE8607D, 0x8CC4B2, 0xF2C46B, 0xB79AD6, 0xE8607D};
constexpr double kShelfShift = 70;
constexpr std::array<int, 5> kJars{0xF7C8D0, 0xFBE3B5, 0xCFE3D2, 0xE3D3EE, 0xF9D2BE};

struct Tier {
    double halfWidth;
    double height;
    int colour;
};
// Listed from the bottom up: cake() starts at the plate's top, -22, and stacks them to tops of
// -132, -228 and -312. The candles' feet are fixed at -358 + 46 = -312, so a changed height means
// moving candles, glows and flames too.
constexpr std::array<Tier, 3> kTiers{{{170, 110, 0xF7C8D0}, {125, 96, 0xFFF3DE}, {82, 84, 0xE3D3EE}}};

// The floor's opaque edge and the floor below it hide every stage row from 708 on, across any
// window.
constexpr double kUnderFloor = 710;

// Takes the right and bottom edges, where rounded and oval take a width and a height: rect(-8, -4,
// 8, 4) is 16 wide and 8 high.
QPainterPath rect(double left, double top, double right, double bottom)
{
    QPainterPath p = newPath();
    p.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
    return p;
}

// The origin is the middle of the cake's foot and up is negative, so the caller places and sizes
// the cake by transform alone.
void cake(Canvas &canvas, double t, double motion, const std::array<double, 5> &ignition)
{
    soft(canvas, oval(-210, -6, 420, 30), rgb(0x5A2E3A, 0.22), 8);
    fill(canvas, rounded(-200, -22, 400, 22, 11), rgb(0xFFFFFF));
    fill(canvas, rect(-16, -6, 16, 4), rgb(0xEAD9D4));
    double bottom = -22;
    for (const Tier &tier : kTiers) {
        const double w = tier.halfWidth, h = tier.height, top = bottom - h;
        const QColor colour = rgb(tier.colour);
        shade(canvas, rounded(-w, top, 2 * w, h, 16), mix(colour, rgb(0xFFFFFF), 0.3), colour);
        QPainterPath icing = newPath();
        icing.moveTo(-w, top + 10);
        icing.lineTo(-w, top + 26);
        for (int k = 0; k < 9; ++k) {
            // Nine drips share the tier's width. Each curve starts and ends 26 below the top, and
            // its control point at 34, 48 or 62 pulls the middle halfway there, to 30, 37 or 44.
            const double p = -w + k * 2 * w / 9, q = p + 2 * w / 9;
            icing.quadTo((p + q) / 2, top + 34 + 14 * (k % 3), q, top + 26);
        }
        icing.lineTo(w, top + 10);
        icing.closeSubpath();
        fill(canvas, icing, rgb(0xFFFFFF, 0.92));
        for (int k = 0; k < 7; ++k)
            fill(canvas, circle(-w + 22 + k * (2 * w - 44) / 6, bottom - 0.34 * h, 5), rgb(kParty[k % 3]));
        bottom = top;
    }
    const BeatScope beat(canvas, "candles");
    for (int j = 0; j < 5; ++j) {
        const double x = -60 + 30 * j;
        fill(canvas, rounded(x - 5, -358, 10, 46, 4), rgb(kCandles[j]));
        if (ignition[j] <= 0)
            continue;
        // The 2 * j sets the candles' flickers apart so that they do not pulse together; with
        // motion at 1, a fully lit flame swings between 0.84 and 1.16.
        const double k = ignition[j] * (1 + 0.16 * std::sin(2 * j + 19 * t * motion));
        glow(canvas, rgb(0xFFC060, 0.5), x, -372, 46 * k);
        QPainterPath flame = newPath();
        flame.moveTo(x, -312 - 82 * k);
        flame.quadTo(x + 12 * k, -370, x, -360);
        flame.quadTo(x - 12 * k, -370, x, -312 - 82 * k);
        flame.closeSubpath();
        fill(canvas, flame, rgb(0xFFE9A8));
    }
}

// A colour drawn under the room's dimming, dimmed in itself: the dimming laid over a pixel is linear
// in the pixel, so each row and shape dimmed in its own colour ends on the pixel the dimming laid
// over them all gives, without that pass over the window.
QColor dimmedBy(const QColor &colour, const QColor &dimming)
{
    // The colour keeps its own alpha, because what shows through it has been dimmed already. At a
    // dimming of 0.34, a red of 255 under the dimming's 58 becomes 0.66 * 255 + 0.34 * 58, about
    // 188.
    return withAlpha(mix(colour, withAlpha(dimming, 1), dimming.alphaF()), colour.alphaF());
}

void birthday(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const double zoom = 1 + 0.045 * inOut(span(shot.time, 1.2, 6.4));
    // The scene clock as the stage will give it, for the dimming folded into the room below.
    const double clock = shot.reduceMotion ? 5.2 : shot.time;
    const double dim = 0.34 * span(clock, 1.6, 2.8);
    const QColor dimming = rgb(0x3A1838, dim);
    // Folded only where nothing but the backdrop and the shelf lies under the dimming, all laid
    // plainly at full strength.
    const QPainter &painter = shot.canvas.painter();
    // Less opacity or another composition mode would break the sum dimmedBy relies on; the dimming
    // then falls to the separate pass below.
    const bool folded = dim > 0 && !literalDrawing() && painter.opacity() >= 1
                        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const auto room = [&](const QColor &colour) { return folded ? dimmedBy(colour, dimming) : colour; };
    backdrop(shot, {room(rgb(0xFFF1D6)), room(rgb(0xFBD9CE)), room(rgb(0xF4BCC6))}, {}, {.floorFrom = shotRow(shot, zoom, kUnderFloor)});
    // This 5.2 must equal the one in clock, or with reduced motion the dimming would belong to
    // another moment than the rest of the scene.
    Stage stage(shot, zoom, 5.2);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;
    std::array<double, 5> ignition{};
    // Each candle takes 0.25 to light and starts 0.2 after its neighbour: the first runs from 1.7
    // to 1.95, the last from 2.5 to 2.75. That is why ignition[4] stands for all five being lit.
    for (int j = 0; j < 5; ++j)
        ignition[j] = span(t, 1.7 + 0.2 * j, 1.95 + 0.2 * j);

    stage.layer([&] {
        // The shelf lies wholly under where the card will stand: no jar pokes out beside it.
        fill(canvas, rounded(80 + kShelfShift, 250, 420, 16, 8), room(rgb(0xD9A58C)));
        for (int i = 0; i < 5; ++i) {
            const double left = 120 + kShelfShift + 82 * i, top = 172 - 16 * (i % 2);
            fill(canvas, rounded(left, top, 54, 250 - top, 12), room(rgb(kJars[i], 0.9)));
            fill(canvas, rect(left + 6, top - 12, left + 48, top), room(rgb(0xB98A7A)));
        }
        QPainterPath garland = newPath();
        garland.moveTo(-bx, 40);
        garland.quadTo(720, 190, 1440 + bx, 40);
        stroke(canvas, garland, room(rgb(0x9A6A6A, 0.5)), 3);
        const MeasuredPath measured(garland);
        // Sixteenths from 1 to 15 leave both ends of the string bare.
        for (int i = 1; i <= 15; ++i) {
            const auto [at, angle] = measured.along(i / 16.0);
            canvas.save();
            canvas.translate(at.x(), at.y());
            canvas.rotate(-angle + 0.08 * std::sin(i + 2 * t * motion));
            QPainterPath pennant = newPath();
            pennant.moveTo(-22, 0);
            pennant.lineTo(22, 0);
            pennant.lineTo(0, 50);
            pennant.closeSubpath();
            fill(canvas, pennant, room(rgb(kParty[i % 4])));
            canvas.restore();
        }
    }, 0.3);

    if (dim > 0 && !folded) {
        QPainterPath all = newPath();
        all.addRect(stage.all());
        fill(canvas, all, dimming);
    }

    stage.layer([&] {
        shade(canvas, rect(-bx, 720, 1440 + bx, 900 + by), rgb(0xC98F76), rgb(0xA9705C));
        fill(canvas, rect(-bx, 708, 1440 + bx, 728), rgb(0xE2B49A));
        const Hop hop = jump(t, 3.5, {.height = 80});
        // The sender is drawn after the dimming and so needs a tint that follows dim. The lean
        // that begins at 1.4 is taken back from 3.3 to 3.6, around the jump at 3.5.
        dressedActor(canvas, reach, shot.avatar, 520, 752, 350,
              {.lift = hop.lift, .light = rgb(0xFFC873), .lightAmt = 0.5 * ignition[4], .lightAt = QPointF(210, -150),
               .rot = 0.06 * span(t, 1.4, 2.2) * (1 - span(t, 3.3, 3.6)) + 0.015 * std::sin(1.5 * t) * motion,
               .scaleX = hop.scaleX, .scaleY = hop.scaleY, .tint = rgb(0x4A2440, 0.6 * dim)});
        canvas.save();
        // The cake comes to rest at 1.4, before the first candle lights at 1.7; the warm glow
        // further down relies on this, being fixed at 1010.
        canvas.translate(lerp(2000, 1010, outBack(span(t, 0.25, 1.4))), 708);
        canvas.scale(1.12, 1.12);
        cake(canvas, t, motion, ignition);
        canvas.restore();
    }, 1);

    glow(canvas, rgb(0xFFB45A, 0.22 * ignition[4]), 1010, 330, 300);

    // The confetti falls behind the note card, never over its words.
    if (!shot.reduceMotion && t >= 3.3) {
        const double fade = span(t, 3.3, 3.9);
        for (int i = 0; i < 40; ++i) {
            // The whole part of h counts finished falls and wrap drops it: h = 1.25 puts the piece
            // at 1000 * 0.25 - 40 = 210. Sway, turn and flip use the unwrapped h.
            const double h = rnd(i, 2) + (0.12 + 0.1 * rnd(i, 1)) * (t - 3.3);
            canvas.save();
            canvas.translate(1440 * rnd(i, 3) + 30 * std::sin(20 * h + i), 1000 * wrap(h, 1) - 40);
            canvas.rotate(30 * h + i);
            canvas.scale(1, std::cos(40 * h + i));
            fill(canvas, rect(-8, -4, 8, 4), rgb(kParty[i % 4], fade));
            canvas.restore();
        }
    }

    const double appear = span(t, 2.7, 3.3);
    if (appear > 0) {
        noteCard(shot, QPointF(520, 250), rgb(0x744359), appear, 250, 760, span(t, 3.2, 4.1),
                 {.color = rgb(0xFFF8EE), .rot = 0.012});
        const double ring = outBack(appear);
        // An even count keeps the two colours alternating where the ring closes.
        for (int i = 0; i < 34; ++i) {
            const double theta = 2 * pi * i / 34;
            const double r = 9 * outBack(span(t, 2.9 + 0.015 * i, 3.3 + 0.015 * i));
            // Dots start 0.015 apart, so the later ones have no size yet while the first ones
            // grow.
            if (r <= 0)
                continue;
            fill(canvas, circle(520 + 384 * std::cos(theta) * ring, 250 + 129 * std::sin(theta) * ring, r),
                 rgb(i % 2 == 0 ? 0xF7A8BC : 0xFFFFFF));
        }
    }

    stage.end();
    vignette(shot, rgb(0x5A2440), 0.3);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(birthday, zq::birthday)
