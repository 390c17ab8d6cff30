#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zq {

// The fill of a rectangle (the painter's units) in an opaque colour, laid straight into the
// picture the painter draws on: each pixel's share is its share of the rectangle's columns times
// its share of its rows, which is the area it covers exactly. A booth's wall costs its rows' runs,
// where a scan converter would pay for its edges row by row. False, having drawn nothing, unless
// the colour is opaque, the painter lays SourceOver at full opacity under a shift and a scale,
// onto a premultiplied picture clipped by a rectangle of whole pixels, and draws other than
// literally.
bool layBox(QPainter &painter, const QRectF &rect, const QColor &colour);

} // namespace zq
