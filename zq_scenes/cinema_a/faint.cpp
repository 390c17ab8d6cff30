#include "zq_scenes/cinema_a/faint.h"
#include "zq_raster/coverage/slab_p.h"

#include "zq_raster/raster.h"
#include "zq_scenes/scene_sprites.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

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

// The convex polygon (in device pixels) filled as Qt fills it without anti-aliasing, each pixel whose
// centre lies inside it, blended run by run into `target` on this thread; rows at or below device
// `hiddenBelow` are left out.
void laySpans(const DeviceTarget &target, const QPolygonF &onDevice, uint colour, double hiddenBelow)
{
    struct Edge {
        double top, bottom, x, slope; // x at `top`, and its change a row
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(onDevice.size()));
    double top = INFINITY, bottom = -INFINITY;
    for (qsizetype i = 0; i < onDevice.size(); ++i) {
        QPointF a = onDevice[i], b = onDevice[(i + 1) % onDevice.size()];
        if (a.y() == b.y())
            continue;
        if (a.y() > b.y())
            std::swap(a, b);
        edges.push_back({a.y(), b.y(), a.x(), (b.x() - a.x()) / (b.y() - a.y())});
        top = std::min(top, a.y());
        bottom = std::max(bottom, b.y());
    }
    const QRect &clip = target.clip;
    const int first = std::max(clip.top(), int(std::ceil(top - 0.5)));
    const int last = std::min({clip.bottom(), int(std::ceil(bottom - 0.5)) - 1, int(std::ceil(std::min(hiddenBelow, 1e9) - 0.5)) - 1});
    uchar *bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    // Edges in the order rows reach them; a convex outline has two under any row, so only those
    // crossing the row are looked at.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.top < b.top; });
    std::vector<const Edge *> active;
    size_t next = 0;
    double change = -INFINITY; // the next row centre at which an edge starts or ends
    // std::ceil is a library call without SSE4.1; the values are well within an int.
    const auto ceiling = [](double v) {
        const int t = int(v);
        return t + (t < v);
    };
    for (int y = first; y <= last; ++y) {
        const double centre = y + 0.5;
        if (centre >= change) {
            for (; next < edges.size() && edges[next].top <= centre; ++next)
                active.push_back(&edges[next]);
            std::erase_if(active, [centre](const Edge *e) { return e->bottom <= centre; });
            change = next < edges.size() ? edges[next].top : INFINITY;
            for (const Edge *e : active)
                change = std::min(change, e->bottom);
        }
        double left = INFINITY, right = -INFINITY;
        for (const Edge *e : active) {
            const double x = e->x + (centre - e->top) * e->slope;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (!(left < right))
            continue;
        const int from = std::max(clip.left(), ceiling(left - 0.5));
        const int to = std::min(clip.right() + 1, ceiling(right - 0.5));
        if (to > from)
            solidRun(reinterpret_cast<uint *>(bits + y * stride) + from, to - from, colour);
    }
}

// The part of a convex polygon on one side of x = at (`across`) or y = at: before it, or from it on.
QPolygonF halfOf(const QPolygonF &convex, bool across, double at, bool before)
{
    QPolygonF kept;
    const auto inside = [&](const QPointF &p) { return ((across ? p.x() : p.y()) < at) == before; };
    for (qsizetype i = 0; i < convex.size(); ++i) {
        const QPointF a = convex[i], b = convex[(i + 1) % convex.size()];
        if (inside(a))
            kept.append(a);
        if (inside(a) != inside(b)) {
            const double u = across ? (at - a.x()) / (b.x() - a.x()) : (at - a.y()) / (b.y() - a.y());
            kept.append(across ? QPointF(at, a.y() + u * (b.y() - a.y())) : QPointF(a.x() + u * (b.x() - a.x()), at));
        }
    }
    return kept;
}

} // namespace

void faintFill(Canvas &canvas, const QPainterPath &path, const QBrush &brush)
{
    if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0)
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, literalDrawing());
    p.fillPath(path, brush);
    p.restore();
}

void faintStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, literalDrawing());
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

void faintPolygon(Canvas &canvas, const QPolygonF &convex, const QColor &colour, const Hints &hints)
{
    if (colour.alpha() == 0 || convex.size() < 3)
        return;
    if (!hints.covered.isEmpty() && !literalDrawing() && canvas.painter().opacity() >= 1) {
        Hints floor;
        floor.floorFrom = hints.floorFrom;
        for (const QPolygonF &piece : outsidePieces(convex, canvas.painter().deviceTransform(), hints.covered))
            faintPolygon(canvas, piece, colour, floor);
        return;
    }
    const double hiddenBelow = hints.floorFrom;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, literalDrawing());
    const QTransform device = painter.deviceTransform();
    const QRectF onDevice = device.mapRect(convex.boundingRect());
    const bool plain = !literalDrawing() && colour.alpha() < 255 && device.type() <= QTransform::TxScale && device.m22() > 0
                       && std::isfinite(onDevice.height());
    // Where the picture is known, the spans are blended here: no path, no scan conversion of Qt's.
    const DeviceTarget target = plain && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1
                                    ? deviceTarget(painter)
                                    : DeviceTarget{};
    if (target.image && std::abs(onDevice.left()) < 1e6 && std::abs(onDevice.right()) < 1e6 && std::abs(onDevice.top()) < 1e6
        && std::abs(onDevice.bottom()) < 1e6) {
        // Premultiplied at 16 bits a channel, then rounded, as Qt takes a brush's colour.
        laySpans(target, device.map(convex), colour.rgba64().premultiplied().toArgb32(),
                 std::isfinite(hiddenBelow) ? device.map(QPointF(0, hiddenBelow)).y() : INFINITY);
        painter.restore();
        return;
    }
    if (!plain || onDevice.height() < kBandRows) {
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

QList<QPolygonF> outsidePieces(const QPolygonF &convex, const QTransform &device, const QList<QRect> &hidden)
{
    QList<QPolygonF> pieces{convex};
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return pieces;
    for (const QRect &h : hidden) {
        if (h.isEmpty())
            continue;
        // The hidden pixels' edges, in the painter's units.
        const double left = (h.left() - device.dx()) / device.m11(), right = (h.right() + 1 - device.dx()) / device.m11();
        const double top = (h.top() - device.dy()) / device.m22(), bottom = (h.bottom() + 1 - device.dy()) / device.m22();
        const QRectF box(QPointF(left, top), QPointF(right, bottom));
        QList<QPolygonF> outside;
        for (const QPolygonF &piece : std::as_const(pieces)) {
            if (!piece.boundingRect().intersects(box)) {
                outside.append(piece);
                continue;
            }
            // Above, below, and left and right of it between its rows.
            const QPolygonF rows = halfOf(halfOf(piece, false, top, false), false, bottom, true);
            for (const QPolygonF &part : {halfOf(piece, false, top, true), halfOf(piece, false, bottom, false),
                                          halfOf(rows, true, left, true), halfOf(rows, true, right, false)})
                if (part.size() >= 3)
                    outside.append(part);
        }
        pieces = std::move(outside);
    }
    return pieces;
}

QPolygonF lineOutline(QPointF from, QPointF to, double width)
{
    const QPointF d = to - from;
    const double r = width / 2, along = std::atan2(d.y(), d.x());
    QPolygonF outline;
    outline.reserve(2 * (kCapSteps + 1));
    for (const auto &[centre, start] : {std::pair{to, along - std::numbers::pi / 2}, std::pair{from, along + std::numbers::pi / 2}})
        for (int k = 0; k <= kCapSteps; ++k) {
            const double a = start + std::numbers::pi * k / kCapSteps;
            outline.append(centre + r * QPointF(std::cos(a), std::sin(a)));
        }
    return outline;
}

void faintLine(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, const Hints &hints)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (literalDrawing() || !(length > 0) || !std::isfinite(length)) {
        QPainterPath path;
        path.moveTo(from);
        path.lineTo(to);
        faintStroke(canvas, path, colour, width);
        return;
    }
    faintPolygon(canvas, lineOutline(from, to, width), colour, hints);
}

} // namespace zq::kit
