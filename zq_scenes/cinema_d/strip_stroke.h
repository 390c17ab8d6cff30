#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QPainterPath>

namespace zq {

// kit::stroke as it looks (round caps and joins) for a long thin stroke in a translucent colour: a
// string across the window. The kit lays such a stroke through a clear picture of its whole bounds,
// most of it empty, cleared and added pixel by pixel; here the pictures are columns a few tiles
// wide, each only as tall as the stroke within it. The columns share no pixel, so together they lay
// the same coverage. An open string is rendered by FreeType and blended straight into the picture
// where the painter allows it (solid_fill.h), cheaper still. Opaque colours, turned transforms and
// the literal drawing go to kit::stroke.
void stripStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width);

} // namespace zq
