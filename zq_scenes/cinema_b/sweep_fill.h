#pragma once

// A shape filled with a sweep (conical) gradient, drawn on the drawing thread. Qt works out an
// arc tangent in double precision for every pixel and hands the blend of a tall shape, such as a
// large bubble's rim, to its thread pool: on one busy core that costs several milliseconds a frame.

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq::kit {

// QPainter::fillPath(path, gradient) as it looks: the path's coverage from our scan converter and
// each pixel's colour from Qt's own table of the gradient at an angle within a thousandth of a
// degree. False, with nothing drawn, where the painter blends otherwise than plainly, at an
// opacity or without smoothing, projects, draws on no known picture, or draws literally: the
// caller then fills with Qt.
bool sweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient);

} // namespace zq::kit
