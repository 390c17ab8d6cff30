#pragma once

#include <QPolygonF>

namespace zq {

// The part of a convex polygon between y = low and y = high.
QPolygonF slab(const QPolygonF &polygon, double low, double high);

} // namespace zq
