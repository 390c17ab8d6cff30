#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace zq {

// The few figures the fallback scene draws, and the hearts of the lanterns: flat and lightly
// shaded fills, a five-pointed star and a heart, at once on one painter in its current units
// (stage units for both users).
class SceneFigures {
public:
    explicit SceneFigures(QPainter &painter)
        : painter(painter)
    {
    }

    QPainter &painter;

    void flat(const QPainterPath &path, const QColor &colour) const;
    // A flat fill with the top 32 % of its bounds lightened.
    void material(const QPainterPath &path, const QColor &colour) const;
    // Centred at (x, y), first point straight above, inner points at 0.43 r, running clockwise on screen.
    void star(const QColor &colour, double x, double y, double r) const;
    // The 40-unit heart design box with its top-left corner at (x, y), scaled by size / 40.
    void heart(const QColor &colour, double x, double y, double size) const;
};

} // namespace zq
