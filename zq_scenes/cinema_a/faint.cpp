#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/cinema_c/banded_fill.h"

#include "zq_scenes/scene_sprites.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace zq::kit {
namespace {

// Qt blends up to about 95 spans on the drawing thread, and a convex shape without anti-aliasing
// makes one span a row.
constexpr int kBandRows = 80;
// Points on each half-circle cap: under a tenth of a device pixel off a cap of 60 pixels.
constexpr int kCapSteps = 24;

void fillPolygon(QPainter &painter, const QPolygonF &polygon, const QColor &colour)
{
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    painter.fillPath(path, colour);
}

} // namespace

void faintFill(Canvas &canvas, const QPainterPath &path, const QBrush &brush)
{
    if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0)
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, SceneSprites::literal());
    p.fillPath(path, brush);
    p.restore();
}

void faintStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, SceneSprites::literal());
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

void faintPolygon(Canvas &canvas, const QPolygonF &convex, const QColor &colour, double hiddenBelow)
{
    if (colour.alpha() == 0 || convex.size() < 3)
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, SceneSprites::literal());
    const QTransform device = painter.deviceTransform();
    const QRectF onDevice = device.mapRect(convex.boundingRect());
    if (SceneSprites::literal() || colour.alpha() == 255 || device.type() > QTransform::TxScale || !(device.m22() > 0)
        || !std::isfinite(onDevice.height()) || onDevice.height() < kBandRows) {
        fillPolygon(painter, convex, colour);
        painter.restore();
        return;
    }
    // Rows outside what the painter can reach make no spans: no band is cut for them.
    const QRect reach = Canvas::reachableDeviceRect(painter);
    const double top = std::max(onDevice.top(), double(reach.top()) - 1);
    double bottom = std::min(onDevice.bottom(), double(reach.bottom()) + 2);
    if (std::isfinite(hiddenBelow))
        bottom = std::min(bottom, device.map(QPointF(0, hiddenBelow)).y());
    for (double y = std::floor(top); y < bottom; y += kBandRows) {
        const double low = (y - device.dy()) / device.m22(), high = (y + kBandRows - device.dy()) / device.m22();
        const QPolygonF part = slab(convex, low, high);
        if (part.size() >= 3)
            fillPolygon(painter, part, colour);
    }
    painter.restore();
}

void faintLine(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, double hiddenBelow)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (SceneSprites::literal() || !(length > 0) || !std::isfinite(length)) {
        QPainterPath path;
        path.moveTo(from);
        path.lineTo(to);
        faintStroke(canvas, path, colour, width);
        return;
    }
    // The stadium around the line: a half circle about each end, joined by the sides.
    const double r = width / 2, along = std::atan2(d.y(), d.x());
    QPolygonF outline;
    outline.reserve(2 * (kCapSteps + 1));
    for (const auto &[centre, start] : {std::pair{to, along - std::numbers::pi / 2}, std::pair{from, along + std::numbers::pi / 2}})
        for (int k = 0; k <= kCapSteps; ++k) {
            const double a = start + std::numbers::pi * k / kCapSteps;
            outline.append(centre + r * QPointF(std::cos(a), std::sin(a)));
        }
    faintPolygon(canvas, outline, colour, hiddenBelow);
}

} // namespace zq::kit
