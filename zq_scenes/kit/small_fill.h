#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QPainterPath>

namespace zq::kit {

// kit::fill for a small shape: a petal, a flake, a star. kit::fill lays a translucent colour through
// a clear picture of the shape's box so that Qt does not hand a large blend to its thread pool; a
// shape a few device rows tall makes too few spans for that, and the picture's set-up costs more
// than its fill. Such a shape is filled straight on, as the literal drawing fills it.
void smallFill(Canvas &canvas, const QPainterPath &path, const QColor &colour);

} // namespace zq::kit
