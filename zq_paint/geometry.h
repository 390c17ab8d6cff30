#pragma once

#include <QConicalGradient>
#include <QGradientStops>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace zq {

// A new empty path with the nonzero (winding) fill rule that the drawings assume; QPainterPath
// starts with the even-odd rule, which punches holes where shapes of one path overlap.
QPainterPath newPath();

// Adds an elliptical arc of `rect` to the path, angles in radians counted clockwise on screen from
// the positive x axis (Qt counts degrees counter-clockwise). With `moveFirst` the arc starts a new
// contour; otherwise a line joins the current point to the arc's start.
void addArc(QPainterPath &path, const QRectF &rect, double startRadians, double sweepRadians, bool moveFirst);

// A sweep gradient about `centre` whose stops run clockwise on screen from `startRadians`
// (position 0) through one full turn (position 1).
QConicalGradient sweepGradient(const QPointF &centre, double startRadians, const QGradientStops &stops);

} // namespace zq
