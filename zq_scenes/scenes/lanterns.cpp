// The lanterns scene: dusk by a lake, the sender lets a paper lantern rise that carries the message.
#include "zq_scenes/scenes/lanterns.h"

#include "zq_raster/raster.h"
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema/fading_light.h"
#include "zq_scenes/cinema_c/fading_tint.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_figures.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"
#include "zq_paint/text_block.h"

#include <QLinearGradient>
#include <QTextBoundaryFinder>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace zq {

using namespace kit;

double lanternsGroundAt(double x)
{
    const double u = (x - 430) / 420;
    return 768 - 92 * std::exp(-u * u);
}

double lanternsMessageSize(int runes, double lanternSize)
{
    if (runes <= 28)
        return 0.19 * lanternSize;
    if (runes <= 70)
        return 0.145 * lanternSize;
    if (runes <= 110)
        return 0.112 * lanternSize;
    return 0.092 * lanternSize;
}

namespace {

// The widest stretch of the text that a line may not break inside, at the style's size.
double widestUnbreakable(const QString &text, const TextStyle &style)
{
    QString pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        pieces += text.mid(from, to - from).trimmed();
        pieces += u'\n';
        from = to;
    }
    TextStyle unlimited = style;
    unlimited.maxLines = 0;
    return TextBlock::layout(pieces, unlimited).longestLine();
}

} // namespace

LanternsWriting lanternsWriting(const QString &title, const QString &message, const QString &family, double size)
{
    const QColor ink = rgb(0x602E18);
    const double width = 1.18 * size;
    LanternsWriting w;
    TextStyle head;
    head.family = family;
    head.size = 0.085 * size;
    head.weight = 600;
    head.letterSpacing = 0.4;
    head.align = Qt::AlignHCenter;
    head.colour = faded(ink, 0.62);
    w.title = TextBlock::layout(title, head, width);
    w.titleAt = QPointF(-0.59 * size, -0.82 * size);

    TextStyle body;
    body.family = family;
    body.size = lanternsMessageSize(runeCount(message), size);
    body.weight = 700;
    body.lineHeight = 1.22;
    body.align = Qt::AlignHCenter;
    body.maxLines = 6;
    body.ellipsis = true;
    body.colour = ink;

    // The message stays below the title's box (with a small gap) and above the narrowing mouth.
    const double top = title.trimmed().isEmpty() ? -0.9 * size : w.titleAt.y() + w.title.size().height() + 0.03 * size;
    const double bottom = 0.55 * size;
    auto placed = [&](const TextBlock &block) {
        const double h = block.size().height();
        return std::max(-0.32 * size - h / 2, top);
    };
    const double partSize = body.size, floor = std::min(partSize, 0.065 * size);
    // Widths scale with the size (no hinting, no letter spacing): the widest word is measured once.
    const double widest = message.isEmpty() ? 0 : widestUnbreakable(message, body);
    for (double s = partSize;; s = std::max(floor, s * 0.93)) {
        body.size = s;
        const bool last = s <= floor;
        const bool wordsFit = widest * s / partSize <= width + 1e-6;
        if (wordsFit || last) {
            TextBlock block = TextBlock::layout(message, body, width);
            const double y = placed(block);
            if (last || (!block.cut() && y + block.size().height() <= bottom)) {
                // At the floor, lines are given up from the end (the last one ending in "…") until the
                // message clears the title.
                while (last && body.maxLines > 1 && y + block.size().height() > bottom) {
                    --body.maxLines;
                    block = TextBlock::layout(message, body, width);
                }
                w.messageAt = QPointF(-0.59 * size, placed(block));
                w.message = std::move(block);
                w.messageSize = s;
                return w;
            }
        }
    }
}

LanternsFrame LanternsFrame::at(const QSizeF &size, double time, bool reduceMotion)
{
    LanternsFrame f;
    f.time = reduceMotion ? 5.4 : time;
    f.motion = reduceMotion ? 0 : 1;
    const StageFit fit = fitStage(size);
    f.scale = fit.scale;
    f.offsetX = fit.offsetX;
    f.offsetY = fit.offsetY;
    if (f.scale > 0) {
        f.bleedX = (size.width() / f.scale - 1440) / 2 + 40;
        f.bleedY = (size.height() / f.scale - 900) / 2 + 40;
    }
    const double t = f.time, motion = f.motion;
    f.dusk = span(t, 0, 3.2);
    f.pan = 190 * inOut(span(t, 2.5, 5));
    f.zoom = 1 + 0.035 * inOut(span(t, 0, 6.6));
    f.walk = outCubic(span(t, 0.35, 1.7));
    f.feetX = 600 * f.walk - 170;
    f.feetY = lanternsGroundAt(f.feetX);
    f.lit = span(t, 1.75, 2.25);
    f.flicker = (0.9 + 0.1 * std::sin(17 * t * motion) * std::sin(7.3 * t * motion)) * f.lit;
    f.rise = inOut(span(t, 2.45, 4.5));
    const double rise = f.rise;
    f.lanternX = (f.feetX + 78) + (720 - (f.feetX + 78)) * rise + 10 * std::sin(0.9 * t) * rise * motion;
    f.lanternY = (f.feetY - 128) + (372 - (f.feetY - 128)) * rise + 7 * std::sin(1.3 * t) * rise * motion;
    f.lanternSize = 21 + 215 * rise * rise * (3 - 2 * rise);
    return f;
}

namespace {

// The kit's glow, added straight into the picture where it can be: this scene's glows span much of
// the window once the lanterns are up, and most flicker or grow. A `steady` glow the kit lays at
// its own size (up to 256 device pixels in radius) is only copied from its kept picture, which is
// cheaper still.
void light(Canvas &canvas, const QColor &colour, double x, double y, double r, bool steady = false)
{
    const bool kept = steady && 1.6 * r * Canvas::deviceScale(canvas.painter()).x() <= 256;
    if (kept || !(addGlow(canvas.painter(), colour, x, y, r) || addSmallGlow(canvas.painter(), colour, x, y, r)))
        glow(canvas, colour, x, y, r);
}

// A glow whose size and strength change in every frame, narrow for its brightness (the flame; the
// far and middle lanterns fading in and drifting under the zoom): worked out at every pixel, not
// made a new kept picture in every frame.
void flickeringLight(Canvas &canvas, const QColor &colour, double x, double y, double r)
{
    if (!addGlow(canvas.painter(), colour, x, y, r) && !addGlowExactly(canvas.painter(), colour, x, y, r))
        glow(canvas, colour, x, y, r);
}

struct LanternStyle {
    double alpha = 1;
    double blur = 0;
    bool heart = false;
    double lit = 1;
};

QPainterPath disc(double x, double y, double r)
{
    QPainterPath p = newPath();
    p.addEllipse(QPointF(x, y), r, r);
    return p;
}

// The paper of one sky lantern about the origin, without its glow: dull rose-brown unlit, glowing
// amber lit.
void _lanternBody(Canvas &canvas, double s, const LanternStyle &style)
{
    const double alpha = style.alpha, lit = style.lit;
    QPainterPath body = newPath();
    body.moveTo(-0.78 * s, -0.86 * s);
    body.cubicTo(-0.8 * s, -1.12 * s, 0.8 * s, -1.12 * s, 0.78 * s, -0.86 * s);
    body.lineTo(0.56 * s, 0.92 * s);
    body.quadTo(0, 1.02 * s, -0.56 * s, 0.92 * s);
    body.closeSubpath();
    const QPointF shadeFrom(0, -1.1 * s), shadeTo(0, s);
    const QColor shadeTop = faded(mix(rgb(0x8E6A62), rgb(0xFFD9A0), lit), alpha);
    const QColor shadeBottom = faded(mix(rgb(0x6E4D52), rgb(0xF2924A), lit), alpha);
    QLinearGradient paperShade(shadeFrom, shadeTo);
    paperShade.setColorAt(0, shadeTop);
    paperShade.setColorAt(1, shadeBottom);
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    if (style.blur > 0) {
        softFill(p, body, paperShade, style.blur);
        return;
    }
    if (!kit::linearFill(p, body, paperShade))
        p.fillPath(body, paperShade);
    if (lit > 0) {
        // The flame's light inside the paper: the disc clipped to the body is the body filled with
        // the disc's gradient, which is clear beyond its radius (and far cheaper than a clip). Its
        // stops mix premultiplied, so the rim's colour never shows.
        const QPointF middle(0, 0.62 * s);
        const QColor flame = rgb(0xFFFADE, 0.85 * lit);
        if (!fillFadingLight(p, body, middle, 0.95 * s, flame)) {
            QRadialGradient light(middle, 0.95 * s);
            light.setColorAt(0, flame);
            light.setColorAt(1, rgb(0xFFE9B8, 0));
            // Above its disc the light is clear: only the body's part below that is filled.
            QPainterPath lower = newPath();
            lower.addRect(QRectF(QPointF(-s, (0.62 - 0.95) * s), QPointF(s, 1.1 * s)));
            p.fillPath(literalDrawing() ? body : body.intersected(lower), light);
        }
    }
    // Straight ribs, one at a time: two narrow pictures of their coverage instead of one wide one.
    for (const double side : {-1.0, 1.0})
        stroke(canvas, line({0.26 * side * s, -1.02 * s}, {0.19 * side * s, 0.96 * s}), rgb(0x783C1E, 0.16 * alpha),
                       std::max(0.035 * s, 1.0), {.straight = true});
    QPainterPath rim = newPath();
    rim.moveTo(-0.56 * s, 0.92 * s);
    rim.quadTo(0, 1.02 * s, 0.56 * s, 0.92 * s);
    stroke(canvas, rim, rgb(0x603422, 0.7 * alpha), std::max(0.06 * s, 1.2));
    if (style.heart)
        SceneFigures(canvas.painter()).heart(rgb(0xD64860, 0.78 * alpha), -0.26 * s, -0.34 * s, 0.52 * s);
}

// One paper sky lantern centred on (x, y), turned by rot, with its glow while lit.
void _lantern(Canvas &canvas, double x, double y, double size, double rot, const LanternStyle &style)
{
    canvas.save();
    canvas.translate(x, y);
    canvas.rotate(rot);
    if (style.lit > 0)
        light(canvas, rgb(0xFFAA54, 0.3 * style.lit * style.alpha), 0, 0.3 * size, 2.6 * size);
    _lanternBody(canvas, size, style);
    canvas.restore();
}

// A kept lantern at full strength, laid turned by our own bilinear sampler: Qt samples a turned
// picture through its general transformed path and hands the blend to its thread pool, which costs
// more than the sampling on the middle lanterns' small pictures. False, with nothing drawn, where
// the sampler cannot lay it; the caller then lays it as usual.
bool turnedLantern(QPainter &painter, quint64 id, const QRectF &bounds, double size, const LanternStyle &style, const PixelReach &reach)
{
    const double scale = deviceScale(painter.deviceTransform());
    if (literalDrawing() || style.alpha != 1 || !(scale > 0) || !std::isfinite(scale) || bounds.width() * scale > 4096
        || bounds.height() * scale > 4096)
        return false;
    // Made on the ladder of scales, so that the slow zoom reuses a picture.
    double made = 0;
    const QImage &picture = SceneSprites::keptOnLadder(SceneSprites::idOf({0x7475726E, double(id)}), bounds, scale, [&](QPainter &p) {
        Canvas inner(p);
        _lanternBody(inner, size, style);
    }, made);
    return drawTurnedPicture(painter, QRectF(bounds.topLeft(), QSizeF(picture.width() / made, picture.height() / made)), picture, reach);
}

// A lantern whose look stays the same through a show (its size, heart, blur and light are fixed by
// `id`): the glow is added as usual, the paper is drawn once and then placed, turned and faded.
void keptLantern(Canvas &canvas, quint64 id, double x, double y, double size, double rot, const LanternStyle &style,
                 const std::optional<PixelReach> &reach = std::nullopt)
{
    const double margin = 3 * style.blur + 2;
    canvas.save();
    canvas.translate(x, y);
    canvas.rotate(rot);
    if (style.lit > 0)
        flickeringLight(canvas, rgb(0xFFAA54, 0.3 * style.lit * style.alpha), 0, 0.3 * size, 2.6 * size);
    // A soft lantern keeps its strength through the show: its picture is kept at that strength, as a
    // blend at an opacity costs about twice one without. The others fade in.
    LanternStyle opaque = style;
    opaque.alpha = style.blur > 0 ? style.alpha : 1;
    const QRectF bounds(-0.85 * size - margin, -1.15 * size - margin, 1.7 * size + 2 * margin, 2.2 * size + 2 * margin);
    if (style.blur <= 0 && reach && turnedLantern(canvas.painter(), id, bounds, size, style, *reach)) {
        canvas.restore();
        return;
    }
    SceneSprites::drawKept(
        canvas.painter(), id, bounds, style.alpha / opaque.alpha,
        [&](QPainter &picture) {
            Canvas inner(picture);
            _lanternBody(inner, size, opaque);
        },
        style.blur <= 0);
    canvas.restore();
}

void stars(Canvas &canvas, const LanternsFrame &f, bool partner)
{
    const double t = f.time, motion = f.motion;
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 170; ++i) {
        const double x = -f.bleedX + (1440 + 2 * f.bleedX) * hash01(i, 1), y = -f.bleedY - 200 + 760 * hash01(i, 2);
        const double start = 2.4 * hash01(i, 3);
        const double a = span(t, start, start + 0.5);
        if (a <= 0)
            continue;
        const double twinkle = std::sin((1.2 + 2.2 * hash01(i, 4)) * t * motion + i);
        const double b = a * (0.65 + 0.35 * twinkle) * (0.5 + 0.5 * hash01(i, 6));
        if (partner && i % 23 == 0) {
            SceneFigures(p).heart(rgb(0xFFBECD, 0.8 * b), x - 6, y - 6, 12);
            continue;
        }
        const double r = 0.8 + 1.7 * hash01(i, 5);
        // Our own scan converter costs less than Qt's setting up of a path for each small star.
        if (!kit::solidFill(p, disc(x, y, r), rgb(0xFFF4E0, b))) {
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(0xFFF4E0, b));
            p.drawEllipse(QPointF(x, y), r, r);
        }
        if (i % 17 == 0) {
            p.setPen(QPen(rgb(0xFFF4E0, 0.7 * b), 1));
            p.drawLine(QPointF(x - 4 * r, y), QPointF(x + 4 * r, y));
            p.drawLine(QPointF(x, y - 4 * r), QPointF(x, y + 4 * r));
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
}

void moon(Canvas &canvas, const LanternsFrame &f)
{
    const double x = 1090, y = 300 - 122 * outCubic(span(f.time, 0, 2.2));
    light(canvas, rgb(0xFFE9C4, 34.0 / 255), x, y, 190, true);
    light(canvas, rgb(0xFFF0D2, 51.0 / 255), x, y, 105, true);
    QRadialGradient shade(QPointF(x - 18, y - 18), 96);
    shade.setColorAt(0, rgb(0xFFF8E6));
    shade.setColorAt(1, rgb(0xF3D9A8));
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath face = disc(x, y, 60);
    if (!kit::radialFill(p, face, shade.center(), shade.radius(), shade.stops()))
        p.fillPath(face, shade);
    QPainterPath craters = newPath();
    craters.addEllipse(QPointF(x - 18, y - 10), 11, 11);
    craters.addEllipse(QPointF(x + 20, y + 14), 8, 8);
    craters.addEllipse(QPointF(x + 4, y - 30), 5, 5);
    fill(canvas, craters, rgb(0xA8784A, 20.0 / 255));
}

void farLanterns(Canvas &canvas, const LanternsFrame &f)
{
    const double t = f.time, motion = f.motion;
    for (int i = 0; i < 90; ++i) {
        const double c = t - (2.2 + 2.6 * hash01(i, 7));
        if (c <= 0)
            continue;
        const double x = -f.bleedX + (1440 + 2 * f.bleedX) * hash01(i, 8) + 14 * std::sin(0.6 * c + i) * motion;
        const double y = 610 - (34 + 30 * hash01(i, 9)) * c;
        const double s = 2.2 + 2.6 * hash01(i, 10);
        const double a = clamp01(c / 0.6);
        flickeringLight(canvas, rgb(0xFFB060, 0.26 * a), x, y, 4.5 * s);
        QPainterPath body = newPath();
        body.addRoundedRect(QRectF(x - 0.8 * s, y - 1.05 * s, 1.6 * s, 2.1 * s), 0.5 * s, 0.5 * s);
        fill(canvas, body, rgb(0xFFD696, a));
    }
}

// A soft picture kept as drawKept keeps it, laid at `opacity` without smoothing by our own sampler,
// on the drawing thread, where Qt stretches it at an opacity through its general path. False, with
// nothing drawn, where the sampler cannot lay it; the caller then calls drawKept.
bool keptNearest(QPainter &painter, quint64 id, const QRectF &bounds, double opacity, const std::function<void(QPainter &)> &draw)
{
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    const QTransform t = painter.deviceTransform();
    const double scale = deviceScale(t);
    if (!target.image || !(scale > 0) || !std::isfinite(scale) || t.type() > QTransform::TxRotate || bounds.width() * scale > 4096
        || bounds.height() * scale > 4096)
        return false;
    // As Qt's raster engine takes an opacity: in 256ths, then to 255ths, truncated.
    const uint level = uint(qRound(std::clamp(opacity * painter.opacity(), 0.0, 1.0) * 256) * 255) >> 8;
    if (level == 0)
        return true;
    double made = 0;
    const QImage &picture = SceneSprites::keptOnLadder(id, bounds, scale, draw, made);
    const QTransform toDevice = QTransform::fromScale(1 / made, 1 / made) * QTransform::fromTranslate(bounds.left(), bounds.top()) * t;
    return layNearestPicture(*target.image, target.clip, picture, toDevice, level);
}

// The lake's top on the stage, and how far it moves with the pan.
constexpr double kLakeTop = 612, kLakeDepth = 0.42;
// The far ridge: its base and height on the stage, and how far it moves with the pan.
constexpr struct {
    double base = 560, amp = 120, depth = 0.3;
    // Where hillsPath's outline reaches lowest.
    constexpr double lowest() const { return base + 0.35 * amp; }
} kFarRidge;
// The meadow's lowest point on the stage: below it the opaque meadow covers every pixel.
constexpr double kMeadowLowest = 768;

// Device rows from which an opaque layer drawn later covers the whole width: what lies wholly
// below them is hidden. Infinite where the painter does not lay the scene plainly.
struct Covered {
    double lake = std::numeric_limits<double>::infinity();
    double meadow = std::numeric_limits<double>::infinity();
};

// The y, in the painter's units (under a transform that does not turn), of device row `row`;
// `bottom` where that is lower or the row infinite.
double cutAt(const QPainter &painter, double row, double bottom)
{
    if (!std::isfinite(row))
        return bottom;
    const QTransform t = painter.deviceTransform();
    return std::min(bottom, (row - t.dy()) / t.m22());
}

// A ridge closed at `bottom` (stage y) instead of below the frame: its outline above is the same.
QPainterPath ridgeTo(const LanternsFrame &f, double bottom, double base, double amp, double freq, double phase)
{
    return hillsPath(f.bleedX, bottom - 900, base, amp, freq, phase);
}

void nearHillsAndLake(Canvas &canvas, const LanternsFrame &f, const Covered &covered)
{
    const double t = f.time, motion = f.motion, dusk = f.dusk;
    QPainter &p = canvas.painter();
    // Below the lake's top the ridge is hidden: it is filled only down to there.
    fill(canvas, ridgeTo(f, cutAt(p, covered.lake, 900 + f.bleedY), 600, 78, 0.0061, 2.1), mix(rgb(0x45366E), rgb(0x1F1B47), dusk));

    QLinearGradient water(720, 612, 0, 900);
    water.setColorAt(0, mix(rgb(0xB9788F), rgb(0x4A3468), dusk));
    water.setColorAt(1, mix(rgb(0x4A3A78), rgb(0x15143A), dusk));
    const QRectF lake(QPointF(-f.bleedX, kLakeTop), QPointF(1440 + f.bleedX, cutAt(p, covered.meadow, 900 + f.bleedY)));
    if (std::isfinite(covered.lake)) {
        // The ridges under the lake are cut, so the lake must be opaque to its last pixel: its
        // smoothed top row is laid on its own and the rest on whole device pixels, without the
        // stage's transform, where no rounding leaves a seam or a side a level short of opaque.
        const QTransform world = p.worldTransform();
        QBrush onStage(water);
        onStage.setTransform(world);
        p.save();
        p.setWorldTransform(QTransform());
        const QTransform toUnits = p.deviceTransform().inverted();
        const QRect device = Canvas::deviceRect(p);
        const QRectF onDevice = (world * p.deviceTransform()).mapRect(lake);
        const double left = std::max<double>(device.left(), std::floor(onDevice.left()));
        const double right = std::min<double>(device.right() + 1, std::ceil(onDevice.right()));
        const double whole = std::ceil(onDevice.top());
        if (whole > onDevice.top())
            kit::fillRect(p, toUnits.mapRect(QRectF(QPointF(left, onDevice.top()), QPointF(right, whole))), onStage);
        kit::fillRect(p, toUnits.mapRect(QRectF(QPointF(left, whole), QPointF(right, std::ceil(onDevice.bottom())))), onStage);
        p.restore();
    } else {
        kit::fillRect(p, lake, water);
    }

    // The moon's path on the water.
    const double path = clamp01((t - 0.6) / 1.8);
    if (path > 0) {
        for (int i = 0; i < 16; ++i) {
            const double reach = (64 - 2.4 * i) * (0.75 + 0.25 * std::sin(1.3 * i + 1.6 * t * motion));
            const double y = 628 + 15 * i;
            QPainterPath line = newPath();
            line.moveTo(1090 - reach, y);
            line.lineTo(1090 + reach, y);
            stroke(canvas, line, rgb(0xFFECC4, (0.34 - 0.017 * i) * path), 3);
        }
    }

    // The lanterns mirrored in the lake.
    for (int i = 0; i < 26; ++i) {
        const double h = t - (2.5 + 2.4 * hash01(i, 11));
        if (h <= 0)
            continue;
        const double x = 560 + (880 + f.bleedX) * hash01(i, 12) + 5 * std::sin(1.3 * t * motion + i);
        const double y = 636 + 150 * hash01(i, 13);
        const double length = 20 + 30 * hash01(i, 14);
        const QColor colour = rgb(0xFFB464, clamp01(h) * 0.22 * (0.6 + 0.4 * std::sin(i + 2.2 * t * motion)));
        if (colour.alpha() == 0)
            continue;
        // Each streak keeps its length: its soft picture is drawn once and then only placed, without
        // smoothing, which its blur cannot show.
        QPainter &p = canvas.painter();
        p.save();
        p.translate(x, y);
        const quint64 id = (quint64(1) << 32) | quint64(i);
        const QRectF bounds(-8.5, -8.5, 17, length + 17);
        const auto draw = [&](QPainter &picture) {
            QPainterPath streak = newPath();
            streak.moveTo(0, 0);
            streak.lineTo(0, length);
            softStroke(picture, streak, QPen(rgb(0xFFB464), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), 2);
        };
        if (!keptNearest(p, id, bounds, colour.alphaF(), draw))
            SceneSprites::drawKept(p, id, bounds, colour.alphaF(), draw, false);
        p.restore();
    }
}

void middleLanterns(Canvas &canvas, const LanternsFrame &f, bool partner, const std::optional<PixelReach> &reach)
{
    const double t = f.time, motion = f.motion;
    const BeatScope beat(canvas, "lanterns");
    for (int i = 0; i < 18; ++i) {
        const double b = t - (2.5 + 2.2 * hash01(i, 15));
        if (b <= 0)
            continue;
        const double c = 13 + 13 * hash01(i, 16);
        keptLantern(canvas, (quint64(2) << 32) | quint64(2 * i + (partner ? 1 : 0)),
                    -40 + 1520 * hash01(i, 17) + 20 * std::sin(0.9 * b + 2 * i) * motion, 700 - (60 + 2.4 * c) * b, c,
                    0.09 * std::sin(1.1 * b + i) * motion, {.alpha = clamp01(b / 1.1), .blur = 0, .heart = partner && i % 2 == 0, .lit = 1}, reach);
    }
}

void meadow(Canvas &canvas, const LanternsFrame &f)
{
    const double t = f.time, motion = f.motion, dusk = f.dusk;
    QPainterPath ground = newPath();
    ground.moveTo(-f.bleedX, 900 + f.bleedY);
    const double step = std::max(20.0, (1440 + 2 * f.bleedX) / 4000);
    for (double x = -f.bleedX; x <= 1440 + f.bleedX; x += step)
        ground.lineTo(x, lanternsGroundAt(x));
    ground.lineTo(1440 + f.bleedX, 900 + f.bleedY);
    ground.closeSubpath();
    fill(canvas, ground, mix(rgb(0x2E2552), rgb(0x14122E), dusk));

    // Opaque blades of one colour, one at a time: the outlines of all of them in one path overlap,
    // which Qt fills far slower, and one after another they give the same picture.
    const QColor blade = mix(rgb(0x3B2F66), rgb(0x1C1940), dusk);
    QPainterPath grass = newPath();
    for (int i = 0; i < 70; ++i) {
        const double xg = -f.bleedX + (1440 + 2 * f.bleedX) * hash01(i, 18), yg = lanternsGroundAt(xg) + 2;
        const double l = 9 + 15 * hash01(i, 19);
        const double e = 5 * std::sin(0.01 * xg + 1.3 * t * motion) + 3;
        grass.moveTo(xg, yg);
        grass.quadTo(xg + 0.4 * e, yg - 0.6 * l, xg + e, yg - l);
        if (!literalDrawing()) {
            stroke(canvas, grass, blade, 2.2);
            grass = newPath();
        }
    }
    stroke(canvas, grass, blade, 2.2);
}

void fireflies(Canvas &canvas, const LanternsFrame &f)
{
    const double t = f.time, motion = f.motion;
    const double fade = clamp01((t - 0.2) / 1.2);
    if (fade <= 0)
        return;
    for (int i = 0; i < 22; ++i) {
        const double x = -f.bleedX + (1440 + 2 * f.bleedX) * hash01(i, 26) + 26 * std::sin((0.4 + 0.5 * hash01(i, 27)) * t * motion + i);
        const double y = lanternsGroundAt(x) + 14 + 110 * hash01(i, 28)
                         + 12 * std::cos((0.5 + 0.4 * hash01(i, 29)) * t * motion + 2 * i);
        const double blink = std::max(0.0, std::sin((1.1 + hash01(i, 30)) * t + 1.7 * i));
        light(canvas, rgb(0xD6EC96, 0.55 * blink * fade), x, y, 3.2);
    }
}

void sender(const Shot &shot, const LanternsFrame &f)
{
    if (shot.avatar.isNull())
        return;
    Canvas &canvas = shot.canvas;
    const double t = f.time, motion = f.motion, walk = f.walk, x = f.feetX, y = f.feetY;
    const double bob = walk < 1 ? std::abs(std::sin(13 * t)) * (1 - walk) : 0;
    const double squat = std::sin(M_PI * span(t, 2, 2.32));
    const double stretch = std::sin(M_PI * span(t, 2.32, 2.75));
    const double lean = inOut(span(t, 2.6, 3.4));

    const double sw = 150 - 30 * bob;
    QPainterPath shadow = newPath();
    shadow.addEllipse(QPointF(x, y + 4), sw / 2, 10);
    soft(canvas, shadow, rgb(0x080616, 85.0 / 255), 7);
    if (f.lit > 0 && f.rise < 0.5)
        light(canvas, rgb(0xFFA856, 0.16 * f.flicker * (1 - 2 * f.rise)), x + 78, y - 6, 150);
    // The tint deepens with the dusk: its pictures are mixed, not kept anew in every frame.
    fadingTintActor(canvas, shot.avatar, x, y - 16 * bob - 12 * stretch, 268,
          {.lift = 0,
           .light = rgb(0xFFB060),
           .lightAmt = 0.5 * (1 - f.rise) * f.flicker + 0.1 * f.lit,
           .lightAt = std::nullopt,
           .rot = -0.05 * lean + 0.035 * (1 - walk) + 0.012 * std::sin(1.6 * t) * motion * lean,
           .shadow = 0,
           .scaleX = 1 + 0.035 * squat - 0.028 * stretch,
           .scaleY = 1 - 0.07 * squat + 0.08 * stretch,
           .tint = rgb(0x221A54, 0.16 + 0.22 * f.dusk)});
}

// The least blur, in device pixels, of a soft paper kept at half the device's scale.
constexpr double kHalvedBlur = 24;

// Where the near lanterns are in a frame, and how each looks.
struct NearLantern {
    quint64 id = 0;
    double x = 0, y = 0, size = 0, rot = 0;
    LanternStyle style;
};

std::vector<NearLantern> nearLanternsAt(const LanternsFrame &f)
{
    std::vector<NearLantern> out;
    const double t = f.time;
    for (int i = 0; i < 6; ++i) {
        const double a = t - (3 + 0.42 * i);
        if (a <= 0)
            continue;
        const double base = i % 2 == 0 ? -f.bleedX + 60 + 250 * hash01(i, 20) : 1440 + f.bleedX - 60 - 250 * hash01(i, 20);
        out.push_back({(quint64(3) << 32) | quint64(i), base + 30 * std::sin(a + i), f.bleedY + 980 - (250 + 120 * hash01(i, 21)) * a,
                       78 + 46 * hash01(i, 22), 0.1 * std::sin(0.8 * a + i), {.alpha = 0.5, .blur = 15, .heart = false, .lit = 1}});
    }
    return out;
}

// The soft near lanterns span most of the window's height with their glows once they are up, and
// Qt hands each turned paper's blend to its thread pool. Here the papers are laid by our own
// sampler, and every glow and paper over a band of rows in the order keptLantern lays them, band
// after band: each pixel sees the same blends in the same order, while its band is still at hand
// (a little faster than whole passes). False, with nothing drawn, where a glow or paper cannot be
// laid this way.
bool nearLanternsInBands(Canvas &canvas, const std::vector<NearLantern> &lanterns, const std::optional<PixelReach> &reach)
{
    QPainter &painter = canvas.painter();
    if (literalDrawing() || !reach || painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image != reach->device)
        return false;
    struct Laid {
        GlowInRows glow;
        const QImage *picture = nullptr;
        QTransform toDevice;
    };
    std::vector<Laid> laid(lanterns.size());
    for (size_t n = 0; n < lanterns.size(); ++n) {
        const NearLantern &l = lanterns[n];
        const double margin = 3 * l.style.blur + 2;
        const QRectF bounds(-0.85 * l.size - margin, -1.15 * l.size - margin, 1.7 * l.size + 2 * margin, 2.2 * l.size + 2 * margin);
        canvas.save();
        canvas.translate(l.x, l.y);
        canvas.rotate(l.rot);
        const QTransform t = painter.deviceTransform();
        const double scale = deviceScale(t);
        bool ready = scale > 0 && std::isfinite(scale) && t.type() <= QTransform::TxRotate && bounds.width() * scale <= 4096
                     && bounds.height() * scale <= 4096
                     && laid[n].glow.prepare(painter, rgb(0xFFAA54, 0.3 * l.style.lit * l.style.alpha), 0, 0.3 * l.size, 2.6 * l.size);
        if (ready) {
            // A paper blurred over this many device pixels shows no detail finer than two of them:
            // kept at half their scale, it is a quarter of the memory to read in every frame.
            const double pictureScale = l.style.blur * scale >= kHalvedBlur ? scale / 2 : scale;
            double made = 0;
            laid[n].picture = &SceneSprites::keptOnLadder(l.id, bounds, pictureScale,
                                                          [&](QPainter &picture) {
                                                              Canvas inner(picture);
                                                              _lanternBody(inner, l.size, l.style);
                                                          },
                                                          made);
            laid[n].toDevice = QTransform::fromScale(1 / made, 1 / made) * QTransform::fromTranslate(bounds.left(), bounds.top()) * t;
            // Asked on no pixels: whether it would lay the picture at all.
            ready = layNearestPicture(*target.image, QRect(), *laid[n].picture, laid[n].toDevice);
        }
        canvas.restore();
        if (!ready)
            return false;
    }
    const QRect area = reach->area & target.clip;
    constexpr int kBand = 32;
    for (int top = area.top(); top <= area.bottom(); top += kBand) {
        const QRect band(area.left(), top, area.width(), std::min(kBand, area.bottom() + 1 - top));
        for (const Laid &l : laid) {
            l.glow.add(band.top(), band.bottom() + 1);
            layNearestPicture(*target.image, band, *l.picture, l.toDevice);
        }
    }
    return true;
}

void nearLanterns(Canvas &canvas, const LanternsFrame &f, const std::optional<PixelReach> &reach)
{
    const std::vector<NearLantern> lanterns = nearLanternsAt(f);
    if (lanterns.empty() || nearLanternsInBands(canvas, lanterns, reach))
        return;
    for (const NearLantern &l : lanterns)
        keptLantern(canvas, l.id, l.x, l.y, l.size, l.rot, l.style);
}

void embers(Canvas &canvas, const LanternsFrame &f)
{
    const double t = f.time;
    for (int i = 0; i < 26; ++i) {
        const double d = 2.6 * hash01(i, 23);
        if (t < 2.4 + d)
            continue;
        double q = std::fmod(t - 2.4 - d, 2.6);
        if (q < 0)
            q += 2.6;
        const double v = q / 2.6;
        light(canvas, rgb(0xFFBE6E, 0.75 * (1 - v)),
             f.lanternX + (hash01(i, 24) - 0.5) * 1.4 * f.lanternSize + 12 * std::sin(3 * q + i),
             f.lanternY + 0.9 * f.lanternSize + 130 * v, 2.2 + 2.2 * hash01(i, 25));
    }
}

void bigLantern(const Shot &shot, const LanternsFrame &f)
{
    Canvas &canvas = shot.canvas;
    const double t = f.time, motion = f.motion, size = f.lanternSize, x = f.lanternX, y = f.lanternY;
    const double g = 0.045 * std::sin(1.1 * t) * motion * (1 - 0.6 * f.rise);
    _lantern(canvas, x, y, size, g,
             {.alpha = 1, .blur = 0, .heart = shot.partner && f.rise < 0.4, .lit = std::max(f.flicker, 0.0)});
    if (f.lit > 0) {
        const double z = 0.16 * size * (1 + 0.25 * std::sin(21 * t * motion));
        flickeringLight(canvas, rgb(0xFFD68C, 0.8 * f.flicker), x, y + size, 2.4 * z);
        QPainterPath flame = newPath();
        flame.addEllipse(QPointF(x, y + size), z / 2, 0.85 * z);
        fill(canvas, flame, rgb(0xFFF8E2, f.flicker));
    }
    const double e = span(t, 4.15, 5.05);
    if (e <= 0)
        return;

    const QString title = shot.title.left(kMaxLaidOutText), message = shot.detail.left(kMaxLaidOutText);
    // Once the lantern has risen its text stays the same: the last layout is kept.
    static struct {
        QString title, message, family;
        double size = -1;
        LanternsWriting writing;
    } last;
    if (last.size != size || last.title != title || last.message != message || last.family != shot.fontFamily) {
        last.writing = lanternsWriting(title, message, shot.fontFamily, size);
        last.title = title;
        last.message = message;
        last.family = shot.fontFamily;
        last.size = size;
    }
    const LanternsWriting &writing = last.writing;
    const double width = 1.18 * size;

    canvas.save();
    canvas.translate(x, y);
    canvas.rotate(g);
    // Only the wipe needs a layer of its own: the whole text is drawn straight on.
    const bool layered = e < 1 || literalDrawing();
    const double xe = -0.59 * size - 60 + (width + 120) * outCubic(e);
    if (layered) {
        QRectF bounds(QPointF(-0.59 * size - 20, -size), QPointF(0.59 * size + 20, size));
        if (!literalDrawing()) {
            // The layer need only hold the text, and none of it beyond the wipe's edge, where it is
            // wiped away whole: the rest stays clear, and costs its pixels twice and fresh memory.
            const double margin = 0.05 * size + 10;
            const double top = std::min(writing.titleAt.y(), writing.messageAt.y()) - margin;
            const double bottom = std::max(writing.titleAt.y() + writing.title.size().height(),
                                           writing.messageAt.y() + writing.message.size().height())
                                  + margin;
            bounds &= QRectF(QPointF(bounds.left(), top), QPointF(std::min(bounds.right(), xe + 62), bottom));
        }
        canvas.beginLayer(1, QPainter::CompositionMode_SourceOver, bounds);
    }
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    if (!FrameProbe::text(canvas, writing.title, writing.titleAt, e >= 1))
        kit::drawTextBlock(p, writing.title, writing.titleAt, writing.title.colour());
    if (!FrameProbe::text(canvas, writing.message, writing.messageAt, e >= 1))
        kit::drawTextBlock(p, writing.message, writing.messageAt, writing.message.colour());
    if (e < 1) {
        QLinearGradient edge(xe, 0, xe + 60, 0);
        edge.setColorAt(0, QColor(0, 0, 0, 0));
        edge.setColorAt(1, QColor(0, 0, 0, 255));
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        kit::fillRect(p, QRectF(xe, -size, width + 200, 2 * size), edge);
        p.restore();
    }
    if (layered)
        canvas.endLayer();
    canvas.restore();
}

// The scene: one whole frame from the shot alone.
void _lanterns(const Shot &shot)
{
    const LanternsFrame f = LanternsFrame::at(shot.size, shot.time, shot.reduceMotion);
    if (f.scale <= 0)
        return;
    Canvas &canvas = shot.canvas;
    const double w = shot.size.width(), h = shot.size.height(), dusk = f.dusk;
    // Asked before the stage's transform, under which Qt reports the clip less exactly.
    const std::optional<PixelReach> reach = wholePixelReach(canvas.painter());

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, mix(rgb(0x2A2456), rgb(0x0E0F2C), dusk));
    sky.setColorAt(0.42, mix(rgb(0x6B4A86), rgb(0x2A2152), dusk));
    sky.setColorAt(0.74, mix(rgb(0xE39A8C), rgb(0x7A4A78), dusk));
    sky.setColorAt(1, mix(rgb(0xF7C89A), rgb(0xC77C7C), dusk));
    // The lake is opaque across the whole width from its top down: the sky is left out of the device
    // rows it covers whole (two device pixels clear of its edge), which are a third of the frame.
    double skyBottom = h;
    QPainter &painter = canvas.painter();
    if (!literalDrawing() && painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.deviceTransform().type() <= QTransform::TxScale && painter.deviceTransform().m22() > 0) {
        // The far ridge is opaque from its lowest point down to the lake: the sky stops there.
        const double lakeTop = f.offsetY + f.scale * (450 + f.zoom * (kLakeTop + kLakeDepth * f.pan - 450));
        const double ridgeLowest = f.offsetY + f.scale * (450 + f.zoom * (kFarRidge.lowest() + kFarRidge.depth * f.pan - 450));
        skyBottom = std::clamp(std::min(lakeTop, ridgeLowest) + 2 / painter.deviceTransform().m22(), 0.0, h);
    }
    kit::fillRect(painter, QRectF(0, 0, w, skyBottom), sky);

    canvas.save();
    canvas.translate(f.offsetX, f.offsetY);
    canvas.scale(f.scale, f.scale);
    canvas.translate(720, 450);
    canvas.scale(f.zoom, f.zoom);
    canvas.translate(-720, -450);

    auto layer = [&](double depth, auto &&draw) {
        canvas.save();
        canvas.translate(0, depth * f.pan);
        draw();
        canvas.restore();
    };
    layer(0.06, [&] { stars(canvas, f, shot.partner); });
    layer(0.1, [&] { moon(canvas, f); });
    // The lake and the meadow are opaque across the whole width: the layers under them are filled
    // down to two device pixels past their top edges only, a third of the frame's rows.
    Covered covered;
    if (!literalDrawing() && painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.deviceTransform().type() <= QTransform::TxScale && painter.deviceTransform().m22() > 0) {
        const QTransform stage = painter.deviceTransform();
        const double margin = 2;
        covered.lake = stage.map(QPointF(0, kLakeTop + kLakeDepth * f.pan)).y() + margin;
        covered.meadow = stage.map(QPointF(0, kMeadowLowest + f.pan)).y() + margin;
    }
    layer(0.22, [&] { farLanterns(canvas, f); });
    layer(kFarRidge.depth, [&] {
        fill(canvas, ridgeTo(f, cutAt(painter, covered.lake, 900 + f.bleedY), kFarRidge.base, kFarRidge.amp, 0.0042, 0.6),
             mix(rgb(0x5B4682), rgb(0x2A2456), dusk));
    });
    layer(kLakeDepth, [&] { nearHillsAndLake(canvas, f, covered); });
    layer(0.62, [&] { middleLanterns(canvas, f, shot.partner, reach); });
    layer(1, [&] { meadow(canvas, f); });
    layer(1, [&] { fireflies(canvas, f); });
    layer(1, [&] { sender(shot, f); });
    if (!shot.reduceMotion) {
        nearLanterns(canvas, f, reach);
        embers(canvas, f);
    }
    layer(1 - f.rise, [&] { bigLantern(shot, f); });
    canvas.restore();

    if (!FrameProbe::active())
        SceneSprites::drawVignette(canvas.painter(), shot.size, rgb(0x060516), 0.5, 0.72 * std::max(w, h), 0.55);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(lanterns, zq::_lanterns)
