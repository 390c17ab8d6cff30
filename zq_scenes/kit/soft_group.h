#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QList>
#include <QPainterPath>

namespace zq::kit {

// Soft shapes of one colour laid one over another, the picture of kit::soft drawing each in turn:
// each is blurred on a picture of reduced resolution, where they are also laid over each other, and
// the result is laid on the canvas at once (laying over is associative, and a blur this soft cannot
// show the reduced resolution). The literal drawing draws them one by one.
void softGroup(Canvas &canvas, const QList<QPainterPath> &paths, const QColor &colour, double sigma);

} // namespace zq::kit
