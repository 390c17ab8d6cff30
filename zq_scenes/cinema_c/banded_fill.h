#pragma once

#include "zq_paint/canvas.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPolygonF>

namespace zq {

// QPainter::fillPath of a convex polygon as it looks, for a large translucent gradient such as a
// light beam: the polygon is cut into bands of a few device rows, each filled on its own, so that
// Qt blends every band on the drawing thread (it hands a blend of about a hundred spans to its
// thread pool, whose hand-over costs more than the blend on a busy core). The bands meet on whole
// device rows, where their cut edges cover a row fully or not at all. Turned transforms and the
// literal drawing fill the polygon in one go.
// The part of a convex polygon between y = low and y = high.
QPolygonF slab(const QPolygonF &polygon, double low, double high);

void bandedFill(QPainter &painter, const QPolygonF &polygon, const QBrush &brush);
// kit::shade of a convex polygon (top to bottom over its bounding box), filled in bands as above:
// an opaque gradient, too, is blended on Qt's thread pool when filled in one go.
void bandedShade(Canvas &canvas, const QPolygonF &polygon, const QColor &top, const QColor &bottom);

} // namespace zq
