#pragma once

#include "zq_paint/canvas.h"
#include "zq_motion/character/paint_style.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zq {

struct Rig;

// A colour from hexadecimal digits (only the low 24 bits count) with an alpha clamped to 0..1.
// Text that is not a hexadecimal number gives `fallback` (opaque black unless told) at that alpha:
// colours may come from data files, and a paint must never fail.
QColor rgb(const QString &hex, double alpha = 1.0, QColor fallback = QColor(0, 0, 0));
QColor rgb(const char *hex, double alpha = 1.0);
// The colour of the hexadecimal text, or nothing when the text is not a hexadecimal number.
std::optional<QColor> tryRgb(const QString &hex, double alpha = 1.0);
// Channel-wise blend of a towards b by t, alpha included, every channel clamped to 0..1.
QColor mix(const QColor &a, const QColor &b, double t);
// The colour with its alpha replaced.
QColor withAlpha(QColor colour, double alpha);
// The ellipse inscribed in (x, y, w, h).
QPainterPath oval(double x, double y, double w, double h);
// A new path built by the callback.
QPainterPath path(const std::function<void(QPainterPath &)> &build);
// A rounded rectangle (x, y, w, h) with circular corners of radius r.
QPainterPath rounded(double x, double y, double w, double h, double r);

// How the style textures are drawn: from cached tiles (the same picture, far cheaper) or shape by
// shape as written, which the tests use as the reference.
enum class TextureMode { tiled, literal };

// The drawing vocabulary of the vector characters in one of three drawing styles. One per frame;
// the canvas already maps the 400 × 460 character box.
class Painter {
public:
    Painter(Canvas &canvas, PaintStyle style);

    Canvas &canvas;
    const PaintStyle style;
    const QColor ink;
    const QColor accent;

    void material(const QPainterPath &path, const QColor &colour, bool texture = true) const;
    void line(const QPainterPath &path, const QColor &colour, double width) const;
    void flat(const QPainterPath &path, const QColor &colour) const;
    void ellipse(double x, double y, double w, double h, const QColor &colour) const;
    void strokeBody(const QPainterPath &path, const QColor &colour, double width) const;
    void heart(const QColor &colour, double x, double y, double size) const;
    void text(const QString &text, const QColor &colour, double x, double y, double size) const;
    void faded(const std::function<void()> &draw, double opacity) const;
    void blush(double x, double y) const;
    void mouth(const Rig &rig, bool person = false) const;
    void eye(const QColor &iris, bool person, double x, double y, double openness) const;

    // Process-wide switch between tiled and literal textures (UI thread only).
    static void setTextureMode(TextureMode mode);
    static TextureMode textureMode();

private:
    QPainter &_target() const { return canvas.painter(); }
    // The linear gradient that shades a fill, and its three colours.
    QLinearGradient _gradient(const QRectF &rect, const QColor &colour) const;
    std::array<QColor, 3> _shades(const QColor &colour) const;
    // The style's texture over the rectangle, and the dashed seam along a path.
    void _texture(const QRectF &rect, const QColor &colour) const;
    void _dashed(const QPainterPath &path, const QColor &colour) const;
    void _tiledTexture(const QPainterPath &path, const QRectF &rect, const QColor &colour) const;
};

} // namespace zq
