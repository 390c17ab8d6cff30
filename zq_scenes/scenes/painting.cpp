// The painting scene: the sender paints stripes across an easel board and the message is written
// over the finished painting.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <array>
#include <cmath>
#include <optional>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 5> kPaints{0xF7B8A0, 0xF2C46B, 0xE889A8, 0xA99ADB, 0x8ACBC0};

struct Leg {
    double top;
    double bottom;
};
constexpr std::array<Leg, 3> kLegs{{{560, 480}, {1140, 1220}, {850, 850}}};

QPainterPath line(double x0, double y0, double x1, double y1)
{
    QPainterPath p = newPath();
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    return p;
}

// Stripe j's whole wavy path across the board.
QPainterPath stripePath(int j)
{
    const double c = 156 + 96 * j;
    const bool even = j % 2 == 0;
    const double sigma = even ? 1 : -1;
    QPainterPath p = newPath();
    p.moveTo(even ? 380 : 1320, c);
    for (int k = 1; k <= 8; ++k) {
        const double xk = even ? 380 + 117.5 * k : 1320 - 117.5 * k;
        const double eps = k % 2 == 1 ? 1 : -1;
        p.quadTo(xk - 50 * sigma, c + 26 * eps, xk, c - 8 * eps);
    }
    return p;
}

// Stripes from..to-1 painted as far as their progress, clipped to the board.
void stripes(Canvas &canvas, const std::array<double, 5> &progress, int from, int to)
{
    canvas.save();
    // A rectangle clips far faster than a path; the corners' 4-unit rounding hides no more than a
    // few pixels of paint.
    if (literalDrawing())
        canvas.clip(rounded(434, 110, 832, 472, 4));
    else
        canvas.clip(QRectF(434, 110, 832, 472));
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    for (int j = from; j < to; ++j) {
        const double g = progress[j];
        if (g <= 0)
            continue;
        const QPainterPath painted = trim(stripePath(j), g);
        strokeOnThread(p, painted, QPen(rgb(kPaints[j], 0.85), 118, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        strokeOnThread(p, painted.translated(0, -30), QPen(rgb(0xFFFFFF, 0.22), 16, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    }
    canvas.restore();
}

// The first `finished` stripes at `made` times the stage's scale over kStripes, kept: the picture
// of one fewer with the next stripe painted over it, the same strokes in the same order.
const QRectF kStripes(434, 110, 832, 472);

const QImage &keptStripes(int finished, double made)
{
    return SceneSprites::kept(SceneSprites::idOf({122.0, 4.0, double(finished), made}), [&] {
        QImage image;
        if (finished > 1) {
            image = keptStripes(finished - 1, made).copy();
        } else {
            image = QImage(int(std::ceil(kStripes.width() * made)) + 1, int(std::ceil(kStripes.height() * made)) + 1,
                           QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(made, made);
        p.translate(-kStripes.left(), -kStripes.top());
        Canvas inner(p);
        stripes(inner, {1, 1, 1, 1, 1}, finished - 1, finished);
        return image;
    });
}

// The finished stripes never change again: they are kept as one picture, stretched smoothly to the
// zoom of the frame in bands of device rows few enough that Qt blends each on this thread (a
// stretched picture's anti-aliased sides make three spans a row).
void finishedStripes(Canvas &canvas, int finished)
{
    QPainter &painter = canvas.painter();
    const QTransform t = painter.deviceTransform();
    const double scale = t.m11();
    if (literalDrawing() || t.type() > QTransform::TxScale || !(scale > 0) || std::abs(t.m22() - scale) > 1e-12 * scale
        || kStripes.width() * scale > 4096) {
        SceneSprites::drawKept(painter, SceneSprites::idOf({122.0, 2.0, double(finished)}), kStripes, 1, [finished](QPainter &picture) {
            Canvas inner(picture);
            stripes(inner, {1, 1, 1, 1, 1}, 0, finished);
        });
        return;
    }
    // A ladder of scales, as kept pictures have, so that the slow zoom reuses the pictures.
    const double made = ladderScale(scale, 16);
    const QImage &picture = keptStripes(finished, made);
    const QRectF target(kStripes.topLeft(), QSizeF(picture.width() / made, picture.height() / made));
    const QRectF onDevice = t.mapRect(target);
    constexpr int kRows = 30;
    const int top = int(std::floor(onDevice.top())), bottom = int(std::ceil(onDevice.bottom()));
    const int left = int(std::floor(onDevice.left())) - 1, right = int(std::ceil(onDevice.right())) + 1;
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.resetTransform();
    const QTransform toLogical = painter.deviceTransform().inverted();
    for (int y = top; y < bottom; y += kRows) {
        painter.save();
        painter.setClipRect(toLogical.mapRect(QRectF(left, y, right - left, std::min(kRows, bottom - y))), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.drawImage(target, picture);
        painter.restore();
    }
    painter.restore();
}

void painting(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    backdrop(shot, {rgb(0xFFF6E6), rgb(0xF3E3DC), rgb(0xE6D3D6)});
    Stage stage(shot, 1 + 0.04 * inOut(span(shot.time, 0, 6.4)), 5.4);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    std::array<double, 5> progress{};
    for (int j = 0; j < 5; ++j)
        progress[j] = inOut(span(t, 0.7 + 0.46 * j, 1.3 + 0.46 * j));
    const double x = lerp(-220, 230, outBack(span(t, 0.15, 0.8)));
    const double w = span(t, 0.7, 3.1) * (1 - span(t, 3.1, 3.3));
    const double s = std::sin(9 * t);

    stage.layer(
        [&] {
            // In bands of rows: the whole shaft at once went to Qt's thread pool.
            faintPolygon(canvas, QPolygonF({{60, -by}, {360, -by}, {560, 900}, {180, 900}}), rgb(0xFFFFFF, 0.25));
            for (int i = 0; i < 9; ++i) {
                const double pop = outBack(span(t, 1 + 0.28 * i, 1.25 + 0.28 * i));
                if (pop <= 0)
                    continue;
                const double xc = 60 + 320 * rnd(i, 1) + (i % 2 == 1 ? 1000 : 0), yc = 120 + 480 * rnd(i, 2);
                for (int j = 0; j < 5; ++j)
                    fill(canvas,
                         circle(xc + 24 * pop * std::cos(1.4 * j + i), yc + 20 * pop * std::sin(1.4 * j + i),
                              (8 + 14 * rnd(5 * i + j, 3)) * pop),
                         rgb(kPaints[i % 5], 0.7));
            }
        },
        0.4);

    std::optional<QPointF> brush;
    stage.layer(
        [&] {
            QPainterPath floor = newPath();
            floor.addRect(QRectF(QPointF(-bx, 720), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, floor.toFillPolygon(), rgb(0xD9BFA9), rgb(0xC9A995));
            QPainterPath legs = newPath();
            for (const Leg &leg : kLegs) {
                legs.moveTo(leg.top, 80);
                legs.lineTo(leg.bottom, 830);
            }
            stroke(canvas, legs, rgb(0xA97A52), 16, {.straight = true});
            QPainterPath ledge = newPath();
            ledge.addRect(QRectF(QPointF(440, 596), QPointF(1260, 618)));
            fill(canvas, ledge, rgb(0x9A6A46));
            // The board's soft shadow: its reduced blur is kept, and only what shows around the
            // opaque board laid over it is enlarged and laid.
            const QPainterPath shadow = rounded(420, 108, 860, 500, 8);
            const QColor shade = rgb(0x5A3A3A, 0.22);
            softUnder(canvas, shadow, shade, 16, cardCover(canvas.painter().deviceTransform(), QRectF(420, 96, 860, 500), 8),
                      SceneSprites::idOf({122.0, 1.0}));
            fill(canvas, rounded(420, 96, 860, 500, 8), rgb(0xFFFDF8));

            // The finished stripes never change again: they are kept as one picture, and only the
            // stripes still being painted are stroked afresh over it.
            int finished = 0;
            while (finished < 5 && progress[finished] >= 1)
                ++finished;
            {
                const BeatScope beat(canvas, "stripes");
                if (finished > 0)
                    finishedStripes(canvas, finished);
                stripes(canvas, progress, finished, 5);
            }
            for (int j = finished; j < 5; ++j)
                if (progress[j] > 0 && progress[j] < 1)
                    brush = along(stripePath(j), progress[j]).first;

            for (int k = 0; k < 9; ++k) {
                const double grow = span(t, 2.4 + 1.2 * rnd(k, 4), 4.6);
                // A drip of no length is not there yet (a round cap alone would leave a dot).
                if (grow <= 0)
                    continue;
                const double dx = 460 + 96 * k;
                stroke(canvas, line(dx, 580, dx, 580 + grow * (20 + 46 * rnd(k, 5))), rgb(kPaints[k % 2 == 0 ? 4 : 3], 0.85), 9, {.straight = true});
            }

            const Hop hop = jump(t, 4.5, {.height = 80});
            plainActor(canvas, reach, shot.avatar, x, 820, 340,
                  {.lift = hop.lift - 6 * std::abs(s) * w * motion,
                   .rot = 0.03 * std::sin(4.5 * t) * w * motion,
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY});

            if (brush) {
                canvas.save();
                canvas.translate(brush->x(), brush->y());
                canvas.rotate(0.1 * s * motion - 0.7);
                stroke(canvas, line(0, 0, 0, 230), rgb(0x8A6044), 14, {.straight = true});
                fill(canvas, rounded(-16, 6, 32, 44, 4), rgb(0xC9CDD3));
                QPainterPath bristles = newPath();
                bristles.moveTo(-18, 8);
                bristles.quadTo(0, -58, 18, 8);
                bristles.closeSubpath();
                fill(canvas, bristles, rgb(0xF7E3C8));
                canvas.restore();
            }

            fill(canvas, oval(1210, 800, 210, 70), rgb(0xE9D2B4));
            for (int l = 0; l < 5; ++l)
                fill(canvas, circle(1250 + 34 * l, l % 2 == 0 ? 826 : 840, 13), rgb(kPaints[l]));
        },
        1);

    const double appear = span(t, 3.0, 3.5);
    if (appear > 0) {
        {
            LayerScope card(canvas, appear, QPainter::CompositionMode_SourceOver, QRectF(480, 206, 740, 280));
            paper(canvas, {850, 346}, 690, 250, {.color = rgb(0xFFFDF8), .radius = 120, .rot = -0.01, .shadow = 0});
        }
        words(shot, {850, 346}, rgb(0x624C65), 610, 210, span(t, 3.3, 4.3), {.rot = -0.01});
    }

    stage.end();
    vignette(shot, rgb(0x7A5A52), 0.2);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(painting, zq::painting)
