#pragma once

// A soft stroke along a curve leaves most of its blurred picture clear: the middle of the shape it
// outlines and the corners beside it. softStroke enlarges and lays that picture whole; this one lays
// only the stretches of each band of rows that hold any colour, so the pixels are the same and the
// clear ones cost nothing. The literal drawing takes softStroke itself.

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace zq::kit {

void sparseSoftStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma);

} // namespace zq::kit
