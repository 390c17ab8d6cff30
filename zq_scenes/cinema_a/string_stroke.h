#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QPainterPath>

namespace zq::kit {

// kit::stroke as it looks, for a thin translucent line that sags across the whole stage (a
// garland's string). kit::stroke lays such a line through a clear picture as large as the line's
// box, most of it empty, cleared and added in every frame; here the box is cut into strips of
// columns, each only as tall as the line runs through it, and each strip's picture holds the same
// pixels the large one held there. Opaque colours, turned views and the literal drawing go to
// kit::stroke.
void stringStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width);

} // namespace zq::kit
