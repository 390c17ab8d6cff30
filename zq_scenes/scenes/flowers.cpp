// The flowers scene: a spring meadow blooms around the sender while a note card opens in a wreath.
#include "zq_raster/raster.h"
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/blossom.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/small_fill.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_paint/geometry.h"

#include <QRadialGradient>

#include <array>
#include <cmath>
#include <optional>
#include <numbers>
#include <span>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 6> kPalette{0xE889A8, 0xF2C46B, 0xB79AD6, 0xFFFFFF, 0xF4A3A0, 0xF7D98B};

// The first hill hides every row of the stage below this one (it reaches down to 592).
constexpr double kUnderHills = 600;

// The meadow's edge: the row flowers stand on it.
double ground(double x) { return 700 - 26 * std::sin((x + 200) * 0.0032); }

constexpr std::array<double, 5> kWreathPetals{0, 1.257, 2 * 1.257, 3 * 1.257, 4 * 1.257};

// Round petals about a round heart. The heart is opaque and covers the gap the petals leave in the
// middle, so the petals are one outline, filled in one pass, not a disc each; the literal drawing
// lays the discs one by one.
void blossom(Canvas &canvas, QPointF centre, std::span<const double> petals, double distance, double radius,
             const QColor &colour, double heart)
{
    if (literalDrawing()) {
        for (const double a : petals)
            fill(canvas, circle(centre.x() + distance * std::cos(a), centre.y() + distance * std::sin(a), radius), colour);
    } else {
        fill(canvas, ringOfDiscs(centre, petals, distance, radius), colour);
    }
    fill(canvas, circle(centre.x(), centre.y(), heart), rgb(0xF2C96B));
}

// The device rows the first hill hides, across the whole reach: nothing laid there shows.
QRect underHills(QPainter &painter)
{
    const QTransform device = painter.deviceTransform();
    const QRect reach = Canvas::reachableDeviceRect(painter);
    const double row = device.map(QPointF(0, kUnderHills)).y();
    if (device.type() > QTransform::TxScale || !(device.m22() > 0) || !(row < reach.bottom()))
        return {};
    return QRect(QPoint(reach.left(), int(std::ceil(std::max(row, double(reach.top()))))), reach.bottomRight());
}

// The note card, once whole and opaque, is laid over everything before it.
constexpr QPointF kCardCentre(830, 350);
constexpr double kCardHeight = 250, kCardWidth = 800, kCardTurn = -0.02;
// Where the sender stands, and how far from it a front flower's stem keeps its blossom off the body.
constexpr double kSenderX = 330, kSenderClear = 150;

// The device pixels the whole card surely covers.
QRect underCard(QPainter &painter)
{
    QTransform card;
    card.translate(kCardCentre.x(), kCardCentre.y());
    card.rotateRadians(kCardTurn);
    return cardCover(card * painter.deviceTransform(), QRectF(-kCardWidth / 2, -kCardHeight / 2, kCardWidth, kCardHeight), 28);
}

QPainterPath ellipseAt(double x, double y, double w, double h) { return oval(x - w / 2, y - h / 2, w, h); }

// The device pixels the opaque sun surely covers.
QRect underSun(QPainter &painter, double sy, double radius)
{
    return cardCover(QTransform::fromTranslate(1120, sy) * painter.deviceTransform(), QRectF(-radius, -radius, 2 * radius, 2 * radius),
                     radius);
}

void _flower(Canvas &canvas, const QColor &colour, bool heart, double x, double y, double height, double head,
             double growth, double sway)
{
    if (growth <= 0)
        return;
    const double p = outCubic(span(growth, 0, 0.7));
    const double length = height * p;
    const QPointF top(x + sway * p, y - length);
    QPainterPath stem = newPath();
    stem.moveTo(x, y);
    stem.quadTo(x - 10 + 0.3 * sway, y - 0.55 * length, top.x(), top.y());
    stroke(canvas, stem, rgb(0x7FA36F), std::max(2.5, 0.2 * head));
    if (length > 0.35 * height)
        fill(canvas, ellipseAt(x - 12 + 0.2 * sway, y - 0.32 * height, 1.3 * head, 0.55 * head), rgb(0x8DB37C));
    const double open = outBack(span(growth, 0.55, 1));
    if (open <= 0)
        return;
    const double h = head * open;
    if (heart) {
        fill(canvas, heartPath(top.x(), top.y(), 2.1 * h), colour);
        return;
    }
    std::array<double, 6> petals{};
    for (int k = 0; k < 6; ++k)
        petals[k] = k * std::numbers::pi / 3 + 0.01 * sway;
    blossom(canvas, top, petals, 0.62 * h, 0.52 * h, colour, 0.38 * h);
}

void flowers(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const double zoom = 1 + 0.04 * inOut(span(shot.time, 0, 6.2));
    backdrop(shot, {rgb(0xFFEFD6), rgb(0xFCE1CF), rgb(0xE3EDCD), rgb(0xCFE3BD)}, {0, 0.4, 0.72, 1}, {.floorFrom = shotRow(shot, zoom, kUnderHills)});
    Stage stage(shot, zoom, 5.2);
    if (!stage.visible())
        return;
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double pi = std::numbers::pi;

    stage.layer([&] {
        const double p = outCubic(span(t, 0, 2.2));
        const double sy = 330 - 120 * p;
        const QColor ray = rgb(0xFFF6D8, 0.1 * p);
        // The sun's disc, and the card once it stands whole, hide a good part of the rays.
        const bool cardWhole = span(t, 2.5, 3.1) >= 1;
        const QRect sun = underSun(canvas.painter(), sy, 62), card = cardWhole ? underCard(canvas.painter()) : QRect();
        Hints behind;
        behind.covered = {sun, card};
        behind.floorFrom = kUnderHills;
        for (int i = 0; i < 12 && ray.alpha() > 0; ++i) {
            const double a = i * pi / 6 + 0.05 * t * motion;
            faintLine(canvas, QPointF(1120, sy), QPointF(1120 + 900 * std::cos(a), sy + 900 * std::sin(a)), ray, 46, behind);
        }
        // The sun's light spans a good part of the window: added straight into the picture, above
        // the hills, where the kit would stretch and add a picture of it through a clip.
        // Once the card stands whole, the risen sun's light stops well above the hills and the card
        // hides a good part of it.
        const QRect hidden = cardWhole ? card : underHills(canvas.painter());
        if (!addGlow(canvas.painter(), rgb(0xFFE9A8, 0.3), 1120, sy, 210, hidden)) {
            canvas.save();
            if (!literalDrawing())
                clipTo(canvas.painter(), QRectF(QPointF(-1e4, -1e4), QPointF(1e4, kUnderHills)));
            glow(canvas, rgb(0xFFE9A8, 0.3), 1120, sy, 210);
            canvas.restore();
        }
        fill(canvas, circle(1120, sy, 62), rgb(0xFFF4CF));
    }, 0.08);

    stage.layer([&] {
        for (int i = 0; i < 4; ++i) {
            const double x = wrap(420 * i + 80 + 9 * t * motion, 1640 + 2 * bx) - bx - 100;
            cloud(canvas, rgb(0xFFFFFF, 0.7), x, i % 2 == 0 ? 120 : 190, 0.9 + 0.25 * (i % 3));
        }
    }, 0.14);
    // Each hill closed a little below the lowest point of the opaque one laid over it next.
    // Below its own lowest point (base + 0.35 amp) a hill is whole rows of one colour: from the
    // next whole device row on they are filled apart, so that neither part is too tall for our
    // own fill and the picture is the same.
    const auto hill = [&](double closedAt, double base, double amp, double freq, double phase, const QColor &colour) {
        if (literalDrawing()) {
            fill(canvas, hills(stage, base, amp, freq, phase), colour);
            return;
        }
        const QTransform device = canvas.painter().deviceTransform();
        if (device.type() <= QTransform::TxScale && device.m22() > 0) {
            const double row = std::ceil(device.map(QPointF(0, base + 0.35 * amp)).y()) + 1;
            const double split = (row - device.dy()) / device.m22();
            if (split < closedAt) {
                fill(canvas, hillsPath(bx, split - 900, base, amp, freq, phase), colour);
                fill(canvas, box(-bx, split, 1440 + bx, closedAt), colour);
                return;
            }
        }
        fill(canvas, hillsPath(bx, closedAt - 900, base, amp, freq, phase), colour);
    };
    stage.layer([&] { hill(651, 560, 90, 0.0046, 0.4, rgb(0xBFD9AE)); }, 0.3);
    stage.layer([&] { hill(736, 620, 60, 0.0061, 2.3, rgb(0xA9CB98)); }, 0.5);

    // The front row stands before the sender: a flower that would open on its body grows beside it,
    // on the side it stood, and blooms when it would have.
    const auto row = [&](int n, double offset, double scale, int b, double d0, bool beforeSender = false) {
        return [&, n, offset, scale, b, d0, beforeSender] {
            for (int i = 0; i < n; ++i) {
                const double spread = -bx + (i + rnd(i, b)) * (1440 + 2 * bx) / n;
                const double start = d0 + 1.1 * std::abs(spread - 720) / 720 + 0.35 * rnd(i, b + 1);
                const double x = beforeSender && std::abs(spread - kSenderX) < kSenderClear
                                     ? kSenderX + std::copysign(kSenderClear, spread - kSenderX)
                                     : spread;
                _flower(canvas, rgb(kPalette[(i + b) % 6]), shot.partner && i % 3 == 0, x, ground(x) + offset,
                        (80 + 130 * rnd(i, b + 2)) * scale, (19 + 12 * rnd(i, b + 3)) * scale,
                        span(t, start, start + 1.1), 9 * scale * std::sin(1.3 * i + 1.5 * t * motion + b));
            }
        };
    };

    stage.layer(row(22, -26, 0.6, 3, 0.2), 0.7);
    stage.layer([&] {
        shade(canvas, ridge(bx, by, ground), rgb(0x9CC489), rgb(0x7FAE74));
    }, 0.8);
    stage.layer(row(18, 6, 0.85, 7, 0.45), 0.9);
    stage.layer([&] {
        const Hop hop = jump(t, 3.9, {.height = 60});
        dressedActor(canvas, reach, shot.avatar, kSenderX, 1000 - 240 * outBack(span(t, 1.5, 2.2)), 330,
              {.lift = hop.lift, .light = rgb(0xFFE6A8), .lightAmt = 0.22, .lightAt = QPointF(120, -200),
               .rot = 0.02 * std::sin(1.5 * t) * motion, .scaleX = hop.scaleX, .scaleY = hop.scaleY});
    }, 1);

    // The drifting petals pass behind the note card, never over its words.
    const double petalAlpha = 0.8 * span(t, 0.8, 1.8);
    if (!shot.reduceMotion && petalAlpha > 0) {
        for (int i = 0; i < 34; ++i) {
            const double u = wrap((0.11 + 0.08 * rnd(i, 12)) * t + rnd(i, 13), 1);
            canvas.save();
            canvas.translate(-bx + (1440 + 2 * bx) * u, 120 + 620 * rnd(i, 14) + 40 * std::sin(9 * u + i));
            canvas.rotate(12 * u + i);
            smallFill(canvas, oval(-7.5, -4, 15, 8), rgb(kPalette[i % 6], petalAlpha));
            canvas.restore();
        }
    }

    noteCard(shot, kCardCentre, rgb(0x6A4458), span(t, 2.5, 3.1), kCardHeight, kCardWidth, span(t, 3.1, 4.0),
             {.edge = rgb(0xE9C9D2), .rot = kCardTurn});

    if (span(t, 2.5, 3.1) > 0) {
        const BeatScope beat(canvas, "wreath");
        for (int i = 0; i < 26; ++i) {
            const double a = 2 * pi * i / 26;
            const double s = outBack(span(t, 2.9 + 0.035 * i, 3.5 + 0.035 * i)) * (11 + 8 * rnd(i, 9));
            if (s <= 0)
                continue;
            const QPointF at(830 + 425 * std::cos(a), 350 + 148 * std::sin(a));
            if (i % 2 == 1) {
                fill(canvas, ellipseAt(at.x(), at.y(), 2.2 * s, s), rgb(0x8DB37C));
            } else if (shot.partner) {
                fill(canvas, heartPath(at.x(), at.y(), 2.2 * s), rgb(0xD1364B));
            } else {
                blossom(canvas, at, kWreathPetals, 0.6 * s, 0.5 * s, rgb(kPalette[i % 6]), 0.34 * s);
            }
        }
    }

    stage.layer(row(9, 150, 1.7, 11, 0.7, true), 1.25);

    stage.end();
    vignette(shot, rgb(0x6F8A5C), 0.18);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(flowers, zq::flowers)
