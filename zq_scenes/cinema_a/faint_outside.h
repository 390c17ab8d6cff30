#pragma once

// Faint fills without the pixels something opaque laid later covers. A faint fill has no
// anti-aliasing: Qt lays a pixel when its centre lies inside, so a convex shape cut on whole device
// rows and columns lays, piece by piece, the very pixels the whole shape lays, and the pieces that
// would lie under the opaque part are left out. Literal drawing keeps the whole shape.

#include "zq_paint/canvas.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QTransform>

#include <cmath>

namespace zq::kit {

// The convex pieces of `convex` (the painter's units) outside every one of `hidden` (device pixels)
// under `device`, which must only scale (upward) and move; cut where the rectangles' whole-pixel
// edges lie. `convex` whole where nothing of it is hidden.
QList<QPolygonF> outsidePieces(const QPolygonF &convex, const QTransform &device, const QList<QRect> &hidden);

// kit::faintLine, without what lies in `hidden` (device pixels).
void faintLineOutside(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, const QList<QRect> &hidden,
                      double hiddenBelow = INFINITY);

} // namespace zq::kit
