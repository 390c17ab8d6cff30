/*
 * Fills a faint line without the device pixels listed as hidden. The line becomes a convex
 * outline, which is cut along the edges of each hidden rectangle in turn, and the pieces left over
 * are filled one by one. A line or painter state that doesn't suit this goes whole to faintLine.
 */
#include "zq_scenes/cinema_a/faint_outside.h"

#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace zq::kit {
namespace {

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
            // The two ends lie on different sides of the cut, so the divisor is never zero: an
            // edge from x = 2 to x = 10 cut at 4 gives u = 0.25.
            const double u = across ? (at - a.x()) / (b.x() - a.x()) : (at - a.y()) / (b.y() - a.y());
            kept.append(across ? QPointF(at, a.y() + u * (b.y() - a.y())) : QPointF(a.x() + u * (b.x() - a.x()), at));
        }
    }
    return kept;
}

} // namespace

QList<QPolygonF> outsidePieces(const QPolygonF &convex, const QTransform &device, const QList<QRect> &hidden)
{
    QList<QPolygonF> pieces{convex};
    // A turned view would slant the cuts and a mirrored one would swap a rectangle's edges, so the
    // shape stays whole.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return pieces;
    for (const QRect &h : hidden) {
        if (h.isEmpty())
            continue;
        // The hidden pixels' edges, in the painter's units.
        const double left = (h.left() - device.dx()) / device.m11(), right = (h.right() + 1 - device.dx()) / device.m11();
        // bottom() is the last row inside, so the edge lies one further: rows 10 to 29 at scale 2
        // with no offset span 5 to 15.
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
            // The four parts don't overlap, so a translucent colour isn't laid twice on a pixel; a
            // part with fewer than three corners has no area and is dropped.
            for (const QPolygonF &part : {halfOf(piece, false, top, true), halfOf(piece, false, bottom, false),
                                          halfOf(rows, true, left, true), halfOf(rows, true, right, false)})
                if (part.size() >= 3)
                    outside.append(part);
        }
        // The next rectangle cuts what this one left, so the final pieces avoid them all.
        pieces = std::move(outside);
    }
    return pieces;
}

void faintLineOutside(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, const QList<QRect> &hidden,
                      double hiddenBelow)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (literalDrawing() || colour.alpha() == 0 || !(width > 0) || canvas.painter().opacity() < 1 || !(length > 0)
        || !std::isfinite(length)) {
        faintLine(canvas, from, to, colour, width, hiddenBelow);
        return;
    }
    for (const QPolygonF &piece : outsidePieces(lineOutline(from, to, width), canvas.painter().deviceTransform(), hidden))
        faintPolygon(canvas, piece, colour, hiddenBelow);
}

} // namespace zq::kit
