#include "zq_raster/raster.h"
#include "zq_raster/coverage/slab_p.h"

#include "zq_paint/canvas.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zq {
namespace {

// Device rows a band: an anti-aliased polygon's row makes a few spans (its slanting edges one or
// two each), and Qt keeps fewer than about a hundred spans on the drawing thread.
constexpr int kBandRows = 16;

// The part of a convex polygon on one side of a level line (`across`: an upright one, x = at): the
// side of greater values where `keepGreater`.
QPolygonF cut(const QPolygonF &in, double at, bool keepGreater, bool across)
{
    const auto along = [across](QPointF p) { return across ? QPointF(p.y(), p.x()) : p; };
    QPolygonF out;
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = along(in[i]), b = along(in[(i + 1) % n]);
        const bool aIn = keepGreater ? a.y() >= at : a.y() <= at;
        const bool bIn = keepGreater ? b.y() >= at : b.y() <= at;
        if (aIn)
            out.append(in[i]);
        if (aIn != bIn) {
            const double f = (at - a.y()) / (b.y() - a.y());
            out.append(along(QPointF(a.x() + f * (b.x() - a.x()), at)));
        }
    }
    return out;
}

void fillWhole(QPainter &painter, const QPolygonF &polygon, const QBrush &brush)
{
    const QTransform device = painter.deviceTransform();
    const auto whole = [&] {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        painter.fillPath(path, brush);
    };
    if (literalDrawing() || polygon.size() < 3 || device.type() > QTransform::TxScale || !(device.m22() > 0)) {
        whole();
        return;
    }
    const QRectF onDevice = device.mapRect(polygon.boundingRect());
    if (!std::isfinite(onDevice.height()) || onDevice.height() < 2 * kBandRows) {
        whole();
        return;
    }
    const double top = onDevice.top(), bottom = onDevice.bottom();
    for (double y = std::floor(top); y < bottom; y += kBandRows) {
        const double low = (y - device.dy()) / device.m22(), high = (y + kBandRows - device.dy()) / device.m22();
        const QPolygonF part = slab(polygon, low, high);
        if (part.size() < 3)
            continue;
        QPainterPath path;
        path.addPolygon(part);
        path.closeSubpath();
        painter.fillPath(path, brush);
    }
}

} // namespace

QPolygonF slab(const QPolygonF &polygon, double low, double high)
{
    return cut(cut(polygon, low, true, false), high, false, false);
}

void bandedFill(QPainter &painter, const QPolygonF &polygon, const QBrush &brush, const Hints &hints)
{
    const QTransform device = painter.deviceTransform();
    if (literalDrawing() || hints.covered.size() != 1 || hints.covered.front().isEmpty() || device.type() > QTransform::TxScale
        || !(device.m11() > 0) || !(device.m22() > 0)) {
        fillWhole(painter, polygon, brush);
        return;
    }
    // The covered pixels are cut out on whole device rows and columns, where the pieces' cut edges
    // cover a pixel fully or not at all, so what shows is the fill as it was.
    const QRect &covered = hints.covered.front();
    const auto unitX = [&](double x) { return (x - device.dx()) / device.m11(); };
    const auto unitY = [&](double y) { return (y - device.dy()) / device.m22(); };
    constexpr double kAll = std::numeric_limits<double>::max();
    const double high = unitY(covered.top()), low = unitY(covered.bottom() + 1.0);
    const QPolygonF middle = slab(polygon, high, low);
    for (const QPolygonF &piece : {slab(polygon, -kAll, high), cut(middle, unitX(covered.left()), false, true),
                                   cut(middle, unitX(covered.right() + 1.0), true, true), slab(polygon, low, kAll)})
        if (piece.size() >= 3)
            fillWhole(painter, piece, brush);
}

void bandedShade(Canvas &canvas, const QPolygonF &polygon, const QColor &top, const QColor &bottom)
{
    const QRectF b = polygon.boundingRect();
    QLinearGradient g(b.center().x(), b.top(), b.center().x(), b.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing);
    bandedFill(painter, polygon, g);
}

} // namespace zq
