#pragma once

// Shapes filled with a radial gradient of opaque colours (balloons, planets), drawn on the drawing
// thread beside the kit's linear gradient fill (linear_fill.h).

#include <QGradientStops>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace zq::kit {

// QPainter::fillPath(path, g) for a radial gradient g about `centre` of `radius` (its focus the
// centre, padded), as it looks. Qt fetches such a gradient through its general path and hands the
// blend of a large shape to its thread pool; here the outline's coverage comes from our scan
// converter and each pixel's colour is worked out from its step's place between two stops, eight
// pixels at a time where the processor has AVX2 (a look-up of pixels one by one stalls the loop on
// every store). Translucent stops are interpolated premultiplied, as Qt's table is, and laid over
// what is there; a painter stretched unevenly draws them as an oval. More stops than it keeps go to
// radialFillFromTable. False, with nothing drawn, where the painter turns or shears, blends
// otherwise than plainly, draws on no known picture, or draws literally, or (stops all opaque) it
// stretches unevenly: the caller fills with Qt.
bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops);

// The same fill with each pixel's colour looked up in Qt's table of the gradient's colours, four
// pixels at a time; any number of opaque stops, an even scale.
bool radialFillFromTable(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops);

} // namespace zq::kit
