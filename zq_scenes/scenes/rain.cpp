// The rain scene: a rainy street; the sender opens an umbrella over the message until the sky
// clears.
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/kit/scene_paths.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>

#include <array>
#include <cmath>

namespace zq {
namespace {

using namespace kit;

struct Puddle {
    int x;
    int y;
    int width;
};
constexpr std::array<Puddle, 3> kPuddles{{{240, 800, 380}, {940, 850, 520}, {1260, 760, 260}}};

// The street's top edge on the stage.
constexpr double kStreetEdge = 690;

// The town's house fronts: where the i-th stands and how far up it reaches.
constexpr int kHouses = 10;
double houseLeft(double bleedX, int i) { return -bleedX - 40 + 200 * i; }
double houseTop(int i) { return kStreetEdge - (260 + (71 * i) % 190); }
// The tallest front's top.
constexpr double kHighestFront = kStreetEdge - 448;
QColor frontColour() { return rgb(0x56708A, 0.75); }

// How much of the pixel from `at` to at + 1 lies between `from` and `to`.
double overlap(int at, double from, double to)
{
    return std::clamp(std::min(at + 1.0, to) - std::max(double(at), from), 0.0, 1.0);
}

// The backdrop from the tallest front's top down to the street's edge with the translucent fronts
// over it, row by row into the picture: one colour of the backdrop a row, and the fronts' upright
// edges, so each pixel is written once where the backdrop and then the fronts would write it
// twice. As kit::backdrop below `from`, then the fronts' colour over each; false, having drawn nothing,
// where the backdrop is not laid in rows of whole pixels.
bool backdropWithFronts(const Shot &shot, double zoom, const QList<QColor> &colours, double from, double to)
{
    QPainter &painter = shot.canvas.painter();
    const QTransform t = painter.deviceTransform();
    const StageFit fit = fitStage(shot.size);
    if (literalDrawing() || !(fit.scale > 0) || painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0) || !std::isfinite(zoom) || zoom <= 0)
        return false;
    const QPointF corner = t.map(QPointF(0, 0)), far = t.map(QPointF(shot.size.width(), shot.size.height()));
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e6; };
    if (!whole(corner.x()) || !whole(corner.y()) || !whole(far.x()) || !whole(far.y()))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->depth() != 32)
        return false;
    const int left = int(std::lround(corner.x())), top = int(std::lround(corner.y()));
    const int columns = int(std::lround(far.x())) - left, rows = int(std::lround(far.y())) - top;
    const QTransform stage = stageTransform(fit, zoom) * t;
    const double y0 = stage.map(QPointF(0, from)).y(), y1 = stage.map(QPointF(0, to)).y();
    const QRect area = QRect(left, int(std::floor(y0)), columns, int(std::ceil(y1)) - int(std::floor(y0))) & QRect(left, top, columns, rows)
                       & target.clip;
    if (columns <= 0 || rows <= 0 || area.isEmpty())
        return true;
    // The backdrop's colour a row as kit::backdrop lays it: Qt's own gradient over the shot's rows.
    QImage line(rows, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QLinearGradient along(0, 0, rows, 0);
        for (qsizetype i = 0; i < colours.size(); ++i)
            along.setColorAt(colours.size() > 1 ? double(i) / double(colours.size() - 1) : 0.0, colours[i]);
        QPainter p(&line);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, rows, 1), along);
    }
    const auto *colour = reinterpret_cast<const QRgb *>(line.constScanLine(0));
    // The stage's reach past its box, as Stage works it out.
    const double bx = (shot.size.width() / fit.scale - 1440) / 2 + 60;
    struct Front {
        double left, right, top, bottom;
    };
    std::array<Front, kHouses> fronts{};
    for (int i = 0; i < kHouses; ++i) {
        const QRectF r = stage.mapRect(QRectF(QPointF(houseLeft(bx, i), houseTop(i)), QPointF(houseLeft(bx, i) + 180, kStreetEdge)));
        fronts[size_t(i)] = {r.left(), r.right(), r.top(), r.bottom()};
    }
    const uint front = qPremultiply(frontColour().rgba());
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *row = reinterpret_cast<uint *>(bits + y * stride);
        const uint backdrop = colour[y - top];
        // Left to right, the fronts standing apart: the backdrop up to each, then the front.
        int x = area.left();
        for (const Front &f : fronts) {
            const double down = overlap(y, f.top, f.bottom);
            if (down <= 0 || f.right <= x || f.left >= area.right() + 1)
                continue;
            const auto over = [&](double share) {
                const int level = int(share * 255 + 0.5);
                return level <= 0 ? backdrop : sourceOver(level >= 255 ? front : byteMul(front, uint(level)), backdrop);
            };
            const int first = std::max(x, int(std::floor(f.left))), last = std::min(area.right(), int(std::ceil(f.right)) - 1);
            storeRun(row + x, first - x, backdrop);
            // The columns its edges cross, and those it covers whole.
            const int inFrom = std::max(first, int(std::ceil(f.left))), inTo = std::min(last, int(std::floor(f.right)) - 1);
            for (int c = first; c < inFrom; ++c)
                row[c] = over(down * overlap(c, f.left, f.right));
            if (inFrom <= inTo)
                storeRun(row + inFrom, inTo - inFrom + 1, over(down));
            for (int c = std::max(inFrom, inTo + 1); c <= last; ++c)
                row[c] = over(down * overlap(c, f.left, f.right));
            x = last + 1;
        }
        storeRun(row + x, area.right() + 1 - x, backdrop);
    }
    return true;
}

void overRows(Canvas &canvas, const QPainterPath &path, const QColor &colour)
{
    canvas->setRenderHint(QPainter::Antialiasing);
    if (!fillPath(canvas.painter(), path, colour, {.rowsBelow = true}))
        fill(canvas, path, colour);
}

void rain(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    // The clearing follows the scene clock, worked out before the stage that owns that clock.
    const double c = span(shot.reduceMotion ? 5.6 : shot.time, 4.4, 6.2);
    const double wet = 1 - 0.8 * c;
    const double zoom = 1 + 0.045 * inOut(span(shot.time, 0, 6.4));
    // The opaque street hides the backdrop below its edge; a device pixel further down, the row it
    // covers in part is filled whole on a picture placed between pixels too.
    const double perPixel = fitStage(shot.size).scale * zoom * std::abs(shot.canvas.painter().deviceTransform().m22());
    const double below = perPixel > 0 ? kStreetEdge + 2 / perPixel : 900;
    const QList<QColor> sky{mix(rgb(0x6F8AA3), rgb(0x9FBAD0), c), mix(rgb(0x90A9BF), rgb(0xC9DCEA), c), mix(rgb(0xB5C8D8), rgb(0xF3E6D6), c)};
    // The house fronts stand on the backdrop's rows: laid with them, each pixel once.
    const bool fronts = backdropWithFronts(shot, zoom, sky, kHighestFront, below);
    backdrop(shot, sky, {}, {.floorFrom = shotRow(shot, zoom, fronts ? kHighestFront : below)});
    Stage stage(shot, zoom, 5.6);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double u = outBack(span(t, 1.45, 2.0));
    const double e = outCubic(span(t, 0.2, 1.4));
    const double x = lerp(-240, 330, e);
    const bool sheltered = span(t, 1.5, 2.0) > 0.5;

    // One field of rain. Its streaks are stroked one by one: each is a small picture of its own
    // coverage (see kit::stroke), where the whole field as one path would be a picture of the
    // whole window to clear and lay over, twice a frame.
    const auto fall = [&](int count, double length, int k, double alpha) {
        return [&, count, length, k, alpha] {
            const QColor colour = rgb(0xFFFFFF, clamp01(alpha * wet));
            for (int i = 0; i < count; ++i) {
                const double sx = -bx + rnd(i, k) * (2 * bx + 1640);
                const double sy = wrap(1100 * rnd(i, k + 2) + (900 + 700 * rnd(i, k + 1)) * t * motion, 2 * by + 1000) - by - 60;
                if (sheltered && sy > 190 && std::abs(sx - 16 * (sy - 190) / 60 - 660) < 500)
                    continue;
                stroke(canvas, line({sx, sy}, {sx - 16, sy + length}), colour, 2.4, {.straight = true});
            }
        };
    };

    stage.layer(
        [&] {
            QPainterPath bodies = newPath(), windows = newPath();
            for (int i = 0; i < kHouses; ++i) {
                const double hx = houseLeft(bx, i), y0 = houseTop(i);
                bodies.addRect(QRectF(QPointF(hx, y0), QPointF(hx + 180, kStreetEdge)));
                for (int j = 0; j < 6; ++j)
                    if ((i + j) % 3 != 0)
                        windows.addRect(QRectF(hx + 26 + 78 * (j % 2), y0 + 36 + 74 * (j / 2), 44, 46));
            }
            // The first shapes on the backdrop's rows, the windows on theirs.
            if (!fronts)
                overRows(canvas, bodies, frontColour());
            overRows(canvas, windows, rgb(0xFFDFA0, 0.7));
        },
        0.3);
    stage.layer(fall(90, 34, 1, 0.28), 0.4);

    stage.layer(
        [&] {
            QPainterPath street = newPath();
            street.addRect(QRectF(QPointF(-bx, kStreetEdge), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, street.toFillPolygon(), rgb(0x5E7890), rgb(0x4A6278));
            for (const Puddle &puddle : kPuddles) {
                // On the street's rows, nothing else drawn there yet.
                overRows(canvas, oval(puddle.x - puddle.width / 2.0, puddle.y - 0.08 * puddle.width, puddle.width, 0.16 * puddle.width),
                         rgb(0xB5C8D8, 0.5));
                if (shot.reduceMotion)
                    continue;
                for (int j = 0; j < 4; ++j) {
                    const double q = wrap(0.27 * j + 1.1 * t, 1);
                    const double cx = puddle.x + 0.6 * puddle.width * (rnd(j, puddle.x) - 0.5);
                    stroke(canvas, oval(cx - 45 * q, puddle.y - 10 * q, 90 * q, 20 * q), rgb(0xFFFFFF, 0.6 * (1 - q) * wet), 2);
                }
            }

            QPainterPath lamp = newPath();
            lamp.moveTo(1300, 700);
            lamp.lineTo(1300, 250);
            lamp.quadTo(1300, 200, 1250, 200);
            stroke(canvas, lamp, rgb(0x2E4254), 12);
            glow(canvas, rgb(0xFFDFA0, 0.5), 1236, 214, 150);
            // In bands of rows, which Qt blends on this thread, not its pool.
            faintPolygon(canvas, QPolygonF({{1216, 214}, {1256, 214}, {1420, 700}, {1050, 700}}), rgb(0xFFDFA0, 0.1));

            const Hop hop = jump(t, 4.6, {.height = 60});
            const double bob = 14 * std::abs(std::sin(12 * t)) * (1 - e);
            fadingActor(canvas, reach, shot.avatar, x, 800, 340,
                  {.lift = hop.lift - bob,
                   .light = rgb(0xFFDFA0),
                   .lightAmt = 0.3 * u,
                   .lightAt = QPointF(200, -200),
                   .rot = 0.015 * std::sin(1.4 * t) * motion,
                   .scaleX = hop.scaleX,
                   .scaleY = hop.scaleY,
                   .tint = rgb(0x3A546E, 0.22 * wet)});

            QPainterPath shaft = newPath();
            shaft.moveTo(x + 110, 640);
            shaft.lineTo(lerp(x + 110, 660, u), lerp(520, 190, u));
            stroke(canvas, shaft, rgb(0x3A2E3A), 9, {.straight = true});

            if (u <= 0)
                return;
            const BeatScope beat(canvas, "umbrella");
            const double cw = 520 * u, f = 150 * u;
            const double left = 660 - cw, right = 660 + cw, rim = 190 + f, top = 190 - 0.7 * f, shoulder = 190 - 0.6 * f;
            QPainterPath canopy = newPath();
            canopy.moveTo(left, rim);
            canopy.quadTo(left, shoulder, 660, top);
            canopy.quadTo(right, shoulder, right, rim);
            for (int k = 5; k >= 0; --k)
                canopy.quadTo(left + (2 * k + 1) * cw / 6, 190 + 0.55 * f, left + k * cw / 3, rim);
            canopy.closeSubpath();
            QLinearGradient cloth(left, 0, right, 0);
            const std::array<int, 3> colours = shot.partner ? std::array<int, 3>{0xD1364B, 0xE8607D, 0xB82E42}
                                                            : std::array<int, 3>{0xE8607D, 0xF2B84B, 0x6CB5A3};
            cloth.setColorAt(0, rgb(colours[0]));
            cloth.setColorAt(0.5, rgb(colours[1]));
            cloth.setColorAt(1, rgb(colours[2]));
            canvas->setRenderHint(QPainter::Antialiasing);
            if (!fillAcross(canvas.painter(), canopy, cloth))
                canvas->fillPath(canopy, cloth);
            QPainterPath ribs = newPath();
            for (int i = 1; i <= 5; ++i) {
                ribs.moveTo(660, top);
                ribs.quadTo(left + i * cw / 3, 190 - 0.2 * f, left + i * cw / 3, rim);
            }
            stroke(canvas, ribs, rgb(0xFFFFFF, 0.25), 2.5);
            const QPolygonF shelter({{left, rim}, {right, rim}, {right - 190, 760}, {left - 190, 760}});
            QLinearGradient warm(660, rim, 660, 760);
            warm.setColorAt(0, rgb(0xFFE9C4, 0.22 * u));
            warm.setColorAt(1, rgb(0xFFE9C4, 0));
            bandedFill(canvas.painter(), shelter, warm);
            if (!shot.reduceMotion && wet > 0.3) {
                for (int j = 0; j < 18; ++j) {
                    const double q = wrap(j / 18.0 + 2.4 * t, 1);
                    const double x0 = left + 2 * cw * rnd(j, 9);
                    QPainterPath drop = newPath();
                    drop.addEllipse(QPointF(x0 + 40 * q * (rnd(j, 10) - 0.5),
                                            shoulder + 0.9 * f * std::abs(x0 - 660) / cw - 34 * std::sin(M_PI * q)),
                                    3.5, 3.5);
                    fill(canvas, drop, rgb(0xFFFFFF, 0.8 * (1 - q)));
                }
            }
        },
        1);

    noteCard(shot, {790, 500}, rgb(0x2C485F), span(t, 2.2, 2.8), 250, 760, span(t, 2.7, 3.6),
             {.edge = rgb(0xC9DCEA), .rot = -0.012});
    stage.layer(fall(34, 70, 21, 0.4), 1.4);
    if (c > 0)
        glow(canvas, rgb(0xFFF1C9, 0.3 * c), 1100, 80, 420);

    stage.end();
    // Steady until the sky clears: kept at its strength, not laid at an opacity.
    vignette(shot, rgb(0x1E3042), 0.1 + 0.4 * wet, c <= 0);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(rain, zq::rain)
