// The beach scene: a glittering sea, the sender walks in along the shore and a wave washes over the
// message written in the sand.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_b/glow_above.h"
#include "zq_scenes/cinema_b/rainbow_glow.h"
#include "zq_scenes/cinema_b/soft_group.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using namespace kit;

// The outline of a round-capped, round-joined stroke of `width` along a gently bending line, as one
// polygon: Qt's stroker spends far more on the arcs of every join than filling the outline costs.
// Where the line turns by a few degrees the join's corner lies within a small fraction of a pixel of
// its arc, and the caps are half circles of enough sides to show none.
QPainterPath ribbon(const QList<QPointF> &points, double width)
{
    QPainterPath outline = newPath();
    const int n = int(points.size());
    if (n < 2)
        return outline;
    const double half = width / 2;
    auto normal = [&](int i) {
        const QPointF d = points[i + 1] - points[i];
        const double length = std::hypot(d.x(), d.y());
        return length > 0 ? QPointF(-d.y() / length, d.x() / length) : QPointF(0, 0);
    };
    auto offset = [&](int i) {
        if (i == 0)
            return normal(0) * half;
        if (i == n - 1)
            return normal(n - 2) * half;
        const QPointF a = normal(i - 1), b = normal(i);
        const QPointF m = a + b;
        const double along = QPointF::dotProduct(m, a);
        return along > 0.1 ? m * (half / along) : b * half;
    };
    const int capSides = std::clamp(int(std::ceil(4 * std::sqrt(half))), 6, 24);
    auto cap = [&](const QPointF &centre, const QPointF &from) {
        // Half a turn from `from` (a point on the circle, relative to its centre), clockwise on screen.
        for (int k = 1; k < capSides; ++k) {
            const double a = -M_PI * k / capSides, c = std::cos(a), s = std::sin(a);
            outline.lineTo(centre + QPointF(from.x() * c - from.y() * s, from.x() * s + from.y() * c));
        }
    };
    outline.moveTo(points[0] + offset(0));
    for (int i = 1; i < n; ++i)
        outline.lineTo(points[i] + offset(i));
    cap(points[n - 1], offset(n - 1));
    for (int i = n - 1; i >= 0; --i)
        outline.lineTo(points[i] - offset(i));
    cap(points[0], -offset(0));
    outline.closeSubpath();
    return outline;
}

// A thin stroke of few rows, laid straight on: it makes too few spans for Qt to hand its blend to
// the pool, and a coverage picture of its own costs more than the stroke.
void thinStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The part of a polygon between x = low and x = high.
QPolygonF columns(const QPolygonF &polygon, double low, double high)
{
    const auto cut = [](const QPolygonF &in, double x, bool keepRight) {
        QPolygonF out;
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = in[i], b = in[(i + 1) % n];
            const bool aIn = keepRight ? a.x() >= x : a.x() <= x, bIn = keepRight ? b.x() >= x : b.x() <= x;
            if (aIn)
                out.append(a);
            if (aIn != bIn)
                out.append(QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())));
        }
        return out;
    };
    return cut(cut(polygon, low, true), high, false);
}

// A stroke of `colour` along a gently bending line: its outline filled, or the stroke itself
// in the literal drawing.
void band(Canvas &canvas, const QPainterPath &line, const QList<QPointF> &points, const QColor &colour, double width)
{
    if (literalDrawing()) {
        stroke(canvas, line, colour, width);
        return;
    }
    const QTransform device = canvas.painter().deviceTransform();
    const QPainterPath outline = ribbon(points, width);
    if (device.type() > QTransform::TxScale || !(device.m11() > 0)) {
        fill(canvas, outline, colour);
        return;
    }
    // Filled in pieces cut on whole device columns, where no pixel is shared: each piece's coverage
    // picture spans only its own rise and fall, where one for the whole shore spans all of it.
    const QPolygonF shape = outline.toFillPolygon();
    const QRectF onDevice = device.mapRect(shape.boundingRect());
    constexpr double kColumns = 256;
    for (double x = std::floor(onDevice.left()); x < onDevice.right(); x += kColumns) {
        const double low = (x - device.dx()) / device.m11(), high = (x + kColumns - device.dx()) / device.m11();
        const QPolygonF part = columns(shape, low, high);
        if (part.size() < 3)
            continue;
        QPainterPath piece = newPath();
        piece.addPolygon(part);
        piece.closeSubpath();
        fill(canvas, piece, colour);
    }
}

void beach(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    // The sea, then the sand, fill the whole width opaque from kSeaTop down: the sun's glow is left
    // out there. The backdrop is not: the sand's seams let a 255th of what is under them through.
    constexpr double kSeaTop = 400;
    backdrop(shot, {rgb(0x7FC7D9), rgb(0xFBD9B5), rgb(0xFFC79A), rgb(0xFFE7BC)}, {0, 0.36, 0.5, 1});
    Stage stage(shot, 1 + 0.035 * inOut(span(shot.time, 0, 6.6)), 5.6);
    if (!stage.visible())
        return;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double u = outCubic(span(t, 1.2, 2.5)), e = inOut(span(t, 2.6, 4));
    const double reach = shot.reduceMotion ? 0 : 250 * (1 - e) * u;
    const double w = span(t, 0.3, 2.4), X = 1700 - 410 * outCubic(w);

    stage.layer(
        [&] {
            // At the device's pixels and only added: stretching the kit's smaller picture costs more.
            const QColor sunLight = rgb(0xFFE2A0, 0.55);
            Hints sea;
            sea.floorFrom = kSeaTop;
            if (!addWideGlow(canvas.painter(), sunLight, QPointF(980, 330), 280, sea, &SceneSprites::store()))
                glowAbove(canvas, sunLight, 980, 330, 280, kSeaTop);
            fill(canvas, circle(980, 340, 82), rgb(0xFFF1C9));
        },
        0.08);
    stage.layer(
        [&] {
            // The sea's shading as kit::shade draws it, in bands of rows that stay on this thread.
            QLinearGradient sea(720, 400, 720, 640);
            sea.setColorAt(0, rgb(0x6DBFC9));
            sea.setColorAt(1, rgb(0x9ADBD3));
            canvas.painter().setRenderHint(QPainter::Antialiasing);
            const QRectF seaRect(QPointF(-bx, kSeaTop), QPointF(1440 + bx, 640));
            if (!gradientRows(canvas.painter(), seaRect, sea))
                fillRect(canvas.painter(), seaRect, sea);
            for (int i = 0; i < 16; ++i) {
                const double y = 412 + 13 * i, half = (30 + 13 * i) * (0.7 + 0.3 * std::sin(1.4 * i + 1.7 * t * motion));
                QPainterPath glitter = newPath();
                glitter.moveTo(980 - half, y);
                glitter.lineTo(980 + half, y);
                thinStroke(canvas, glitter, rgb(0xFFF1C9, 0.6 - 0.03 * i), 4);
            }
            // The crests filled a few at a time: every fill has a cost of its own well above its
            // pixels'. Crests that touch go to different fills, so each is laid over the others as
            // when drawn one by one.
            struct Batch {
                QPainterPath outline = newPath();
                QList<QRectF> boxes;
            };
            QList<Batch> batches;
            const QColor crestColour = rgb(0xFFFFFF, 0.45);
            for (int i = 0; i < 26; ++i) {
                const double x = -bx + wrap(1900 * rnd(i, 1) + (16 + 20 * rnd(i, 2)) * t * motion, 1640 + 2 * bx);
                const double y = 420 + 190 * rnd(i, 3);
                QPainterPath crest = newPath();
                crest.moveTo(x, y);
                crest.quadTo(x + 20, y - 5, x + 44, y);
                if (literalDrawing()) {
                    stroke(canvas, crest, crestColour, 2.5);
                    continue;
                }
                // The curve at twelve points: the chords stay within 0.02 of it.
                QList<QPointF> points;
                for (int k = 0; k <= 12; ++k) {
                    const double f = k / 12.0;
                    points.append(QPointF(x + 40 * f * (1 - f) + 44 * f * f, y - 10 * f * (1 - f)));
                }
                const QRectF reach(x - 3, y - 6, 50, 9);
                auto free = std::find_if(batches.begin(), batches.end(), [&](const Batch &batch) {
                    return std::none_of(batch.boxes.begin(), batch.boxes.end(), [&](const QRectF &b) { return b.intersects(reach); });
                });
                if (free == batches.end()) {
                    batches.append(Batch{});
                    free = batches.end() - 1;
                }
                free->outline.addPath(ribbon(points, 2.5));
                free->boxes.append(reach);
            }
            for (const Batch &batch : batches)
                fill(canvas, batch.outline, crestColour);
        },
        0.2);

    if (!shot.reduceMotion) {
        for (int i = 0; i < 3; ++i) {
            const double x = wrap(300 * i + 46 * t, 1700) - 120, y = 150 + 46 * i + 12 * std::sin(i + 1.4 * t);
            const double f = std::sin(2 * i + 7 * t);
            QPainterPath gull = newPath();
            gull.moveTo(x - 20, y - 12 * f);
            gull.quadTo(x - 8, y - 8, x, y);
            gull.quadTo(x + 8, y - 8, x + 20, y - 12 * f);
            stroke(canvas, gull, rgb(0x5A6E78, 0.7), 3);
        }
    }

    stage.layer(
        [&] {
            QLinearGradient sand(720, 560, 0, 900);
            sand.setColorAt(0, rgb(0xF3D9A8));
            sand.setColorAt(1, rgb(0xFFE9C4));
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF sandRect(QPointF(-bx, 560), QPointF(1440 + bx, 900 + by));
            if (!gradientRows(p, sandRect, sand))
                fillRect(p, sandRect, sand);

            const double s = shot.reduceMotion ? 1 : u;
            QPainterPath wet = newPath();
            wet.moveTo(-bx, 560);
            for (double x = -bx; x <= 1440 + bx; x += 24)
                wet.lineTo(x, 616 + 250 * s + 12 * std::sin(0.011 * x));
            wet.lineTo(1440 + bx, 560);
            wet.closeSubpath();
            fill(canvas, wet, rgb(0xD9B98A, 0.55 * (1 - 0.5 * span(t, 4.4, 6.6))));

            words(shot, {620, 720}, rgb(0x9A6A44), 900, 190, shot.reduceMotion ? 1 : span(t, 2.7, 3.9), {.big = 64});

            for (int i = 0; i < 9; ++i) {
                const double x = 80 + 1280 * rnd(i, 4), y = 660 + 200 * rnd(i, 5);
                if (std::abs(y - 720) < 110 && std::abs(x - 620) < 480)
                    continue;
                if (i % 3 == 0) {
                    fill(canvas, starPath(x, y, 15, 5, 0.5), rgb(0xF2957A));
                } else {
                    QPainterPath shell = newPath();
                    addArc(shell, QRectF(x - 15, y - 15, 30, 30), M_PI, M_PI, true);
                    shell.closeSubpath();
                    fill(canvas, shell, rgb(0xFFF6EA));
                }
            }

            // The water's edge is stroked from its first point on: the rise to it lies beyond the
            // bleed, and would make the stroke's picture the height of the whole wave.
            QPainterPath edge = newPath(), shore = newPath(), foam = newPath();
            QList<QPointF> shorePoints, foamPoints;
            for (double x = -bx; x <= 1440 + bx; x += 20) {
                const double swell = 12 * std::sin(0.011 * x + 1.3 * t * motion) + 7 * std::sin(0.027 * x + 1);
                const QPointF a(x, 590 + reach + swell), b(x, 568 + reach - 8 * std::sin(0.05 * x + 2 * t * motion) + swell);
                if (x == -bx) {
                    edge.moveTo(-bx, 520);
                    edge.lineTo(a);
                    shore.moveTo(a);
                    foam.moveTo(b);
                    shorePoints.append(a);
                    foamPoints.append(b);
                } else {
                    edge.lineTo(a);
                    shore.lineTo(a);
                    foam.lineTo(b);
                    shorePoints.append(a);
                    foamPoints.append(b);
                }
            }
            QPainterPath water = edge;
            water.lineTo(1440 + bx, 520);
            water.closeSubpath();
            QLinearGradient sea(0, 540, 0, 860);
            sea.setColorAt(0, rgb(0x9ADBD3, 0.95));
            sea.setColorAt(1, rgb(0xC9EFE6, 0.78));
            {
                // The wave pulls back by design; it is looked at where it reaches highest.
                const BeatScope beat(canvas, "wave");
                canvas.painter().fillPath(water, sea);
                band(canvas, shore, shorePoints, rgb(0xFFFFFF, 0.95), 13);
                band(canvas, foam, foamPoints, rgb(0xFFFFFF, 0.5), 5);
            }

            // The footprints start inside a 16:10 window and lie just up the beach from the
            // sender's shadow, so that the last ones stay in sight once the sender stops.
            for (int i = 0; i < 7; ++i) {
                const double x = 1420 - 56 * i;
                if (x > X + 30)
                    fill(canvas, oval(x - 13, (i % 2 == 1 ? 838 : 824) - 6.5, 26, 13), rgb(0xC9A576, 0.7));
            }
            const Hop hop = jump(t, 4.2, {.air = 0.62, .height = 70});
            const double b = w < 1 ? 14 * std::abs(std::sin(12 * t)) * (1 - w) : 0;
            actor(canvas, shot.avatar, X, 850, 320,
                  {.lift = hop.lift - b,
                   .light = rgb(0xFFD08A),
                   .lightAmt = 0.35,
                   .lightAt = QPointF(-150, -280),
                   .rot = 0.02 * std::sin(1.4 * t) * motion,
                   .shadow = 1,
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
        },
        1);

    stage.layer(
        [&] {
            // They sway every frame, so they are blurred every frame: together, at reduced resolution.
            QList<QPainterPath> leaves;
            for (int i = 0; i < 6; ++i) {
                const double a = 0.25 + 0.26 * i + 0.04 * std::sin(i + 1.2 * t * motion);
                QPainterPath leaf = newPath();
                leaf.moveTo(-60, -40);
                leaf.quadTo(-60 + 280 * std::cos(a), -130 + 210 * std::sin(a), -60 + 520 * std::cos(a), -40 + 430 * std::sin(a));
                leaf.quadTo(-60 + 260 * std::cos(a), -40 + 260 * std::sin(a), -60, -40);
                leaf.closeSubpath();
                leaves.append(leaf);
            }
            softGroup(canvas, leaves, rgb(0x2F6B5A, 0.85), 5);
        },
        1.4);
    stage.end();
    vignette(shot, rgb(0xB5673A), 0.2);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(beach, zq::beach)
