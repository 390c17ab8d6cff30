#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QPainterPath>

namespace zq {

// kit::stroke as it looks (round caps and joins) for paths of straight segments only: spokes,
// streaks, poles, rain. Qt strokes a round cap through its general outline filler, several times
// slower than a line with flat caps, which it rasterises directly; so the segments are stroked
// with flat caps and the caps and joins added as discs, laid together into one clear picture (the
// union of their coverage, as the one stroke has it) and added 1:1 for a translucent colour, where
// FreeType cannot blend Qt's own outline of the stroke straight into the picture (solid_fill.h),
// the cheaper of the two. Paths with curves, other composition modes and the literal drawing go to
// kit::stroke.
void straightStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width);

} // namespace zq
