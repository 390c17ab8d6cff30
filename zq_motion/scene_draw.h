#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace zq {

// The small drawing set of the spark scenes over one canvas: filled shapes, an oval path, a
// five-pointed star and a heart with a light top. Coordinates are the caller's (stage units).
class D {
public:
    explicit D(QPainter &canvas) : canvas(canvas) {}

    QPainter &canvas;

    void flat(const QPainterPath &path, const QColor &colour) const;
    QPainterPath oval(double left, double top, double width, double height) const;
    // A flat fill with the top 32 % of its bounds lightened.
    void material(const QPainterPath &path, const QColor &colour) const;
    // Centred at (x, y), first point straight above, outline running clockwise on screen.
    void star(const QColor &colour, double x, double y, double r) const;
    // The 40-unit heart design box with its top-left corner at (x, y), scaled by size / 40.
    void heart(const QColor &colour, double x, double y, double size) const;
};

} // namespace zq
