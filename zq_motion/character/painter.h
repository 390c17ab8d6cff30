#pragma once

#include "zq_paint/canvas.h"
#include "zq_motion/character/paint_style.h"
#include "zq_paint/colour.h"
#include "zq_paint/shapes.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zq {

struct Rig;

// A new path built by the callback.
QPainterPath path(const std::function<void(QPainterPath &)> &build);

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
