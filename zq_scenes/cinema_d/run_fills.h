#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq {

// Fills whose pixels, run by run of the shape's coverage, repeat one value: each run of full
// coverage is then written as a plain store, not blended pixel by pixel. A blend reads and writes
// every pixel and, on a large shape, costs many times a store. Both draw with the coverage of
// our scan converter (coverage_raster.h) straight into the picture (device_target.h); false,
// with nothing drawn, where that or the fill's own condition does not hold (the literal drawing,
// another composition mode, an opacity, no anti-aliasing): the caller then fills as before.

// QPainter::fillPath(path, colour) where, under each run of the shape, the picture is one colour a
// row: the shape lies on rows of one colour (a backdrop of rows, or a fill of this kind on it) with
// nothing else drawn there yet. What a run holds is read at its two ends; where they differ the run
// is blended pixel by pixel.
bool fillOverRows(QPainter &painter, const QPainterPath &path, const QColor &colour);

// QPainter::fillPath(path, gradient) for an opaque gradient that changes only across (its start and
// stop on one level line) under a transform without turn: its colours, one a device column, are
// Qt's own, taken from one row it fills, and copied into every covered run.
bool fillAcross(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

} // namespace zq
