// The fairground scene: a fair at dusk with a Ferris wheel, chasing lights and fireworks.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_d/laid_glow.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QRadialGradient>

#include <array>
#include <cmath>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 4> kFair{0xFFD98A, 0xF28AA8, 0x8AD8C8, 0xC0A8F0};

struct Firework {
    double start;
    double x;
    double y;
    int colour;
};
// In the sky right of the note card, behind the wheel's open spokes: the card, drawn later,
// would hide a burst behind it.
constexpr std::array<Firework, 4> kFireworks{{{2.9, 1000, 140, 0xFFD98A},
                                              {3.6, 1290, 110, 0xF28AA8},
                                              {4.3, 1120, 260, 0x8AD8C8},
                                              {5.0, 1330, 280, 0xC0A8F0}}};

struct Booth {
    double x;
    double width;
    double height;
    int colour;
};
constexpr std::array<Booth, 2> kBooths{{{1290, 260, 230, 0xE8607D}, {70, 220, 190, 0x6CB5A3}}};

const QPointF kHub(1020, 420);

constexpr double kHillsBase = 660, kHillsAmp = 90, kGroundTop = 770;

// Non-negative remainder of whole numbers.
long long wrap(long long x, long long m)
{
    const long long r = x % m;
    return r < 0 ? r + m : r;
}

// The round-capped stroke of an arc about `centre`, filled as its ring with a disc at each end:
// Qt strokes a curve through its general outliner, several times slower than it fills the outline
// of two circles. Opaque colours only, where the ring and its end discs may overlap.
void arcStroke(Canvas &canvas, const QPointF &centre, double radius, double start, double sweep, const QColor &colour, double width)
{
    const auto square = [&centre](double r) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); };
    const QPainter &painter = canvas.painter();
    if (literalDrawing() || colour.alpha() != 255 || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !(radius > width) || !(sweep > 0)) {
        QPainterPath arc = newPath();
        addArc(arc, square(radius), start, sweep, true);
        stroke(canvas, arc, colour, width);
        return;
    }
    const double outer = radius + width / 2, inner = radius - width / 2;
    // The kit leaves an opaque shape this tall to Qt, whose fill of a thin ring costs a microsecond
    // a row; our own scan converter lays its few runs a row for less.
    QPainter &onPicture = canvas.painter();
    onPicture.setRenderHint(QPainter::Antialiasing);
    const auto fillRing = [&](const QPainterPath &ring) {
        if (!solidFill(onPicture, ring, colour))
            fill(canvas, ring, colour);
    };
    if (sweep >= 2 * M_PI && colour.alpha() == 255 && layRing(onPicture, centre, inner, outer, colour))
        return;
    QPainterPath ring = newPath();
    if (sweep >= 2 * M_PI) {
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(square(outer));
        ring.addEllipse(square(inner));
        fillRing(ring);
        return;
    }
    addArc(ring, square(outer), start, sweep, true);
    addArc(ring, square(inner), start + sweep, -sweep, false);
    ring.closeSubpath();
    fillRing(ring);
    for (const double end : {start, start + sweep})
        fill(canvas, circle(centre.x() + radius * std::cos(end), centre.y() + radius * std::sin(end), width / 2), colour);
}

// An opaque disc: the fair's bulbs and the hub, a hundred a frame, are laid by their rims alone.
void disc(Canvas &canvas, double x, double y, double r, const QColor &colour)
{
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing); // as fill leaves it
    if (!layDisc(painter, {x, y}, r, colour))
        fill(canvas, circle(x, y, r), colour);
}

// Straight strokes that never meet (or meet under something opaque), laid one by one where they
// can be: spokes and streaks cost their own pixels. The rest go in one stroke.
void segments(Canvas &canvas, const QList<QLineF> &lines, const QColor &colour, double width)
{
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing); // as stroke leaves it
    QPainterPath rest = newPath();
    for (const QLineF &l : lines) {
        if (!strokeLine(painter, l.p1(), l.p2(), width, colour)) {
            rest.moveTo(l.p1());
            rest.lineTo(l.p2());
        }
    }
    if (!rest.isEmpty())
        stroke(canvas, rest, colour, width, {.straight = true});
}

void fairground(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const double zoom = 1 + 0.04 * inOut(span(shot.time, 0, 6.6)), camY = 40 * (1 - inOut(span(shot.time, 0, 2.6)));
    // The opaque hills (depth 0.3) hide the sky below their ridge's lowest point, a little past it
    // for the smoothed edge.
    backdrop(shot, {rgb(0x2E2552), rgb(0x6A4A86), rgb(0xD98A9A), rgb(0xF7C89A)}, {0, 0.42, 0.78, 1},
             {.floorFrom = shotRow(shot, zoom, kHillsBase + 0.35 * kHillsAmp + 4 + 0.3 * camY)});
    Stage stage(shot, zoom, 5.6, {.camX = 0, .camY = camY});
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;

    stage.layer(
        [&] {
            const double fade = span(t, 0, 1.4);
            if (fade <= 0)
                return;
            // Laid by their rims where they are large enough (a doubled window): a path and our scan
            // converter cost far more than a star's few pixels.
            for (int i = 0; i < 90; ++i) {
                const double x = -bx + rnd(i, 1) * (1440 + 2 * bx), y = -by + 480 * rnd(i, 2), r = 0.8 + 1.5 * rnd(i, 3);
                const QColor colour = rgb(0xFFF4E0, clamp01((0.5 * std::sin(i + 2 * t * motion) + 0.4) * fade));
                if (colour.alpha() > 0 && !layDisc(canvas.painter(), {x, y}, r, colour))
                    fill(canvas, circle(x, y, r), colour);
            }
        },
        0.05);

    if (!shot.reduceMotion) {
        const BeatScope beat(canvas, "fireworks");
        for (const Firework &firework : kFireworks) {
            const double a = t - firework.start;
            if (a <= 0 || a > 1.6)
                continue;
            const double p = a / 1.6, v = 1 - std::pow(1 - p, 3), sag = 40 * v * v;
            QList<QLineF> streaks;
            LaidGlows glows(canvas);
            for (int j = 0; j < 30; ++j) {
                const double theta = 2 * M_PI * j / 30, reach = (150 + 40 * (j % 3)) * v;
                const QPointF tip(firework.x + reach * std::cos(theta), firework.y + reach * std::sin(theta) + sag);
                glows.add(rgb(firework.colour, 1 - v), tip.x(), tip.y(), 9 * (1 - v));
                streaks.append({QPointF(firework.x + 0.78 * reach * std::cos(theta), firework.y + 0.78 * reach * std::sin(theta) + sag), tip});
            }
            // The streaks of one firework never meet.
            segments(canvas, streaks, rgb(firework.colour, 0.6 * (1 - v)), 2);
        }
    }

    stage.layer(
        [&] {
            // The opaque ground (depth 1, from 770 down) hides the hills' lower part: they stop a
            // little below its top edge, in the hills' own place.
            const double bottom = literalDrawing() ? 900 + by : std::min(900 + by, kGroundTop + 4 + 0.7 * camY);
            const QPainterPath hills = hillsPath(bx, bottom - 900, kHillsBase, kHillsAmp, 0.004, 1);
            // Our own scan converter also at a doubled window, where the kit leaves a shape this
            // tall to Qt: the hills are one run a row below a gentle ridge.
            QPainter &painter = canvas.painter();
            painter.setRenderHint(QPainter::Antialiasing);
            if (!solidFill(painter, hills, rgb(0x3A2E66)))
                fill(canvas, hills, rgb(0x3A2E66));
        },
        0.3);

    stage.layer(
        [&] {
            const double b = inOut(span(t, 0.35, 1.8));
            const double a0 = 1 - M_PI / 2 + 0.22 * t * motion;
            // The legs meet under the hub.
            segments(canvas, {{kHub, {870, 780}}, {kHub, {1170, 780}}}, rgb(0x8A6AA8), 16);
            if (b > 0) {
                arcStroke(canvas, kHub, 300, a0, 2 * M_PI * b, rgb(0xE8C8F0), 9);
                arcStroke(canvas, kHub, 256, a0, 2 * M_PI * b, rgb(0xC0A0D8), 5);
            }
            const double on = span(t, 1.9, 2.3);
            const long long step = (long long)std::floor(9 * t * motion);
            LaidGlows glows(canvas);
            for (int j = 0; j < 12; ++j) {
                const double f = a0 + 2 * M_PI * b * j / 12;
                const QPointF rim(kHub.x() + 300 * std::cos(f), kHub.y() + 300 * std::sin(f));
                segments(canvas, {{kHub, rim}}, rgb(0xD9B8E8, 0.9), 4);
                const double g = outBack(span(t, 1.5 + 0.06 * j, 1.9 + 0.06 * j));
                if (g > 0) {
                    canvas.save();
                    canvas.translate(rim.x(), rim.y());
                    canvas.rotate(0.08 * std::sin(j + 1.6 * t * motion));
                    canvas.scale(g, g);
                    segments(canvas, {{QPointF(0, 0), QPointF(0, 16)}}, rgb(0xD9B8E8), 3);
                    const QColor cabin = rgb(kFair[j % 4]);
                    fill(canvas, rounded(-30, 34, 60, 34, 10), cabin);
                    QPainterPath roof = newPath();
                    roof.moveTo(-34, 36);
                    roof.quadTo(0, 2, 34, 36);
                    roof.closeSubpath();
                    fill(canvas, roof, mix(cabin, rgb(0xFFFFFF), 0.4));
                    canvas.restore();
                }
                for (int k = 0; k < 3; ++k) {
                    const int n = 3 * j + k;
                    if (!(b > n / 36.0))
                        continue;
                    const double angle = f + 2 * M_PI * b * k / 36;
                    const QPointF at(kHub.x() + 300 * std::cos(angle), kHub.y() + 300 * std::sin(angle));
                    const double r = on * (wrap(n - step, 4) == 0 ? 1 : 0.35);
                    const QColor colour = rgb(kFair[(j + k) % 4]);
                    if (r > 0)
                        glows.add(rgb(kFair[(j + k) % 4], clamp01(0.6 * r)), at.x(), at.y(), 18);
                    disc(canvas, at.x(), at.y(), 6, mix(rgb(0x6A5A88), colour, r));
                }
            }
            disc(canvas, kHub.x(), kHub.y(), 26, rgb(0xF2C46B));
            if (on > 0)
                sparkle(canvas, rgb(0xFFFFFF), kHub.x(), kHub.y(), 20 * on);
        },
        0.8);

    stage.layer(
        [&] {
            QPainterPath ground = newPath();
            ground.addRect(QRectF(QPointF(-bx, kGroundTop), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, ground.toFillPolygon(), rgb(0x4A3A72), rgb(0x362A58));

            const double rise = outBack(span(t, 0.5, 1.3));
            if (rise > 0) {
                for (const Booth &booth : kBooths) {
                    const double w = booth.width, h = booth.height;
                    const QColor colour = rgb(booth.colour), cream = rgb(0xFFF4E0);
                    canvas.save();
                    canvas.translate(booth.x, 780);
                    canvas.scale(1, rise);
                    for (int s = 0; s < 6; ++s) {
                        const double l = -w / 2 + s * w / 6, r = -w / 2 + (s + 1) * w / 6;
                        QPainterPath roof = newPath();
                        roof.moveTo(0, -h - 90);
                        roof.lineTo(l, -h);
                        roof.lineTo(r, -h);
                        roof.closeSubpath();
                        fill(canvas, roof, s % 2 == 0 ? colour : cream);
                        const QRectF wall(QPointF(l, -h), QPointF(r, 0));
                        const QColor stripe = s % 2 == 0 ? cream : colour;
                        if (!layBox(canvas.painter(), wall, stripe)) {
                            QPainterPath path = newPath();
                            path.addRect(wall);
                            fill(canvas, path, stripe);
                        }
                    }
                    QPainterPath pennant = newPath();
                    pennant.moveTo(0, -h - 90);
                    pennant.lineTo(0, -h - 150);
                    pennant.lineTo(44, -h - 132);
                    pennant.lineTo(0, -h - 116);
                    pennant.closeSubpath();
                    fill(canvas, pennant, rgb(0xF2C46B));
                    canvas.restore();
                }
            }

            LaidGlows glows(canvas);
            for (int q = 0; q < 2; ++q) {
                QPainterPath cord = newPath();
                cord.moveTo(-bx, 470 + 60 * q);
                cord.quadTo(400, 600 + 40 * q, 760, 500 + 50 * q);
                stroke(canvas, cord, rgb(0x1E1838, 0.6), 2.5, {.sparse = true});
                const MeasuredPath measured(cord);
                for (int k = 1; k <= 13; ++k) {
                    const QPointF bulb = measured.along(k / 14.0).first + QPointF(0, 8);
                    const double s = span(t, 1.2 + 0.07 * k, 1.4 + 0.07 * k) * (0.75 + 0.25 * std::sin(k + 4 * t * motion));
                    const QColor colour = rgb(kFair[k % 4]);
                    if (s > 0)
                        glows.add(rgb(kFair[k % 4], clamp01(0.5 * s)), bulb.x(), bulb.y(), 20);
                    disc(canvas, bulb.x(), bulb.y(), 6, mix(rgb(0x5A4A78), colour, s));
                }
            }

            const Hop hop = jump(t, 4.4, {.height = 80});
            const double x = lerp(-220, 230, outBack(span(t, 0.3, 1.1)));
            fadingActor(canvas, reach, shot.avatar, x, 850, 340,
                  {.lift = hop.lift,
                   .light = rgb(0xFFD98A),
                   .lightAmt = 0.4 * span(t, 1.9, 2.4),
                   .lightAt = QPointF(180, -300),
                   .rot = 0.02 * motion * std::sin(1.5 * t),
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY,
                   .tint = rgb(0x2E2552, 0.22)});

            const double balloonX = x + 150 + 10 * motion * std::sin(1.3 * t);
            const double balloonY = 420 + 0.6 * hop.lift + 8 * motion * std::sin(1.7 * t);
            QPainterPath string = newPath();
            string.moveTo(x + 104, 690 + hop.lift);
            string.quadTo(x + 150, 600, balloonX, balloonY + 62);
            stroke(canvas, string, rgb(0xFFFFFF, 0.7), 2);
            QRadialGradient skin(QPointF(balloonX - 18, balloonY - 24), 100);
            skin.setColorAt(0, rgb(shot.partner ? 0xF28AA0 : 0xFFE9B0));
            skin.setColorAt(1, rgb(shot.partner ? 0xD1364B : 0xF2B84B));
            canvas->setRenderHint(QPainter::Antialiasing);
            const QPainterPath balloon = oval(balloonX - 50, balloonY - 61, 100, 122);
            if (!radialFill(canvas.painter(), balloon, skin.center(), skin.radius(), skin.stops()))
                canvas->fillPath(balloon, skin);
        },
        1);

    const double appear = span(t, 2.6, 3.2);
    if (appear > 0) {
        noteCard(shot, {470, 232}, rgb(0x4A2E5A), appear, 270, 760, span(t, 3.1, 4.0),
                 {.color = rgb(0xFFF6E2), .edge = rgb(0xE8607D), .rot = -0.012});
        const double c = outBack(appear);
        const long long step = (long long)std::floor(10 * t * motion);
        LaidGlows glows(canvas);
        for (int i = 0; i < 40; ++i) {
            const int side = i / 10;
            const double u = (i % 10 + 0.5) / 10;
            double dx = 0, dy = 0;
            switch (side) {
            case 0: dx = 760 * u - 380; dy = -135; break;
            case 1: dx = 380; dy = 270 * u - 135; break;
            case 2: dx = 380 - 760 * u; dy = 135; break;
            default: dx = -380; dy = 135 - 270 * u; break;
            }
            const double lit = wrap(i - step, 5) == 0 ? 1 : 0.4;
            const double x = 470 + c * dx, y = 232 + c * dy;
            glows.add(rgb(0xFFD98A, 0.5 * lit * appear), x, y, 16);
            disc(canvas, x, y, 7 * c, mix(rgb(0xC98A5A), rgb(0xFFF1C9), lit));
        }
    }

    stage.end();
    vignette(shot, rgb(0x100A24), 0.45);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(fairground, zq::fairground)
