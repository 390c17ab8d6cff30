#pragma once

// The velvet curtain the awards, movie and window scenes hang.

#include "zq_paint/canvas.h"

#include <QColor>
#include <QRectF>

namespace zq {

// A velvet curtain filling `rect`: the colour under `folds` shaded strips (a real number: the last
// strip is cut by the rectangle), neighbouring strips shifted by ±sway so that the folds ripple.
// `hidden` (the painter's units) is painted opaque by the caller before anything else lands there:
// its whole pixels may be left as they are.
void _velvet(Canvas &canvas, const QRectF &rect, const QColor &colour, double folds, double sway = 0, const QRectF &hidden = {});

} // namespace zq
