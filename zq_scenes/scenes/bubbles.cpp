// The bubbles scene: soap bubbles rise under light rays; the sender blows one large bubble that
// carries the message card up and pops around it.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/cinema_b/rayed_backdrop.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace zq {
namespace {

using namespace kit;

// One soap bubble of radius r about the origin, every colour at `alpha`.
void bubbleBody(Canvas &canvas, double r, double alpha)
{
    QRadialGradient body(QPointF(0, 0), r);
    body.setColorAt(0, rgb(0xFFFFFF, 0));
    body.setColorAt(0.72, rgb(0xFFFFFF, 0.04 * alpha));
    body.setColorAt(1, rgb(0xFFFFFF, 0.34 * alpha));
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    if (!radialFill(p, circle(0, 0, r), body.center(), body.radius(), body.stops()))
        p.fillPath(circle(0, 0, r), body);
    QGradientStops rim;
    const int colours[] = {0xFF9EC7, 0xFFE08A, 0x8EE6C8, 0x8EB8FF, 0xD59EFF, 0xFF9EC7};
    for (int i = 0; i < 6; ++i)
        rim.append({0.2 * i, rgb(colours[i], 0.7 * alpha)});
    const double rimRadius = r - std::max(1.5, 0.02 * r), rimWidth = std::max(2.0, 0.045 * r);
    const QConicalGradient rimColours = sweepGradient(QPointF(0, 0), 0, rim);
    // The stroke of a closed circle is the ring between two circles.
    QPainterPath ring = newPath();
    ring.addEllipse(QPointF(0, 0), rimRadius + rimWidth / 2, rimRadius + rimWidth / 2);
    ring.addEllipse(QPointF(0, 0), rimRadius - rimWidth / 2, rimRadius - rimWidth / 2);
    ring.setFillRule(Qt::OddEvenFill);
    if (!sweepFill(p, ring, rimColours))
        plainStroke(canvas, circle(0, 0, rimRadius), rimColours, rimWidth);
    QPainterPath highlight = newPath();
    addArc(highlight, QRectF(-0.84 * r, -0.84 * r, 1.68 * r, 1.68 * r), -2.5, 0.8, true);
    stroke(canvas, highlight, rgb(0xFFFFFF, 0.85 * alpha), std::max(2.0, 0.06 * r));
    fill(canvas, circle(0.42 * r, 0.46 * r, 0.07 * r), rgb(0xFFFFFF, 0.6 * alpha));
}

void _bubble(Canvas &canvas, double x, double y, double r, double wobble, double alpha = 1)
{
    if (!(r > 0) || !(alpha > 0))
        return;
    canvas.save();
    canvas.translate(x, y);
    canvas.scale(1 + wobble, 1 - wobble);
    bubbleBody(canvas, r, alpha);
    canvas.restore();
}

// A bubble whose radius stays the same through a show: drawn once, then placed, squashed and faded.
void keptBubble(Canvas &canvas, double x, double y, double r, double wobble, double alpha)
{
    if (!(r > 0) || !(alpha > 0))
        return;
    canvas.save();
    canvas.translate(x, y);
    canvas.scale(1 + wobble, 1 - wobble);
    const double reach = r + 0.06 * r + 2;
    SceneSprites::drawKept(canvas.painter(), SceneSprites::idOf({0x627562, r}), QRectF(-reach, -reach, 2 * reach, 2 * reach), alpha,
                           [&](QPainter &picture) {
                               Canvas inner(picture);
                               bubbleBody(inner, r, 1);
                           });
    canvas.restore();
}

// A small bubble whose radius changes from frame to frame: the kept bubble of the nearest radius on
// a ladder of 1/32 octave steps, scaled to this one. Its rim and highlight then differ in width by
// at most a percent and a bit, far below a pixel at these sizes.
void ladderBubble(Canvas &canvas, double x, double y, double r, double alpha)
{
    if (literalDrawing() || !(r > 0) || !std::isfinite(r)) {
        _bubble(canvas, x, y, r, 0, alpha);
        return;
    }
    const double kept = std::exp2(std::round(32 * std::log2(r)) / 32);
    canvas.save();
    canvas.translate(x, y);
    canvas.scale(r / kept, r / kept);
    keptBubble(canvas, 0, 0, kept, 0, alpha);
    canvas.restore();
}

// A faint convex shape filled as faintFill does, in bands of device rows: a tall shape in one
// fill makes a span a row, and Qt hands a blend of about a hundred spans to its thread pool, which
// on one busy core costs more than the blend. Cut at whole device rows, the bands fill the rows the
// whole shape would.
void faintBands(Canvas &canvas, const QPolygonF &shape, const QColor &colour)
{
    QPainter &p = canvas.painter();
    const QTransform device = p.deviceTransform();
    if (literalDrawing() || device.type() > QTransform::TxScale || colour.alpha() == 0) {
        QPainterPath path = newPath();
        path.addPolygon(shape);
        path.closeSubpath();
        faintFill(canvas, path, colour);
        return;
    }
    const QPolygonF onDevice = device.map(shape);
    const QRectF bounds = onDevice.boundingRect() & QRectF(Canvas::reachableDeviceRect(p));
    if (bounds.isEmpty())
        return;
    // The part of the shape between two heights (one pass of polygon clipping for each edge).
    auto between = [](const QPolygonF &polygon, double top, double bottom) {
        auto cut = [](const QPolygonF &in, double y, bool keepBelow) {
            QPolygonF out;
            const int n = int(in.size());
            for (int i = 0; i < n; ++i) {
                const QPointF a = in[i], b = in[(i + 1) % n];
                const bool aIn = keepBelow ? a.y() >= y : a.y() <= y, bIn = keepBelow ? b.y() >= y : b.y() <= y;
                if (aIn)
                    out.append(a);
                if (aIn != bIn)
                    out.append(QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y));
            }
            return out;
        };
        return cut(cut(polygon, top, true), bottom, false);
    };
    constexpr int kRows = 64;
    p.save();
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (double y = std::floor(bounds.top()); y < bounds.bottom(); y += kRows) {
        const QPolygonF band = between(onDevice, y, y + kRows);
        if (band.size() >= 3)
            p.drawPolygon(band, Qt::WindingFill);
    }
    p.restore();
}

// The painter of one field of rising bubbles.
auto field(const Stage &stage, int n, double s, int k, double a)
{
    return [&stage, n, s, k, a] {
        const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
        const double fade = clamp01(t / 0.8);
        for (int i = 0; i < n; ++i) {
            const double m = wrap((0.05 + 0.06 * rnd(i, k)) * t * motion + rnd(i, k + 1), 1);
            const double x = -bx + rnd(i, k + 2) * (1440 + 2 * bx) + 40 * std::sin(7 * m + i);
            const double y = 1000 + by - m * (1200 + 2 * by);
            keptBubble(stage.shot.canvas, x, y, s * (0.5 + rnd(i, k + 3)), 0.04 * std::sin(i + 3 * t * motion), a * fade);
        }
    };
}

// The light rays over the sky, c being where each meets the top; `by` the stage's bleed below and
// above.
Ray lightRay(int i, double phase, double by)
{
    const double c = 100 + 220 * i + 30 * std::sin(i + phase);
    return {.top = -by, .bottom = 900 + by, .topLeft = c - 30, .topRight = c + 30, .bottomLeft = c - 20, .bottomRight = c + 240};
}

constexpr int kRays = 7;

// The sky and its rays written in one pass (see rayed_backdrop.h), under the stage transform Stage
// lays for `zoom` with the camera still. False, with nothing drawn, where that cannot be done.
bool rayedSky(const Shot &shot, const QList<QColor> &sky, double zoom, double phase)
{
    const StageFit fit = fitStage(shot.size);
    if (!(fit.scale > 0))
        return false;
    const QTransform stage = stageTransform(fit, zoom);
    const double by = (shot.size.height() / fit.scale - 900) / 2 + 60;
    QList<Ray> rays;
    for (int i = 0; i < kRays; ++i)
        rays.append(lightRay(i, phase, by));
    QPainter &painter = shot.canvas.painter();
    return rayedBackdrop(painter, shot.size, sky, stage * painter.deviceTransform(), rays, rgb(0xFFFFFF, 0.1));
}

void bubbles(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    const std::optional<PixelReach> reach = wholePixelReach(canvas.painter());
    const QList<QColor> sky = {rgb(0xCFF1EE), rgb(0xCFE2F3), rgb(0xDDD3F0)};
    const double zoom = 1 + 0.04 * inOut(span(shot.time, 0, 6.2)), phase = shot.reduceMotion ? 0 : 0.3 * shot.time;
    const bool rayed = rayedSky(shot, sky, zoom, phase);
    if (!rayed)
        backdrop(shot, sky);
    Stage stage(shot, zoom, 5.2);
    if (!stage.visible())
        return;
    const double t = stage.time, motion = stage.motion, by = stage.bleedY;

    if (!rayed)
        stage.layer(
            [&] {
                for (int i = 0; i < kRays; ++i) {
                    const Ray ray = lightRay(i, 0.3 * t * motion, by);
                    faintBands(canvas,
                               QPolygonF({{ray.topLeft, ray.top}, {ray.topRight, ray.top}, {ray.bottomRight, ray.bottom}, {ray.bottomLeft, ray.bottom}}),
                               rgb(0xFFFFFF, 0.1));
                }
            },
            0.1);
    stage.layer(field(stage, 20, 22, 1, 0.7), 0.3);
    stage.layer(field(stage, 14, 44, 7, 0.85), 0.6);

    // The big front bubbles drift behind the card and the sender, never over the card's words.
    stage.layer(field(stage, 5, 120, 21, 0.5), 1.5);

    // The wand's stream rises behind the card, never over its words.
    if (!shot.reduceMotion && t >= 2.8) {
        stage.layer(
            [&] {
                const double x = -200 + 450 * outBack(span(t, 0.15, 0.9)), lift = jump(t, 3.2, {.air = 0.62, .height = 80}).lift;
                for (int i = 0; i < 9; ++i) {
                    const double m = wrap(i / 9.0 + 0.5 * (t - 2.8), 1);
                    ladderBubble(canvas, x + 180 + 380 * m, 550 + lift - 330 * m + 26 * std::sin(9 * m + i), 10 + 26 * m, 1 - m);
                }
            },
            1);
    }

    const double g = inOut(span(t, 1, 2.7)), grow = outCubic(span(t, 0.8, 2.6));
    const double show = span(t, 1.6, 2.6), pop = span(t, 3.05, 3.5);
    const double cx = 430 + 360 * g, cy = 560 - 190 * g + 10 * std::sin(1.8 * t) * motion;
    if (show > 0) {
        const double o = pop > 0 ? 1 : 0.55 + 0.2 * show;
        const double sigma = pop > 0 ? 0.78 + 0.22 * outBack(pop) : 0.15 + 0.63 * show;
        const double shadow = pop > 0 ? 0.26 : 0;
        const double rho = pop > 0 ? -0.012 : 0.03 * std::sin(1.4 * t) * motion;
        // The group holds the card, its shadow and its text, at most 1.1 × 800 by 250 about the centre.
        // Once the bubble popped it is opaque, and laying its parts straight on is the same picture.
        // While it is small inside the bubble its layer is bounded to the card as drawn: the card
        // turned and scaled, with the reach of its shadow's blur.
        std::optional<LayerScope> group;
        if (o < 1 || literalDrawing()) {
            QTransform card;
            card.translate(cx, cy);
            card.rotateRadians(rho);
            card.scale(sigma, sigma);
            const double margin = 4 * 22 + 14;
            const QRectF reach = card.mapRect(QRectF(-400 - margin, -125 - margin, 800 + 2 * margin, 250 + 2 * margin));
            group.emplace(canvas, o, QPainter::CompositionMode_SourceOver,
                          literalDrawing() ? QRectF(cx - 530, cy - 260, 1060, 560) : reach & QRectF(cx - 530, cy - 260, 1060, 560));
        }
        paper(canvas, {cx, cy}, 800, 250, {.edge = rgb(0xCFE2EA), .rot = rho, .scale = sigma, .shadow = shadow});
        words(shot, {cx, cy}, rgb(0x365E72), 710, 200, 1, {.big = 58, .rot = rho, .scale = sigma});
    }
    if (pop <= 0)
        _bubble(canvas, cx, cy, 26 + 346 * grow, 0.035 * grow * std::sin(4.5 * t * motion));
    else if (!shot.reduceMotion) {
        // The burst fades out by design; it is looked at while it spreads.
        const BeatScope beat(canvas, "pop");
        const double q = 1 - pop;
        for (int i = 0; i < 30; ++i) {
            const double angle = 2 * M_PI * i / 30 + rnd(i, 13);
            const double d = 372 + (150 + 190 * rnd(i, 14)) * outCubic(pop);
            const double x = 790 + d * std::cos(angle), y = 370 + 0.82 * d * std::sin(angle) + 90 * pop * pop;
            if (i % 2 == 1)
                ladderBubble(canvas, x, y, 16 * (1 - 0.6 * pop), q);
            else if (q > 0)
                sparkle(canvas, rgb(0xFFFFFF), x, y, 13 * q);
        }
        QPainter &p = canvas.painter();
        // The burst's ring: the stroke of a circle is the ring between two circles, laid pixel by
        // pixel where it can be; Qt strokes a curve through its general outliner.
        const double ringRadius = 372 + 80 * pop, ringWidth = 6 * q;
        if (q > 0 && !layRing(p, {790, 370}, ringRadius - ringWidth / 2, ringRadius + ringWidth / 2, rgb(0xFFFFFF, 0.6 * q))) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(circle(790, 370, ringRadius), QPen(rgb(0xFFFFFF, 0.6 * q), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.restore();
        }
    }

    stage.layer(
        [&] {
            const double x = -200 + 450 * outBack(span(t, 0.15, 0.9));
            const Hop hop = jump(t, 3.2, {.air = 0.62, .height = 80});
            plainActor(canvas, reach, shot.avatar, x, 810, 340,
                  {.lift = hop.lift,
                   .rot = 0.05 * std::sin(M_PI * span(t, 0.8, 2.4)) + 0.015 * std::sin(1.5 * t) * motion,
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});
            const double lift = hop.lift;
            QPainterPath wand = newPath();
            wand.moveTo(x + 96, 640 + lift);
            wand.lineTo(x + 150, 580 + lift);
            stroke(canvas, wand, rgb(0xB58AD6), 7);
            stroke(canvas, circle(x + 168, 560 + lift, 26), rgb(0xB58AD6), 7);
        },
        1);
    stage.end();
    vignette(shot, rgb(0x5E7FA6), 0.2);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(bubbles, zq::bubbles)
