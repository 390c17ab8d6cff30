#pragma once

// Planets and balloons: shapes filled with a radial gradient of opaque colours, the gradient's
// colours worked out along its straight pieces rather than looked up pixel by pixel.

#include <QGradientStops>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace zq::kit {

// kit::radialFill as it looks (its colour table's steps, each channel within a level), with each
// pixel's colour computed from its step's place between two stops: a look-up of four pixels one
// by one stalls the loop on every store, where these few multiplications run side by side. Where
// there are more stops than it keeps or anything else radialFill declines, radialFill is asked;
// false, with nothing drawn, where that declines too: the caller fills with Qt.
bool shineFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops);

} // namespace zq::kit
