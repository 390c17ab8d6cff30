// The puzzle scene: twelve pieces fly into a board that snaps into one picture under the message.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/cinema_d/puzzle_sky.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>

#include <array>
#include <cmath>
#include <vector>

namespace zq {
namespace {

using namespace kit;

// The piece that flies n-th.
constexpr std::array<int, 12> kOrder{5, 0, 10, 3, 6, 8, 1, 11, 4, 9, 2, 7};
constexpr std::array<int, 3> kBurst{0xFFFFFF, 0xF2C46B, 0xE889A8};
const QRectF kBoard(380, 130, 880, 480);
// The board's corners are rounded by this much.
constexpr double kBoardRadius = 26;

// The picture's gradient, from its top-left to its bottom-right corner.
QLinearGradient pictureGradient()
{
    QLinearGradient g(kBoard.topLeft(), kBoard.bottomRight());
    g.setColorAt(0, rgb(0xFFDDB0));
    g.setColorAt(0.55, rgb(0xF7B4CC));
    g.setColorAt(1, rgb(0xB5A6E6));
    return g;
}

// The ornaments on the picture, away from the middle where the message goes.
const std::vector<QPainterPath> &ornaments(bool partner)
{
    static const std::array<std::vector<QPainterPath>, 2> kinds = [] {
        std::array<std::vector<QPainterPath>, 2> made;
        for (int i = 0; i < 9; ++i) {
            const double x = 440 + 760 * rnd(i, 4), y = 170 + 400 * rnd(i, 5);
            if (std::abs(x - 820) > 300 || std::abs(y - 370) > 150) {
                made[0].push_back(starPath(x, y, 24));
                made[1].push_back(heartPath(x, y, 44));
            }
        }
        return made;
    }();
    return kinds[partner ? 1 : 0];
}

// The finished picture over the whole board.
void picture(QPainter &p, bool partner)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(kBoard.x(), kBoard.y(), kBoard.width(), kBoard.height(), kBoardRadius), pictureGradient());
    QPainterPath all = newPath();
    for (const QPainterPath &o : ornaments(partner))
        all.addPath(o);
    p.fillPath(all, rgb(0xFFFFFF, 0.6));
}

// The same in every frame of a show, so it is drawn once and kept.
void keptPicture(Canvas &canvas, bool partner)
{
    SceneSprites::drawKept(canvas.painter(), SceneSprites::idOf({123.0, partner ? 1.0 : 0.0}), kBoard.adjusted(-2, -2, 2, 2), 1,
                           [partner](QPainter &p) { picture(p, partner); });
}

// The finished picture drawn straight on, as the literal drawing draws it, with the gradient
// filled by our own fill: a kept picture stretched to the stage's zoom in every frame goes through
// Qt's smoothed sampling on its thread pool.
void laidPicture(Canvas &canvas, bool partner)
{
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool laid = kit::linearFill(p, rounded(kBoard.x(), kBoard.y(), kBoard.width(), kBoard.height(), kBoardRadius), pictureGradient());
    if (laid) {
        QPainterPath all = newPath();
        for (const QPainterPath &o : ornaments(partner))
            all.addPath(o);
        kit::fillOnThread(p, all, rgb(0xFFFFFF, 0.6));
    }
    p.restore();
    if (!laid)
        keptPicture(canvas, partner);
}

// The rounded rectangle `cut` (its corners rounded by `radius`, as QPainterPath::addRoundedRect
// rounds them) where it lies inside the board: at the corner `at` (0 top left, 1 top right, 2
// bottom right, 3 bottom left) the board's own rounding, which reaches further in, takes the
// place of the cut's. Empty where the board's rounding does not cross both sides of that corner.
QPainterPath insideBoard(const QRectF &cut, double radius, int at)
{
    const double x0 = cut.left(), y0 = cut.top(), x1 = cut.right(), y1 = cut.bottom(), d = 2 * radius;
    // The centre of the board's rounding at that corner, and where it crosses the cut's sides: the
    // side before the corner and the side after it, going round clockwise.
    const double cx = at == 0 || at == 3 ? kBoard.left() + kBoardRadius : kBoard.right() - kBoardRadius;
    const double cy = at < 2 ? kBoard.top() + kBoardRadius : kBoard.bottom() - kBoardRadius;
    const double sideX = at == 0 || at == 3 ? x0 : x1, sideY = at < 2 ? y0 : y1;
    const double r2 = kBoardRadius * kBoardRadius, ax = r2 - (sideX - cx) * (sideX - cx), ay = r2 - (sideY - cy) * (sideY - cy);
    if (!(ax > 0) || !(ay > 0))
        return {};
    const QPointF onX(sideX, cy + (at < 2 ? -1 : 1) * std::sqrt(ax)), onY(cx + (at == 0 || at == 3 ? -1 : 1) * std::sqrt(ay), sideY);
    // The piece's own rounding must lie outside the board's.
    if (std::abs(onX.y() - sideY) <= radius || std::abs(onY.x() - sideX) <= radius)
        return {};
    const QPointF first = at % 2 == 0 ? onX : onY, last = at % 2 == 0 ? onY : onX;
    const auto angle = [&](QPointF q) { return std::atan2(cy - q.y(), q.x() - cx) * 180 / M_PI; };
    double sweep = angle(last) - angle(first);
    if (sweep > 0)
        sweep -= 360;
    const QRectF board(cx - kBoardRadius, cy - kBoardRadius, 2 * kBoardRadius, 2 * kBoardRadius);
    QPainterPath path = newPath();
    if (at == 0)
        path.moveTo(first);
    else
        path.arcMoveTo(x0, y0, d, d, 180);
    const auto corner = [&](int k, double x, double y, double start) {
        if (k == at)
            path.arcTo(board, angle(first), sweep);
        else
            path.arcTo(x, y, d, d, start, -90);
    };
    corner(0, x0, y0, 180);
    corner(1, x1 - d, y0, 90);
    corner(2, x1 - d, y1 - d, 0);
    corner(3, x0, y1 - d, 270);
    path.closeSubpath();
    return path;
}

// Piece g's part of the picture, cut by the rounded rectangle `cut`: the cut itself (a corner
// piece's where it lies inside the board's rounded corner) is filled with the picture's gradient,
// which is the same picture without a clip path, and without sampling a kept picture at the zoom
// of every frame: a clip path and a smooth stretch cost several times the fill. The ornaments are
// laid on straight where they lie well inside the cut, and through it where they cross its edge.
// The literal drawing, and a cut the board's rounding does not cross as insideBoard has it, draw
// the picture through the cut.
void piecePicture(Canvas &canvas, int g, const QRectF &cut, double radius, bool partner)
{
    const int column = g % 4, row = g / 4;
    const bool corner = (column == 0 || column == 3) && (row == 0 || row == 2);
    QPainterPath shape = rounded(cut.x(), cut.y(), cut.width(), cut.height(), radius);
    QPainter &p = canvas.painter();
    // A corner piece's part of the picture is cut by the board's rounding too.
    if (corner && !literalDrawing() && radius > 0)
        shape = insideBoard(cut, radius, row == 0 ? (column == 0 ? 0 : 1) : (column == 0 ? 3 : 2));
    if (literalDrawing() || shape.isEmpty()) {
        shape = rounded(cut.x(), cut.y(), cut.width(), cut.height(), radius);
        canvas.save();
        // The clip is anti-aliased whatever was drawn before it.
        canvas->setRenderHint(QPainter::Antialiasing);
        canvas.clip(shape);
        keptPicture(canvas, partner);
        canvas.restore();
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Our own fill keeps the gradient off Qt's thread pool, whose hand-over costs more than the fill.
    if (!kit::linearFill(p, shape, pictureGradient()))
        p.fillPath(shape, pictureGradient());
    const double margin = (corner ? std::max(radius, kBoardRadius) : radius) + 1;
    const QRectF inside = cut.adjusted(margin, margin, -margin, -margin);
    for (const QPainterPath &o : ornaments(partner)) {
        const QRectF box = o.boundingRect();
        if (!box.intersects(cut))
            continue;
        if (inside.contains(box)) {
            fillOnThread(p, o, rgb(0xFFFFFF, 0.6));
            continue;
        }
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        fillOnThread(p, o, rgb(0xFFFFFF, 0.6));
        p.restore();
    }
    p.restore();
}

// The soft shadow of a piece, 12 units below it: one shape for every piece, drawn once, placed and
// faded. Its middle lies under the opaque piece drawn right after it, so only the rim around that
// is laid, in four parts of the kept picture. They are laid without smoothing or anti-aliasing,
// which meet without a seam (each device pixel falls in one part and takes the texel it would
// take from the whole picture), and the picture is clear where their outer edges lie.
void pieceShadow(Canvas &canvas, const std::optional<PixelReach> &reach, double opacity)
{
    const QRectF bounds(-48, -48, 316, 256);
    const auto draw = [](QPainter &p) {
        Canvas inner(p);
        soft(inner, rounded(0, 0, 220, 160, 12), rgb(0x4A4A6A), 12);
    };
    QPainter &painter = canvas.painter();
    const QTransform t = painter.deviceTransform();
    const double scale = deviceScale(t);
    if (literalDrawing() || !(scale > 0) || !std::isfinite(scale) || t.type() > QTransform::TxRotate
        || !(opacity * painter.opacity() > 0)) {
        SceneSprites::drawKept(painter, SceneSprites::idOf({123.0, 2.0}), bounds, opacity, draw, false);
        return;
    }
    // The picture drawKept would lay, on its ladder of scales.
    double made = 0;
    const QImage &picture = SceneSprites::keptOnLadder(SceneSprites::idOf({123.0, 2.0}), bounds, scale, draw, made);
    // In the picture's pixels: the blur fades out 37 units beyond the shape, and the piece
    // (1.5 units inside its cell, 12 above the shadow, its corners rounded by at most 26) surely
    // covers the middle.
    const auto at = [&](double x, double y) { return QPointF((x - bounds.left()) * made, (y - bounds.top()) * made); };
    const QPointF outerFrom = at(-40, -40), outerTo = at(260, 200), innerFrom = at(11.5, -0.5), innerTo = at(208.5, 136.5);
    const int x0 = int(std::floor(outerFrom.x())), y0 = int(std::floor(outerFrom.y()));
    const int x3 = std::min(picture.width(), int(std::ceil(outerTo.x()))), y3 = std::min(picture.height(), int(std::ceil(outerTo.y())));
    const int x1 = int(std::ceil(innerFrom.x())), y1 = int(std::ceil(innerFrom.y()));
    const int x2 = int(std::floor(innerTo.x())), y2 = int(std::floor(innerTo.y()));
    const QRect outer(QPoint(x0, y0), QPoint(x3 - 1, y3 - 1)), inner(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    const QTransform toDevice = QTransform::fromScale(1 / made, 1 / made) * QTransform::fromTranslate(bounds.left(), bounds.top()) * t;
    if (reach && drawPictureRim(painter, *reach, picture, toDevice, outer, inner, std::min(1.0, painter.opacity() * opacity)))
        return;
    painter.save();
    painter.setOpacity(std::min(1.0, painter.opacity() * opacity));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(bounds.topLeft());
    painter.scale(1 / made, 1 / made);
    for (const QRect &part : {QRect(QPoint(x0, y0), QPoint(x3 - 1, y1 - 1)), QRect(QPoint(x0, y2), QPoint(x3 - 1, y3 - 1)),
                              QRect(QPoint(x0, y1), QPoint(x1 - 1, y2 - 1)), QRect(QPoint(x2, y1), QPoint(x3 - 1, y2 - 1))})
        if (!part.isEmpty())
            painter.drawImage(QRectF(part), picture, QRectF(part));
    painter.restore();
}

void puzzle(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const QTransform shotTransform = shot.canvas.painter().worldTransform();
    Stage stage(shot, 1 + 0.05 * inOut(span(shot.time, 0, 6.2)), 5.2);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
    const double snap = span(t, 3.15, 3.5);

    // The sky's glows (a layer without a camera) and the flash of the snap, added to the backdrop.
    GlowSet sky{.spots = {}, .strength = 0.14};
    for (int i = 0; i < 16; ++i)
        sky.spots.push_back({-bx + rnd(i, 1) * (1440 + 2 * bx), 900 * rnd(i, 2), 60 + 80 * rnd(i, 3)});
    const GlowSet flash{.spots = {{820, 370, 560}}, .strength = snap > 0 ? 0.35 * std::sin(M_PI * snap) : 0.0};
    backdropWithGlows(shot, shotTransform, reach, {rgb(0xE6DEF3), rgb(0xD0DCEA), rgb(0xBFD3CE)}, {sky, flash});

    if (snap >= 1) {
        // Every piece has settled and the seams are closed: the one picture, without the seams
        // that twelve anti-aliased clips sharing an edge would leave.
        laidPicture(canvas, shot.partner);
    } else {
        for (int n = 0; n < 12; ++n) {
            const int g = kOrder[n];
            const double h = n < 11 ? 0.45 + 0.19 * n : 2.55;
            const double u = 380 + 220 * (g % 4), w = 130 + 160 * (g / 4);
            const double e = outBack(span(t, h, h + 0.62)), r = 1 - e;
            double dx = -480, dy = 420;
            if (n < 11) {
                const double a = 2 * M_PI * rnd(g, 6);
                dx = 900 * std::cos(a);
                dy = 620 * std::sin(a);
            }
            const double spin = 4 * (rnd(g, 7) - 0.5) * r;
            const double bob = e < 1 ? 6 * motion * r * std::sin(g + 2 * t) : 0;
            canvas.save();
            canvas.translate(u + 110 + dx * r, w + 80 + dy * r + bob);
            canvas.rotate(spin);
            canvas.translate(-(u + 110), -(w + 80));
            if (e < 1) {
                canvas.save();
                canvas.translate(u, w + 12);
                pieceShadow(canvas, reach, clamp01((1 - 0.6 * e) * 0.22));
                canvas.restore();
            }
            const double inset = 1.5;
            piecePicture(canvas, g, QRectF(u + inset, w + inset, 220 - 2 * inset, 160 - 2 * inset), 12 * (1 - snap), shot.partner);

            QPainterPath outline = rounded(u + 1.5, w + 1.5, 217, 157, 12);
            if (g % 4 < 3)
                addArc(outline, QRectF(u + 200, w + 60, 40, 40), -M_PI / 2, g % 2 == 0 ? M_PI : -M_PI, true);
            if (g / 4 < 2)
                addArc(outline, QRectF(u + 90, w + 140, 40, 40), 0, g % 2 == 0 ? -M_PI : M_PI, true);
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            // Butt caps and miter joins: the paint's own defaults.
            strokeOnThread(p, outline, QPen(rgb(0x565371, 0.22 * (1 - snap)), 2.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            canvas.restore();

            const double land = span(t, h + 0.5, h + 0.85);
            if (!shot.reduceMotion && land > 0 && land < 1)
                sparkle(canvas, rgb(0xFFFFFF, 0.8), u + 110, w + 80, 22 * std::sin(M_PI * land));
        }
    }

    if (snap > 0)
        stroke(canvas, rounded(372, 122, 896, 496, 32), rgb(0xFFFFFF, snap), 10);
    words(shot, {820, 370}, rgb(0x3E3A5E), 700, 380, span(t, 3.4, 4.3), {.big = 62});

    stage.layer(
        [&] {
            QPainterPath ground = newPath();
            ground.addRect(QRectF(QPointF(-bx, 800), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, ground.toFillPolygon(), rgb(0xBFD3CE), rgb(0xA9C3BD));
            const Hop first = jump(t, 2.5, {.air = 0.7, .height = 120});
            const Hop second = jump(t, 4.3, {.height = 70});
            plainActor(canvas, reach, shot.avatar, 440 * outBack(span(t, 0.2, 1.0)) - 220, 840, 340,
                  {.lift = first.lift + second.lift,
                   .rot = -0.05 * span(t, 2.2, 2.6) * (1 - span(t, 3.0, 3.3)) + 0.015 * motion * std::sin(1.5 * t),
                   .scaleX = first.scaleX * second.scaleX,
                   .scaleY = first.scaleY * second.scaleY});
        },
        1);

    if (!shot.reduceMotion && snap > 0) {
        // The stars fade out by design; they are looked at as they spread.
        const BeatScope beat(canvas, "stars");
        for (int j = 0; j < 40; ++j) {
            const double a = t - 3.2 - 0.2 * rnd(j, 8);
            if (a <= 0 || a > 2.4)
                continue;
            const double life = 1 - a / 2.4, d = 2 * M_PI * rnd(j, 9);
            const double s = (1 - std::exp(-2.2 * a)) * (360 + 300 * rnd(j, 10));
            sparkle(canvas, rgb(kBurst[j % 3], clamp01(life)), 820 + 1.3 * s * std::cos(d), 370 + 0.8 * s * std::sin(d), 10 * life);
        }
    }

    stage.end();
    vignette(shot, rgb(0x565371), 0.2);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(puzzle, zq::puzzle)
