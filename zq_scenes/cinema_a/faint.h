#pragma once

// Faint fills over large areas: light shafts, rays, washes. At an alpha this low an edge pixel can
// be off by only a few levels, so they are filled without anti-aliasing, which costs a fraction of
// the anti-aliased fill of a tall shape. Literal drawing keeps the anti-aliased fill.

#include "zq_paint/canvas.h"
#include "zq_raster/raster.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QTransform>

namespace zq::kit {

void faintFill(Canvas &canvas, const QPainterPath &path, const QBrush &brush);

// A faint stroke with round caps and joins, as kit::stroke draws it.
void faintStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width);

// faintFill of a convex polygon in one colour. Where the picture the painter draws on is known, its
// rows' spans (the pixels whose centres lie inside, as Qt fills without anti-aliasing) are blended
// straight into it on this thread. Elsewhere a translucent shape of a hundred device rows or more
// would be blended on Qt's thread pool, whose hand-over costs more than the blend on one busy core:
// the polygon is cut into bands of fewer rows that meet on whole device rows, where a fill without
// anti-aliasing covers a row fully or not at all, so the picture is the same as one fill.
// Of `hints`: below `floorFrom` no band is filled; of `covered`, only the pieces outside are
// (outsidePieces), as a fill without anti-aliasing lays, piece by piece, the very pixels the whole
// shape lays. The literal drawing keeps the whole shape.
void faintPolygon(Canvas &canvas, const QPolygonF &convex, const QColor &colour, const Hints &hints = {});

// The convex pieces of `convex` (the painter's units) outside every one of `hidden` (device pixels)
// under `device`, which must only scale (upward) and move; cut where the rectangles' whole-pixel
// edges lie. `convex` whole where nothing of it is hidden.
QList<QPolygonF> outsidePieces(const QPolygonF &convex, const QTransform &device, const QList<QRect> &hidden);

// The outline of a straight line's round-capped stroke: a half circle about each end, joined by the
// sides; a convex polygon.
QPolygonF lineOutline(QPointF from, QPointF to, double width);

// faintStroke of one straight line: its round-capped outline is a convex polygon, filled as above.
void faintLine(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, const Hints &hints = {});

} // namespace zq::kit
