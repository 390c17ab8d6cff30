/*
 * Cuts a convex polygon into up to four convex pieces about a hidden rectangle and hands each to
 * bandedFill: what lies above, what lies below, and what lies left and right in the rows between.
 * The rectangle is first shrunk to whole device pixels, and the cuts are mapped back to the
 * painter's units.
 */
#include "zq_scenes/cinema_c/fill_around.h"

#include "zq_scenes/cinema_c/banded_fill.h"
#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"

#include <cmath>
#include <limits>

namespace zq {
namespace {

// The part of a convex polygon left of x = at (or right of it).
QPolygonF cutAt(const QPolygonF &in, double at, bool keepLeft)
{
    // Walks the edges, the last one closing on the first corner: corners on the kept side stay,
    // and an edge that changes side adds its crossing.
    QPolygonF out;
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = in[i], b = in[(i + 1) % n];
        const bool aIn = keepLeft ? a.x() <= at : a.x() >= at;
        const bool bIn = keepLeft ? b.x() <= at : b.x() >= at;
        if (aIn)
            out.append(a);
        if (aIn != bIn) {
            // The ends lie on different sides, so the divisor is not zero: from x = 2 to 10 with
            // the cut at 4, f is 0.25.
            const double f = (at - a.x()) / (b.x() - a.x());
            out.append(QPointF(at, a.y() + f * (b.y() - a.y())));
        }
    }
    return out;
}

} // namespace

void bandedFillAround(QPainter &painter, const QPolygonF &polygon, const QBrush &brush, const QRectF &hidden)
{
    const QTransform device = painter.deviceTransform();
    if (literalDrawing() || hidden.isEmpty() || device.type() > QTransform::TxScale || !(device.m11() > 0)
        || !(device.m22() > 0)) {
        bandedFill(painter, polygon, brush);
        return;
    }
    // The whole device pixels inside `hidden`.
    const QRectF onDevice = device.mapRect(hidden);
    // Rounded inwards: 10.3 to 20.7 becomes 11 to 20, while 10.3 to 10.9 becomes 11 to 10 and the
    // plain fill takes over.
    const double left = std::ceil(onDevice.left()), right = std::floor(onDevice.right());
    const double top = std::ceil(onDevice.top()), bottom = std::floor(onDevice.bottom());
    if (!(right > left) || !(bottom > top) || !std::isfinite(right - left) || !std::isfinite(bottom - top)) {
        bandedFill(painter, polygon, brush);
        return;
    }
    const auto unitX = [&](double x) { return (x - device.dx()) / device.m11(); };
    const auto unitY = [&](double y) { return (y - device.dy()) / device.m22(); };
    constexpr double kAll = std::numeric_limits<double>::max();
    const double high = unitY(top), low = unitY(bottom);
    const QPolygonF middle = slab(polygon, high, low);
    for (const QPolygonF &piece : {slab(polygon, -kAll, high), cutAt(middle, unitX(left), true), cutAt(middle, unitX(right), false),
                                   slab(polygon, low, kAll)})
        if (piece.size() >= 3)
            bandedFill(painter, piece, brush);
}

} // namespace zq
