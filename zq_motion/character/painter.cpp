/*
 * Finishes character shapes in one of three styles and puts them on the canvas. Fills end in
 * fillWith; strokes go through strokeWith, which turns gradient or translucent strokes into
 * outlines and hands those to fillWith too. material stacks a finish in fixed order: shaded
 * gradient, texture, outline, seam; ellipses, hearts and faces are built from it and from line and
 * flat. The canvas's painter is shared, so methods that move, scale or clip it save and restore it
 * around their work.
 */
#include "zq_motion/character/painter.h"

#include "zq_paint/geometry.h"
#include "zq_paint/path_measure.h"
#include "zq_paint/text_block.h"
#include "zq_raster/raster.h"
#include "zq_motion/character/gradient_through_mask.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/character/texture_tiles.h"

#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

// Read on each textured material call, so a switch takes effect with the next shape drawn. A plain
// variable without locking, hence the single-thread rule of its setter.
TextureMode gTextureMode = TextureMode::tiled;

const QColor kWhite(255, 255, 255);

// Paints `brush` (in the mask's pixels) into a coverage mask, SourceIn.
void brushIntoMask(QImage &mask, const QBrush &brush, bool smooth)
{
    // SourceIn keeps the mask's alpha and replaces its colour: each pixel becomes the brush times
    // the coverage already there, and uncovered pixels stay transparent. The smooth hint has to be
    // passed in because a new painter does not inherit the caller's.
    QPainter q(&mask);
    q.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    q.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Only as far right as the mask reaches in each band: the brush is fetched from the left edge
    // on, so its pixels stay exactly what a full-width band would give.
    constexpr int kBand = 16;
    for (int y = 0; y < mask.height(); y += kBand) {
        // The last band may be shorter: a mask 40 rows high is painted as 16, 16 and 8 rows.
        const int rows = std::min(kBand, mask.height() - y);
        int reach = 0;
        for (int row = y; row < y + rows; ++row) {
            const auto *pixels = reinterpret_cast<const QRgb *>(mask.constScanLine(row));
            // Scans from the right and stops at the reach found so far, since a shorter row cannot
            // widen the band. If one row's last covered pixel is 59, reach is 60 and the next row
            // is checked no further left than that.
            int x = mask.width();
            while (x > reach && !pixels[x - 1])
                --x;
            reach = std::max(reach, x);
        }
        if (reach > 0)
            q.fillRect(QRect(0, y, reach, rows), brush);
    }
}

// Fills a shape with a brush, keeping the blend on this thread.
// Qt's raster engine hands every blend of more than about a hundred spans to its thread pool unless
// the brush is an opaque solid colour; for a character's shapes the hand-over costs several times
// the blend (gradients, textures and translucent colours alike). Such a shape's coverage is drawn
// by Qt on a small picture in device pixels instead: a plain colour is written into it with Source
// and the picture added 1:1 (the raster's throughCoverage); a linear gradient is laid through the
// coverage in one pass; any other brush is painted into the coverage in bands of rows, and the
// picture added. The result is the same blend.
void fillWith(QPainter &p, const QPainterPath &shape, const QBrush &brush)
{
    p.setPen(Qt::NoPen);
    const bool opaqueSolid = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
    const QTransform device = p.deviceTransform();
    // Two device pixels of margin keep antialiased edges inside the box.
    const QRectF onDevice = device.mapRect(shape.boundingRect()).adjusted(-2, -2, 2, 2);
    constexpr double kSmall = 20; // rows below which Qt keeps a blend on this thread anyway
    // The detour below ends in a SourceOver blend, so a painter set to another composition mode
    // must draw directly.
    if (opaqueSolid || onDevice.height() < kSmall || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        p.setBrush(brush);
        p.drawPath(shape);
        return;
    }
    const QRect box = onDevice.toAlignedRect() & Canvas::reachableDeviceRect(p);
    if (box.isEmpty())
        return;
    // Qt applies the left transform first: shape coordinates go to device pixels, then the box's
    // corner moves to (0, 0) of the layer.
    const QTransform toLayer = device * QTransform::fromTranslate(-box.x(), -box.y());
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    if (brush.style() == Qt::SolidPattern) {
        // Written with Source into a clear picture: exactly the colour times the shape's coverage,
        // which is then added 1:1.
        kit::throughCoverage(p, box, antialiased, [&](QPainter &q) {
            q.setPen(Qt::NoPen);
            q.setBrush(brush);
            q.drawPath(shape);
        });
        return;
    }
    // The mask lives in the raster's kept coverage memory: fresh pages for every shape cost more
    // than its fill.
    const qsizetype bytesPerLine = qsizetype(box.width()) * 4;
    // Shared between calls and grown on demand, not shrunk: a 100 by 50 box needs 20000 bytes, and
    // a later smaller shape reuses them. The image below merely wraps this memory, so nothing may
    // resize the buffer while the layer is still in use.
    std::vector<uchar> &bytes = kit::coverageScratch();
    if (qsizetype(bytes.size()) < bytesPerLine * box.height())
        bytes.resize(size_t(bytesPerLine * box.height()));
    QImage layer(bytes.data(), box.width(), box.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    // The buffer still holds the previous shape's pixels, and leftovers would show up as extra
    // coverage.
    layer.fill(Qt::transparent);
    {
        // Scoped so that this painter has ended before the layer's pixels are read or painted
        // again. Opaque black is used because just the alpha counts: it becomes the coverage.
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing, antialiased);
        q.setTransform(toLayer);
        q.setPen(Qt::NoPen);
        q.setBrush(Qt::black);
        q.drawPath(shape);
    }
    QBrush inLayer = brush;
    // The brush's own transform first, then the shape's mapping into the layer, so a gradient or
    // tile lands where direct painting would put it.
    inLayer.setTransform(brush.transform() * toLayer);
    // A true result means the shape is finished. On false the gradient takes the same banded way
    // as textures and radial gradients. The cast holds because the brush style was checked first.
    if (brush.style() == Qt::LinearGradientPattern
        && gradientThroughMask(p, layer, box.topLeft(), *static_cast<const QLinearGradient *>(brush.gradient()), inLayer.transform()))
        return;
    brushIntoMask(layer, inLayer, p.testRenderHint(QPainter::SmoothPixmapTransform));
    Canvas::drawDeviceImage(p, QPointF(box.topLeft()), layer);
}

// Strokes a path with round caps and joins through fillWith, as the pen would.
void strokeWith(QPainter &p, const QPainterPath &shape, const QBrush &brush, double width)
{
    const bool opaqueSolid = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
    // Written as a negation so that a NaN width also lands here; std::max then turns it into 0. Qt
    // draws a pen of width 0 as a hairline of one device pixel, so a zero width still leaves a
    // mark.
    if (opaqueSolid || !(width > 0)) {
        p.setPen(QPen(brush, std::max(0.0, width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPointF scale = Canvas::deviceScale(p);
    const double finest = std::max(scale.x(), scale.y());
    // Keeps the flattening error of curves near a quarter of a device pixel at any zoom: at scale
    // 2 the threshold is 0.125 units. The test avoids dividing by a zero or infinite scale.
    if (finest > 0 && std::isfinite(finest))
        stroker.setCurveThreshold(0.25 / finest);
    QPainterPath outline = stroker.createStroke(shape);
    // A stroke's outline overlaps itself at joins and tight bends; the odd-even rule would leave
    // holes there.
    outline.setFillRule(Qt::WindingFill);
    fillWith(p, outline, brush);
}

} // namespace

QPainterPath path(const std::function<void(QPainterPath &)> &build)
{
    QPainterPath p = newPath();
    build(p);
    return p;
}

void Painter::setTextureMode(TextureMode mode)
{
    gTextureMode = mode;
}

TextureMode Painter::textureMode()
{
    return gTextureMode;
}

// Keeps a reference to the canvas, which must therefore outlive this object. The antialiasing hint
// set here is also what fillWith copies to its coverage layer.
Painter::Painter(Canvas &canvas_, PaintStyle style_)
    : canvas(canvas_)
    , style(style_)
    , ink(rgb("3D2E33"))
    , accent(rgb("AD91CC"))
{
    canvas.painter().setRenderHint(QPainter::Antialiasing);
}

// Returns light, base and shadow in the order _gradient places them. The speckled style moves less
// far from the base, 0.2 and 0.09 against 0.3 and 0.22.
std::array<QColor, 3> Painter::_shades(const QColor &c) const
{
    if (style == PaintStyle::speckled)
        return {mix(c, kWhite, 0.2), c, mix(c, ink, 0.09)};
    return {mix(c, kWhite, 0.3), c, mix(c, ink, 0.22)};
}

// Runs diagonally over the given rectangle, so the light comes from the top left whatever the
// shape. The base colour sits at 0.48, just before the middle.
QLinearGradient Painter::_gradient(const QRectF &r, const QColor &c) const
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    const auto shades = _shades(c);
    g.setColorAt(0, shades[0]);
    g.setColorAt(0.48, shades[1]);
    g.setColorAt(1, shades[2]);
    g.setSpread(QGradient::PadSpread);
    return g;
}

// The order matters: the texture lies on the gradient, and the outline and seam go on last so that
// the texture cannot cover them. Passing false for texture drops just the specks or stitches;
// outline and dashed seam remain.
void Painter::material(const QPainterPath &shape, const QColor &c, bool texture) const
{
    QPainter &p = _target();
    const QRectF bounds = shape.boundingRect();
    fillWith(p, shape, _gradient(bounds, c));
    if (texture && style != PaintStyle::plain) {
        if (gTextureMode == TextureMode::tiled) {
            _tiledTexture(shape, bounds, c);
        } else {
            p.save();
            clipTo(p, shape);
            _texture(bounds, c);
            p.restore();
        }
    }
    if (style == PaintStyle::speckled)
        line(shape, withAlpha(mix(c, ink, 0.5), 0.75), 1.7);
    else
        line(shape, withAlpha(mix(c, ink, 0.2), 0.35), 0.8);
    if (style == PaintStyle::stitched)
        _dashed(shape, withAlpha(mix(c, kWhite, 0.4), 0.7));
}

void Painter::_texture(const QRectF &r, const QColor &c) const
{
    if (style == PaintStyle::speckled) {
        QPainterPath specks = newPath();
        for (int i = 0; i < 170; ++i) {
            // A fixed scatter instead of random numbers, so a shape keeps its specks from frame to
            // frame. 223 and 211 are primes above 170, so no two specks share a u or a v. For i =
            // 0, u is 11/223 and v is 19/211: in a 100 by 100 rectangle the speck sits about 9.0
            // across and 4.9 down.
            const double u = double((97 * i + 11) % 223) / 223, v = double((73 * i + 19) % 211) / 211;
            specks.addEllipse(QRectF(r.left() + v * r.width(), r.top() + u * r.height(), 1.3, 0.8));
        }
        flat(specks, withAlpha(ink, 0.055));
    } else if (style == PaintStyle::stitched) {
        QPainterPath light = newPath(), dark = newPath();
        for (double y = r.top() - 4; y <= r.bottom() + 4; y += 6) {
            // Odd rows shift by half a stitch, 2.5 of 5. With r.top() at 10 the first row is y =
            // 6, k = 1, shifted; the next is y = 12, k = 2, unshifted. Truncation is toward zero,
            // so y = -2 and y = 4 both give 0 and share a shift.
            const long k = long(std::trunc(y / 6));
            const double shift = (k % 2 != 0) ? 2.5 : 0.0;
            for (double x = r.left() - 4; x <= r.right() + 4; x += 5) {
                const double d = x + shift;
                light.moveTo(d, y);
                light.quadTo(d + 3, y + 2, d + 2, y + 4);
                dark.moveTo(d + 2, y + 4);
                dark.quadTo(d - 1, y + 3, d, y);
            }
        }
        line(light, withAlpha(mix(c, kWhite, 0.3), 0.6), 0.9);
        line(dark, withAlpha(mix(c, ink, 0.3), 0.3), 0.65);
    }
}

// Fills the shape itself with a tile brush, so no clip to the shape is needed. When the tiles
// offer nothing for this rectangle and scale, it falls back to the literal drawing under a clip.
void Painter::_tiledTexture(const QPainterPath &shape, const QRectF &r, const QColor &c) const
{
    QPainter &p = _target();
    const QPointF scale = Canvas::deviceScale(p);
    if (style == PaintStyle::stitched) {
        const auto bands = TextureTiles::stitchBands(r, scale, c, ink);
        if (!bands.empty()) {
            p.save();
            // fillWith reads this hint back from the painter when it lays the brush into its
            // coverage.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setPen(Qt::NoPen);
            for (const TextureTiles::Band &band : bands) {
                const bool whole = bands.size() == 1;
                if (!whole) {
                    p.save();
                    // The clip separates neighbouring bands, not the shape from its surroundings,
                    // so it reaches 8 units past the bounds. With r from 10 to 50 the area is 2 to
                    // 58, and a band from 0 to 30 is clipped to 2 to 30.
                    const QRectF area = r.adjusted(-8, -8, 8, 8);
                    clipTo(p, QRectF(area.left(), std::max(area.top(), band.top), area.width(),
                                     std::min(area.bottom(), band.bottom) - std::max(area.top(), band.top)));
                }
                fillWith(p, shape, band.brush);
                if (!whole)
                    p.restore();
            }
            p.restore();
            return;
        }
    }
    std::optional<QBrush> brush;
    if (style == PaintStyle::speckled)
        brush = TextureTiles::speckles(r, scale, ink);
    // Also reached by the stitched style when no bands came back, since brush is then still unset.
    if (!brush) { // outside what the tiles reproduce exactly: draw it as written
        p.save();
        clipTo(p, shape);
        _texture(r, c);
        p.restore();
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    fillWith(p, shape, *brush);
    p.restore();
}

void Painter::_dashed(const QPainterPath &shape, const QColor &colour) const
{
    line(dashes(shape, 2, 3), colour, 1.1);
}

void Painter::line(const QPainterPath &shape, const QColor &colour, double width) const
{
    strokeWith(_target(), shape, colour, width);
}

void Painter::flat(const QPainterPath &shape, const QColor &colour) const
{
    fillWith(_target(), shape, colour);
}

// Takes the full material finish with texture, outline and seam; for a bare disc use flat with an
// oval.
void Painter::ellipse(double x, double y, double w, double h, const QColor &colour) const
{
    material(oval(x, y, w, h), colour);
}

void Painter::strokeBody(const QPainterPath &shape, const QColor &colour, double width) const
{
    QPainter &p = _target();
    const double e = style == PaintStyle::speckled ? 1.7 : 0.8;
    if (style == PaintStyle::speckled)
        line(shape, withAlpha(mix(colour, ink, 0.5), 0.75), width + e);
    else
        line(shape, withAlpha(mix(colour, ink, 0.2), 0.35), width + e);
    // The bounding box covers just the centre line, so it grows by half the width for the gradient
    // to span the whole tube.
    const QRectF grown = shape.boundingRect().adjusted(-width / 2, -width / 2, width / 2, width / 2);
    strokeWith(p, shape, _gradient(grown, colour), std::max(0.0, width - e));
}

void Painter::heart(const QColor &colour, double x, double y, double size) const
{
    QPainter &p = _target();
    p.save();
    p.translate(x, y);
    // The outline scales along with the heart: at size 20 the factor is 0.5 and a 0.8 line becomes
    // 0.4.
    p.scale(size / 40, size / 40);
    material(heartPath(20, 20, 40), colour, false);
    p.restore();
}

void Painter::text(const QString &s, const QColor &colour, double x, double y, double size) const
{
    TextStyle textStyle;
    textStyle.size = size;
    textStyle.weight = 500;
    textStyle.colour = colour;
    drawText(_target(), s, textStyle, QPointF(x, y));
}

void Painter::faded(const std::function<void()> &draw, double opacity) const
{
    // Must stay alive until draw() has returned; the layer ends with this scope.
    LayerScope layer(canvas, opacity);
    draw();
}

void Painter::blush(double x, double y) const
{
    QPainter &p = _target();
    p.save();
    p.translate(x, y);
    // Squashes the glow's 40 by 40 circle to 40 by 28.8. Its alpha reaches 0 at the rim, so the
    // oval shows no edge.
    p.scale(1, 0.72);
    QRadialGradient glow(QPointF(0, 0), 20);
    glow.setColorAt(0, rgb("E98F8B", 0.55));
    glow.setColorAt(1, rgb("E98F8B", 0));
    fillWith(p, oval(-20, -20, 40, 40), glow);
    p.restore();
}

// m is the height the mouth hangs from, 188 for people and 207 for animals. An unknown or empty
// mouth name gets the open smile of the last branch. rig.mouth is the sole rig value read here,
// which lets callers key a cached mouth by that name.
void Painter::mouth(const Rig &rig, bool person) const
{
    const double m = person ? 188 : 207;
    const QString &shape = rig.mouth;
    if (shape == QLatin1String("sad")) {
        line(path([&](QPainterPath &q) {
                 q.moveTo(184, m + 10);
                 q.quadTo(200, m - 9, 216, m + 10);
             }),
             ink, 2.8);
    } else if (shape == QLatin1String("kiss")) {
        line(path([&](QPainterPath &q) {
                 q.moveTo(194, m - 3);
                 q.quadTo(205, m - 8, 202, m);
                 q.quadTo(211, m + 5, 196, m + 8);
             }),
             ink, 2.8);
    } else if (shape == QLatin1String("oh")) {
        ellipse(195, m, 10, 13, ink);
    } else if (shape == QLatin1String("soft")) {
        line(path([&](QPainterPath &q) {
                 q.moveTo(187, m);
                 q.quadTo(200, m + 13, 213, m);
             }),
             ink, 2.4);
    } else {
        material(path([&](QPainterPath &q) {
                     q.moveTo(182, m);
                     q.quadTo(200, m + 9, 218, m);
                     q.cubicTo(212, m + 29, 187, m + 26, 182, m);
                     q.closeSubpath();
                 }),
                 rgb("64352F"), false);
        flat(path([&](QPainterPath &q) {
                 q.moveTo(186, m + 2);
                 q.quadTo(200, m + 9, 214, m + 2);
                 q.lineTo(211, m + 8);
                 q.quadTo(200, m + 12, 189, m + 7);
                 q.closeSubpath();
             }),
             rgb("FFF9EA"));
        flat(oval(193, m + 15, 16, 7), rgb("E89993"));
    }
}

void Painter::eye(const QColor &iris, bool person, double x, double y, double openness) const
{
    // Negated so that NaN also counts as closed. Below 0.2 a lid curve of full width replaces the
    // eye, which would otherwise be squeezed to a sliver.
    if (!(openness >= 0.2)) {
        line(path([&](QPainterPath &q) {
                 q.moveTo(x - 10, y + 1);
                 q.quadTo(x, y + 10, x + 10, y + 1);
             }),
             ink, 3.4);
        return;
    }
    QPainter &p = _target();
    p.save();
    p.translate(x, y);
    // Opens and closes the eye by height alone: at openness 0.5 the white is 17 units high instead
    // of 34, with outlines and highlights flattened too.
    p.scale(1, openness);
    if (person || style != PaintStyle::stitched) {
        ellipse(-14, -17, 28, 34, rgb("FFF9EA"));
        ellipse(-10, -15, 21, 29, iris);
        flat(oval(-6, -11, 14, 22), rgb("251B22"));
        flat(oval(-7, -11, 7, 8), kWhite);
        flat(oval(3, 4, 3, 3), withAlpha(kWhite, 0.6));
        line(path([](QPainterPath &q) {
                 q.moveTo(-13, -5);
                 q.quadTo(-11, -20, 1, -18);
             }),
             withAlpha(ink, 0.65), 2);
    } else {
        ellipse(-8, -10, 16, 21, ink);
        flat(oval(-4, -7, 4, 5), withAlpha(kWhite, 0.85));
    }
    p.restore();
}

} // namespace zq
