#pragma once

#include <QRectF>

namespace zq {

// Where a rising blurred heart of `size` and blur `sigma`, centred on the origin, lies in stage
// units: the heart and all of the blur the literal drawing lays past it.
QRectF heartHazeBounds(double size, double sigma);

} // namespace zq
