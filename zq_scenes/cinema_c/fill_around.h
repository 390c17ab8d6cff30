#pragma once

// A large translucent fill that something opaque partly hides right after (a light beam behind a
// card); for the scenes of this folder only.

#include <QBrush>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

namespace zq {

// bandedFill (banded_fill.h) of a convex polygon, leaving out the whole device pixels inside
// `hidden` (the painter's units), which the caller paints opaque before anything else lands
// there: the rows about it are cut on whole device rows and columns, where the pieces' cut edges
// cover a pixel fully or not at all, so what shows is the fill as it was. A turned view, an empty
// `hidden` and the literal drawing fill the polygon as bandedFill does.
void bandedFillAround(QPainter &painter, const QPolygonF &polygon, const QBrush &brush, const QRectF &hidden);

} // namespace zq
