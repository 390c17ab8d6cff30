/*
 * Builds paths and sweep gradients for callers that count angles in radians clockwise on screen.
 * Both addArc and sweepGradient negate the angle and convert it to the counter-clockwise degrees
 * Qt expects.
 */
#include "zq_paint/geometry.h"

#include <cmath>

namespace zq {

QPainterPath newPath()
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    return path;
}

void addArc(QPainterPath &path, const QRectF &rect, double startRadians, double sweepRadians, bool moveFirst)
{
    const double startDeg = -startRadians * 180.0 / M_PI, sweepDeg = -sweepRadians * 180.0 / M_PI;
    if (moveFirst)
        path.arcMoveTo(rect, startDeg);
    path.arcTo(rect, startDeg, sweepDeg);
}

QConicalGradient sweepGradient(const QPointF &centre, double startRadians, const QGradientStops &stops)
{
    // Qt's conical gradient runs counter-clockwise from its angle; mirror the stops to run clockwise.
    QConicalGradient gradient(centre, -startRadians * 180.0 / M_PI);
    // Walking the stops backwards keeps the mirrored positions ascending: 0, 0.25, 1 become 0,
    // 0.75, 1.
    QGradientStops mirrored;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        mirrored.push_back({1.0 - it->first, it->second});
    gradient.setStops(mirrored);
    return gradient;
}

} // namespace zq
