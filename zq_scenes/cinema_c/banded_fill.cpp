/*
 * Fills a tall polygon as a stack of bands, each a separate fill small enough to keep its span
 * count low. bandedFill walks down the device rows, maps each band's limits back to the polygon's
 * units, has slab cut out that part and fills it with the same brush. bandedShade builds a
 * vertical gradient over the polygon's bounds and passes it on.
 */
#include "zq_scenes/cinema_c/banded_fill.h"

#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Device rows a band: an anti-aliased polygon's row makes a few spans (its slanting edges one or
// two each), and Qt keeps fewer than about a hundred spans on the drawing thread.
constexpr int kBandRows = 16;

} // namespace

// Clips against one horizontal line, then the other, walking the edges and adding a point wherever
// one crosses. Points on a line count as inside for both cuts, so neighbouring bands meet exactly.
QPolygonF slab(const QPolygonF &polygon, double low, double high)
{
    const auto cut = [](const QPolygonF &in, double y, bool keepBelow) {
        QPolygonF out;
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = in[i], b = in[(i + 1) % n];
            const bool aIn = keepBelow ? a.y() >= y : a.y() <= y;
            const bool bIn = keepBelow ? b.y() >= y : b.y() <= y;
            if (aIn)
                out.append(a);
            if (aIn != bIn) {
                // The ends lie on different sides, so their heights differ and the divisor is
                // never zero. From (0, 0) to (10, 20) cut at 5, f is 0.25 and the point (2.5, 5).
                const double f = (y - a.y()) / (b.y() - a.y());
                out.append(QPointF(a.x() + f * (b.x() - a.x()), y));
            }
        }
        return out;
    };
    return cut(cut(polygon, low, true), high, false);
}

void bandedFill(QPainter &painter, const QPolygonF &polygon, const QBrush &brush)
{
    const QTransform device = painter.deviceTransform();
    const auto whole = [&] {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        painter.fillPath(path, brush);
    };
    // Bands are device rows mapped back by m22 and dy alone, which holds only without turning or
    // flipping.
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
    // Starting on a whole row keeps every band limit between pixel rows; a limit inside a row
    // would blend its pixels twice and leave a seam. A polygon from 10.4 to 50 gets bands at 10,
    // 26 and 42.
    for (double y = std::floor(top); y < bottom; y += kBandRows) {
        const double low = (y - device.dy()) / device.m22(), high = (y + kBandRows - device.dy()) / device.m22();
        const QPolygonF part = slab(polygon, low, high);
        // The band only touches the polygon at a point or an edge, or misses it.
        if (part.size() < 3)
            continue;
        QPainterPath path;
        path.addPolygon(part);
        path.closeSubpath();
        painter.fillPath(path, brush);
    }
}

void bandedShade(Canvas &canvas, const QPolygonF &polygon, const QColor &top, const QColor &bottom)
{
    const QRectF b = polygon.boundingRect();
    // The gradient is set in the polygon's own units, not per band, so its colours run on unbroken
    // from one band to the next.
    QLinearGradient g(b.center().x(), b.top(), b.center().x(), b.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing);
    bandedFill(painter, polygon, g);
}

} // namespace zq
