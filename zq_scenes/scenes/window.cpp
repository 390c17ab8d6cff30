// The window scene: a winter night outside a window; the room's light comes on, the curtains part
// on the sender and a sign with the message unrolls from the sill.
#include "zq_raster/raster.h"
#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/velvet.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 4> kBulbColours{0xFFD08A, 0xF28A8A, 0x8AD0C0, 0xF2C46B};
const QRectF kWindow(QPointF(430, 170), QPointF(1010, 570));
// The wall's top: the opaque wall hides everything below it.
constexpr double kWallTop = 60;

// The painter of one snow field. Flakes wholly below `hiddenBelow` (in the layer's units) lie
// under the opaque wall painted later and are left out.
auto snow(const Stage &stage, int n, double s, int b, double hiddenBelow = std::numeric_limits<double>::infinity())
{
    return [&stage, n, s, b, hiddenBelow] {
        Canvas &canvas = stage.shot.canvas;
        const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;
        const double below = literalDrawing() ? std::numeric_limits<double>::infinity() : hiddenBelow;
        for (int i = 0; i < n; ++i) {
            const double p = wrap((0.06 + 0.06 * rnd(i, b)) * t * motion + rnd(i, b + 1), 1);
            const double y = -by - 30 + (980 + 2 * by) * p, radius = s * (rnd(i, b + 3) + 0.5);
            // One unit of margin for the flake's smoothed rim.
            if (y - radius - 1 > below)
                continue;
            fill(canvas, circle(-bx + (1440 + 2 * bx) * rnd(i, b + 2) + 30 * std::sin(9 * p + i), y, radius), rgb(0xFFFFFF, 0.85));
        }
    };
}

// 144 stroked bricks, a faint line each side of every joint.
void brickwork(Canvas &canvas, double bx)
{
    const QColor mortar = rgb(0x000000, 0.06);
    if (literalDrawing()) {
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                stroke(canvas, box(-bx + 150 * j + 75 * (i % 2), 80 + 70 * i, -bx + 150 * j + 75 * (i % 2) + 150, 150 + 70 * i),
                       mortar, 2);
        return;
    }
    // The same joints as rectangles filled without smoothing: at this alpha an edge pixel is off by
    // a few levels at most, and the lines cost a fraction of the strokes or of laying a kept picture
    // of the whole wall. Where two bricks share a joint both strokes darken it.
    const QColor twice = QColor::fromRgbF(0, 0, 0, float(1 - std::pow(1 - mortar.alphaF(), 2)));
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto rowLeft = [bx](int row) { return -bx + 75 * (row % 2); };
    for (int k = 0; k <= 12; ++k) {
        const double y = 80 + 70 * k;
        const bool above = k > 0, below = k < 12;
        const double a = above ? rowLeft(k - 1) : rowLeft(k), b = below ? rowLeft(k) : rowLeft(k - 1);
        const double from = std::min(a, b) - 1, to = std::max(a, b) + 1800 + 1;
        if (above && below) {
            const double lo = std::max(a, b), hi = std::min(a, b) + 1800;
            kit::fillRect(p, QRectF(QPointF(from, y - 1), QPointF(lo, y + 1)), mortar);
            kit::fillRect(p, QRectF(QPointF(lo, y - 1), QPointF(hi, y + 1)), twice);
            kit::fillRect(p, QRectF(QPointF(hi, y - 1), QPointF(to, y + 1)), mortar);
        } else {
            kit::fillRect(p, QRectF(QPointF(from, y - 1), QPointF(to, y + 1)), mortar);
        }
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            const double x = rowLeft(i) + 150 * j;
            kit::fillRect(p, QRectF(QPointF(x - 1, 80 + 70 * i + 1), QPointF(x + 1, 150 + 70 * i - 1)), j == 0 || j == 12 ? mortar : twice);
        }
    p.restore();
}

// kit::actor inside the window's rounded clip. The window's clip path sends Qt's smoothed,
// turned picture through its thread pool: within the device pixels the clip wholly lets through
// (the window between its rounded corners, which the sender never reaches) the kit's dressed
// picture is laid by our own sampling instead, and only the rows the window's top and bottom
// edges cross are left to Qt, under a clip of those rows up to the edge. Qt's intersection of
// two clips keeps no partial coverage, so that clip is one path of its own. `reach`: the scene's
// wholePixelReach.
void framedActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    QPainter &p = canvas.painter();
    const QTransform t = p.deviceTransform();
    // A shadow would be laid again with every part left to Qt.
    if (literalDrawing() || !reach || image.isNull() || !(size > 0) || style.shadow > 0 || t.type() > QTransform::TxScale
        || !(t.m11() > 0) || !(t.m22() > 0)) {
        actor(canvas, image, x, y, size, style);
        return;
    }
    const QRectF between = t.mapRect(QRectF(QPointF(kWindow.left() + 8, kWindow.top()), QPointF(kWindow.right() - 8, kWindow.bottom())));
    const QRect inside = reach->area
                         & QRect(QPoint(int(std::ceil(between.left())), int(std::ceil(between.top()))),
                             QPoint(int(std::floor(between.right())) - 1, int(std::floor(between.bottom())) - 1));
    // The figure's box as kit::actor places it, with its smoothed rim.
    QTransform placed;
    placed.translate(x, y + style.lift);
    placed.rotate(style.rot);
    placed.scale(style.scaleX, style.scaleY);
    const QRect figure = (placed * t).mapRect(QRectF(-size / 2 - 8, -0.92 * size - 8, size + 16, size + 16)).toAlignedRect()
                         & t.mapRect(kWindow).toAlignedRect() & reach->area;
    if (figure.isEmpty())
        return;
    if (inside.isEmpty() || figure.left() < inside.left() || figure.right() > inside.right()) {
        actor(canvas, image, x, y, size, style);
        return;
    }
    canvas.save();
    canvas.translate(x, y + style.lift);
    canvas.rotate(style.rot);
    canvas.scale(style.scaleX, style.scaleY);
    // The kit's own picture with its light laid on, as kit::actor lays it.
    const bool washed = style.tint.has_value() || style.lightAmt > 0;
    const bool laid = drawTurnedPicture(p, QRectF(-size / 2, -0.92 * size, size, size), washed ? dressedPicture(image, style, size) : image,
        PixelReach{reach->device, inside});
    canvas.restore();
    if (!laid) {
        actor(canvas, image, x, y, size, style);
        return;
    }
    const QTransform back = t.inverted();
    for (const QRect &part : {QRect(QPoint(figure.left(), figure.top()), QPoint(figure.right(), inside.top() - 1)),
             QRect(QPoint(figure.left(), inside.bottom() + 1), QPoint(figure.right(), figure.bottom()))}) {
        if (part.isEmpty())
            continue;
        const QRectF rows = back.mapRect(QRectF(part));
        const double left = rows.left(), right = rows.right(), top = std::max(rows.top(), kWindow.top()),
                     bottom = std::min(rows.bottom(), kWindow.bottom());
        if (!(bottom > top))
            continue;
        // Its sides lean in by half a unit, inside the box's margin the picture never reaches: Qt
        // snaps a clip of upright edges to whole pixels, the window's edge with them.
        QPainterPath cut = newPath();
        cut.moveTo(left, top);
        cut.lineTo(right, top);
        cut.lineTo(right - 0.5, bottom);
        cut.lineTo(left + 0.5, bottom);
        cut.closeSubpath();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(cut, Qt::ReplaceClip);
        actor(canvas, image, x, y, size, style);
        p.restore();
    }
}

// What `paint` draws over `rect` where it is opaque and each device row one colour across (a
// shade running top to bottom over the whole window): its colours are painted down one column and
// every row `rect` wholly covers is stored across, cheaper than Qt's copies of a band; the rows its
// edges cross are painted as they are. False, having drawn nothing, where the painter does not lay
// plainly on the picture `reach` is of, the rectangle leaves columns of it uncovered, or a colour
// is not opaque. `reach`: the scene's wholePixelReach.
bool layRows(QPainter &p, const std::optional<PixelReach> &reach, const QRectF &rect, const std::function<void(QPainter &)> &paint)
{
    if (literalDrawing() || !reach || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const DeviceTarget target = deviceTarget(p);
    const QTransform t = p.deviceTransform();
    if (target.image == nullptr || target.image != reach->device || target.clip.isEmpty() || t.type() > QTransform::TxScale
        || !(t.m11() > 0) || !(t.m22() > 0))
        return false;
    const QRectF d = t.mapRect(rect);
    const QRect clip = target.clip;
    if (!(d.left() <= clip.left()) || !(d.right() >= clip.right() + 1) || !(std::abs(d.top()) < 1e6) || !(std::abs(d.bottom()) < 1e6))
        return false;
    const int top = std::max(clip.top(), int(std::ceil(d.top()))), bottom = std::min(clip.bottom(), int(std::floor(d.bottom())) - 1);
    if (bottom < top)
        return false;
    QImage column(1, bottom - top + 1, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::transparent);
    {
        QPainter q(&column);
        q.setRenderHints(p.renderHints());
        q.setTransform(t * QTransform::fromTranslate(-clip.left(), -top));
        paint(q);
    }
    for (int y = 0; y < column.height(); ++y)
        if (qAlpha(column.pixel(0, y)) != 255)
            return false;
    const QTransform back = t.inverted();
    for (const int row : {int(std::floor(d.top())), int(std::floor(d.bottom()))}) {
        if (row < clip.top() || row > clip.bottom() || (row >= top && row <= bottom))
            continue;
        p.save();
        p.setClipRect(back.mapRect(QRectF(clip.left(), row, clip.width(), 1)), Qt::IntersectClip);
        paint(p);
        p.restore();
    }
    uchar *bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = top; y <= bottom; ++y)
        storeRun(reinterpret_cast<uint *>(bits + y * stride) + clip.left(), clip.width(), column.pixel(0, y - top));
    return true;
}

void house(const Shot &shot, const Stage &stage, double light, const std::optional<PixelReach> &reach)
{
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY, L = light;
    const QColor warm = rgb(0xFFD08A);
    // The wall's shade runs top to bottom: every device column of it is the same, one band of
    // columns is painted and copied across.
    const QRectF wall(QPointF(-bx, kWallTop), QPointF(1440 + bx, 900 + by));
    const auto shadeWall = [&](QPainter &p) {
        Canvas inner(p);
        bandedShade(inner, box(-bx, kWallTop, 1440 + bx, 900 + by).toFillPolygon(), rgb(0x30506E), rgb(0x24405C));
    };
    if (layRows(canvas.painter(), reach, wall, shadeWall) || paintCopied(canvas.painter(), wall, BandRepeat::across, shadeWall))
        canvas.painter().setRenderHint(QPainter::Antialiasing);
    else
        shadeWall(canvas.painter());
    brickwork(canvas, bx);

    QPainterPath cord = newPath();
    cord.moveTo(-bx, 70);
    cord.quadTo(720, 130, 1440 + bx, 70);
    stroke(canvas, cord, rgb(0x14283A), 3);
    const MeasuredPath measured(cord);
    const BeatScope beat(canvas, "fairy lights");
    for (int i = 1; i <= 21; ++i) {
        const QPointF at = measured.along(i / 22.0).first;
        const QColor colour = rgb(kBulbColours[i % 4]);
        const double v = span(t, 1.4 + 0.06 * i, 1.6 + 0.06 * i) * (0.8 + 0.2 * std::sin(i + 3 * t * motion));
        // Worked out at each pixel: a bulb's flicker would make the kit a new picture of it in
        // most frames.
        if (v > 0 && !addGlowExactly(canvas.painter(), withAlpha(colour, 0.5 * v), at.x(), at.y() + 14, 26))
            glow(canvas, withAlpha(colour, 0.5 * v), at.x(), at.y() + 14, 26);
        fill(canvas, circle(at.x(), at.y() + 14, 8), mix(rgb(0x3A5068), colour, v));
    }

    if (L > 0) {
        QLinearGradient spill(720, 570, 720, 900);
        spill.setColorAt(0, withAlpha(warm, 0.36 * L));
        spill.setColorAt(1, withAlpha(warm, 0));
        QPainter &p = canvas.painter();
        p.setRenderHint(QPainter::Antialiasing);
        bandedFill(p, QPolygonF({{430, 570}, {1010, 570}, {1270, 900 + by}, {170, 900 + by}}), spill);
        // The frame painted opaque right after hides the glow's middle: that part is left out.
        const QRectF frameInside(408 + 18, 148 + 18, 624 - 36, 444 - 36);
        const QRectF onDevice = canvas.painter().deviceTransform().mapRect(frameInside);
        const QRect covered(QPoint(int(std::ceil(onDevice.left())), int(std::ceil(onDevice.top()))),
                            QPoint(int(std::floor(onDevice.right())) - 1, int(std::floor(onDevice.bottom())) - 1));
        const bool upright = canvas.painter().deviceTransform().type() <= QTransform::TxScale && canvas.painter().opacity() >= 1;
        if (!addGlow(canvas.painter(), withAlpha(warm, 0.16 * L), 720, 370, 520, upright ? covered : QRect()))
            glow(canvas, withAlpha(warm, 0.16 * L), 720, 370, 520);
    }
    fill(canvas, rounded(408, 148, 624, 444, 18), rgb(0xF4EFE6));

    canvas.save();
    canvas.clip(rounded(kWindow.x(), kWindow.y(), kWindow.width(), kWindow.height(), 8));
    {
        QLinearGradient wall(720, 170, 720, 570);
        wall.setColorAt(0, mix(rgb(0x1A2A3C), rgb(0xFFE2B0), L));
        wall.setColorAt(1, mix(rgb(0x14202E), rgb(0xF2B878), L));
        kit::fillRect(canvas.painter(), kWindow, wall);
    }
    if (L > 0) {
        glow(canvas, rgb(0xFFF1C9, 0.6 * L), 890, 250, 120);
        fill(canvas, polygon({{850, 270}, {930, 270}, {910, 215}, {870, 215}}), rgb(0xFFF6DC, L));
        fill(canvas, box(886, 270, 894, 570), rgb(0x9A6A4A, L));
        fill(canvas, rounded(470, 220, 130, 100, 6), rgb(0xC98F6A, L));
        fill(canvas, shot.partner ? heartPath(535, 272, 50) : starPath(535, 270, 28), rgb(0xFFF1C9, L));
    }
    const double r = outBack(span(t, 1.9, 2.6));
    const Hop j = jump(t, 4.3, {.air = 0.62, .height = 40});
    // In the lower left pane, head and shoulders clear of both glazing bars and the curtains.
    framedActor(canvas, reach, shot.avatar, 615, lerp(980, 680, r), 330,
          {.lift = j.lift,
           .light = rgb(0xFFF1C9),
           .lightAmt = 0.3,
           .lightAt = QPointF(170, -330),
           .rot = 0.04 * std::sin(2.4 * t) * motion * span(t, 2.6, 3.0),
           .shadow = 0,
           .scaleX = j.scaleX,
           .scaleY = j.scaleY,
           .tint = std::nullopt});
    const double g = inOut(span(t, 1.2, 2.1)), wc = 296 - 210 * g;
    const QColor curtain = mix(rgb(0x3A4A5E), rgb(0xD9736A), L);
    _velvet(canvas, QRectF(QPointF(430, 170), QPointF(430 + wc, 570)), curtain, 7 - 4 * g);
    _velvet(canvas, QRectF(QPointF(1010 - wc, 170), QPointF(1010, 570)), curtain, 7 - 4 * g);
    canvas.restore();

    QPainterPath bars = line({720, 170}, {720, 570});
    bars.moveTo(430, 370);
    bars.lineTo(1010, 370);
    stroke(canvas, bars, rgb(0xF4EFE6), 12, {.straight = true});
    fill(canvas, rounded(386, 580, 668, 34, 17), rgb(0xFFFFFF));

    const QPainterPath bank = ridge(bx, by, [](double x) { return 820 + 16 * std::sin(0.006 * x); });
    shade(canvas, bank, mix(rgb(0xDCE8F2), rgb(0xFFE9CF), 0.5 * L), rgb(0xB9CCDC));
}

void sign(const Shot &shot, double t, double motion)
{
    const double d = span(t, 2.9, 3.6);
    if (d <= 0)
        return;
    Canvas &canvas = shot.canvas;
    const double swing = 0.05 * std::sin(5 * t) * (1 - span(t, 2.9, 4.6)) * motion;
    canvas.save();
    canvas.translate(720, 604);
    canvas.rotate(swing);
    canvas.scale(1, outBack(d));
    // Short enough to end above the player's hint, overshoot and push-in included.
    QPainterPath cords = line({-300, 0}, {-300, 30});
    cords.moveTo(300, 0);
    cords.lineTo(300, 30);
    stroke(canvas, cords, rgb(0x8A6A4A), 5, {.straight = true});
    canvas.translate(0, 122);
    paper(canvas, {0, 0}, 800, 184, {.color = rgb(0xFFF4DC), .edge = rgb(0xD9B98A), .radius = 20});
    canvas.restore();
    words(shot, {720, 726}, rgb(0x4A3428), 720, 146, span(t, 3.5, 4.4), {.big = 58, .rot = swing});
}

void window(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const double zoom = 1 + 0.07 * inOut(span(shot.time, 0, 6.4));
    backdrop(shot, {rgb(0x16283C), rgb(0x2B4460), rgb(0x4A6480)}, {}, {.floorFrom = shotRow(shot, zoom, kWallTop)});
    Stage stage(shot, zoom, 5.4);
    if (!stage.visible())
        return;
    const double t = stage.time;
    const double light = outCubic(span(t, 0.9, 1.5));
    stage.layer(snow(stage, 60, 3, 1, kWallTop), 0.3);
    stage.layer([&] { house(shot, stage, light, reach); }, 1);
    // The near snow falls in front of the house but behind the sign, never over its words.
    stage.layer(snow(stage, 26, 6, 11), 1.3);
    sign(shot, t, stage.motion);
    stage.end();
    vignette(shot, rgb(0x08121C), 0.5);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(window, zq::window)
