/*
 * Builds closed outlines in absolute coordinates, each on its own path from newPath() and returned
 * by value, with no state shared between calls.
 */
#include "zq_paint/shapes.h"

#include "zq_paint/geometry.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace zq {

QPainterPath oval(double x, double y, double w, double h)
{
    QPainterPath p = newPath();
    p.addEllipse(QRectF(x, y, w, h));
    return p;
}

QPainterPath rounded(double x, double y, double w, double h, double r)
{
    QPainterPath p = newPath();
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

QPainterPath starPath(double x, double y, double r, int points, double inner)
{
    QPainterPath p = newPath();
    // Zero points would divide by zero in theta, and one would give only two vertices, which
    // enclose nothing.
    points = std::clamp(points, 2, 1000);
    for (int i = 0; i < 2 * points; ++i) {
        // Theta runs from straight up, hence sine for x and minus cosine for y: with 5 points, i =
        // 1 lies at 36 degrees on the inner radius.
        const double theta = i * M_PI / points, d = i % 2 == 0 ? r : inner * r;
        const QPointF v(x + d * std::sin(theta), y - d * std::cos(theta));
        if (i == 0)
            p.moveTo(v);
        else
            p.lineTo(v);
    }
    p.closeSubpath();
    return p;
}

QPainterPath heartPath(double x, double y, double size)
{
    const double u = size / 40;
    QPainterPath p = newPath();
    p.moveTo(x, y + 16 * u);
    p.cubicTo(x - 36 * u, y - 6 * u, x - 17 * u, y - 29 * u, x, y - 15 * u);
    p.cubicTo(x + 17 * u, y - 29 * u, x + 36 * u, y - 6 * u, x, y + 16 * u);
    p.closeSubpath();
    return p;
}

} // namespace zq
