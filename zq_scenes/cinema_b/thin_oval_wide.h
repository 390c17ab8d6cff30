#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zq::kit {

// thinOval (thin_oval.h) eight pixels at a time, laid straight into the picture: the same share
// of each pixel within half the pen's width of Qt's curve, worked out only on each row's stretch
// near the curve and blended there, where thinOval gathers bands of rows into pictures that Qt
// blends, clear pixels and all. False (nothing drawn) where thinOval would refuse, the painter
// lays at an opacity or on no known picture, the processor lacks AVX2, or it draws literally.
bool thinOvalWide(QPainter &painter, const QRectF &oval, const QColor &colour, double width);

} // namespace zq::kit
