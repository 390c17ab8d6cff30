#pragma once

// sweepFill (sweep_fill.h) eight pixels at a time: the arc tangent in floats and the colours
// gathered from Qt's table, for a large bubble's rim, whose hundred thousand pixels one by one cost
// more than the rest of the bubble.

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq::kit {

// QPainter::fillPath(path, gradient) as sweepFill draws it (an arc tangent within 2e-5 radians of
// the true one, where the table's places lie 6e-3 radians apart). False, with nothing drawn, where
// sweepFill would refuse, the processor lacks AVX2, or the painter turns, shears or projects: the
// caller then fills another way.
bool wideSweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient);

} // namespace zq::kit
