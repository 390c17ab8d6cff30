#pragma once

// A shape filled with a sweep (conical) gradient, one pixel at a time and eight at a time.

#include "zq_raster/raster.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq::kit {

// QPainter::fillPath(path, gradient) as it looks: the path's coverage from our scan converter and
// each pixel's colour from Qt's own table of the gradient at an angle within a thousandth of a
// degree. False, with nothing drawn, where the painter blends otherwise than plainly, at an
// opacity or without smoothing, projects, draws on no known picture, or draws literally.
bool narrowSweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient);

// The same eight pixels at a time: the arc tangent in floats (within 2e-5 radians of the true one,
// where the table's places lie 6e-3 radians apart) and the colours gathered from Qt's table. False,
// with nothing drawn, where narrowSweepFill would refuse, the wide lanes are off, or the painter
// turns, shears or projects.
bool wideSweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient);

// What both ways need: a plain, smoothed, opaque blend of a gradient of colours in its own units,
// and the literal drawing off.
inline bool plainSweep(const QPainter &painter, const QConicalGradient &gradient)
{
    return !literalDrawing() && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1
           && painter.testRenderHint(QPainter::Antialiasing) && gradient.coordinateMode() == QGradient::LogicalMode
           && gradient.interpolationMode() == QGradient::ColorInterpolation && gradient.stops().size() >= 2;
}

} // namespace zq::kit
