#pragma once

#include "zq_raster/raster.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zq::kit {

// Strokes the oval of QPainterPath::addEllipse(oval) with a translucent colour and a thin pen, as
// Qt strokes it, but works out each pixel's coverage itself: the share of the pixel within half
// the width of the curve (Qt's own four curves, whose radius strays from the true oval's by up to
// 2.7e-4 of it), each edge taken as straight across the pixel. Only pixels near the curve are
// worked out and laid, in bands of rows, 1:1: a thin oval across the window costs its own pixels,
// where Qt's stroker and rasterizer walk its whole box. False (nothing drawn) where the painter's
// transform turns or shears, or the pen is wide: the caller then strokes it as before.
bool thinOval(QPainter &painter, const QRectF &oval, const QColor &colour, double width);

// thinOval eight pixels at a time, laid straight into the picture: the same share of each pixel
// within half the pen's width of Qt's curve, worked out only on each row's stretch near the curve
// and blended there, where thinOval gathers bands of rows into pictures that Qt blends, clear
// pixels and all. False (nothing drawn) where thinOval would refuse, the painter lays at an opacity
// or on no known picture, the wide lanes are off, or it draws literally.
bool thinOvalWide(QPainter &painter, const QRectF &oval, const QColor &colour, double width);

// How far the radius of Qt's curve strays outside the true oval's, as a share of it, against
// u = cos²(2θ) from 0 to 1 at the angle θ.
double ovalStray(double u);

} // namespace zq::kit
