#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace zq {

// The round-capped stroke of one straight segment from `from` to `to` (the painter's units), laid
// straight into the picture the painter draws on: each pixel's share worked out from its distance
// to the segment, as the area the two straight sides leave of a pixel, and about each end as a disc
// does. A spoke or a streak then costs its own pixels, where an outline would be built and scan
// converted. False, having drawn nothing, unless the painter lays SourceOver at full opacity under
// a turn, a shift and an even scale, onto a premultiplied picture clipped by a rectangle of whole
// pixels, the line is over three device pixels wide and longer than nothing, and it is drawn other
// than literally.
bool layLine(QPainter &painter, const QPointF &from, const QPointF &to, double width, const QColor &colour);

} // namespace zq
