#pragma once

// The kit's vignette worked out at each pixel and laid straight into the picture. A kept picture of
// it is as large as the window and is read from memory in every frame; working each pixel's colour
// out from its distance to the centre costs less than that read, and leaves the clear middle alone.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace zq {

// Lays what painter.fillRect(area, g) draws for a radial gradient g about `centre` of `radius`
// (its focus the centre, padded), clear up to `clearStop` and `colour` at `strength` at the rim. False,
// having drawn nothing, where the painter turns, stretches unevenly, blends otherwise than plainly
// or at an opacity, draws on no known picture, the area does not lie on whole device pixels, or
// the processor has no AVX2: the caller then draws otherwise. Each pixel lands within two levels of
// Qt's fill.
bool layVignette(QPainter &painter, const QRectF &area, const QPointF &centre, double radius, double clearStop, const QColor &colour,
                 double strength);

} // namespace zq
