#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace zq {

// The fill of an opaque ring between two circles about `centre` (the painter's units), laid
// straight into the picture the painter draws on: each pixel's share of the ring worked out from
// its distance to the centre, as the area a straight edge leaves of a pixel. Any scan converter
// pays for the ring's two long rims row by row and cell by cell; here a row costs two square roots
// and the few pixels on a rim. False, having drawn nothing, unless the colour is opaque, the
// painter lays SourceOver at full opacity under a shift and an even scale, onto a premultiplied
// picture clipped by a rectangle of whole pixels, and draws other than literally.
bool layRing(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour);

// layRing for a colour of any strength: the rims never share a pixel, so each pixel is laid once,
// as Qt lays the one outline of a stroked circle.
bool layTranslucentRing(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour);

// The fill of a disc laid the same way, in any colour (each pixel is laid once): a bulb or a dot
// costs its rim's few pixels, where a path would be built, flattened and scan converted. False,
// having drawn nothing, where layRing would be for an opaque colour, for a clear colour, or for a
// disc of a radius under two device pixels.
bool layDisc(QPainter &painter, const QPointF &centre, double radius, const QColor &colour);

} // namespace zq
