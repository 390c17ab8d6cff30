#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPoint>
#include <QTransform>

namespace zq {

// Lays a linear gradient through a coverage mask onto the painter's picture, with the pixels Qt
// gives for the mask filled with the brush (SourceIn, from each row's left end) and the mask then
// laid 1:1 at `at` (device pixels): the same arithmetic in one pass over the covered pixels, on
// this thread. `mask` is premultiplied, its alpha the coverage; `toMask` the brush's transform
// onto the mask's pixels. False, with nothing drawn, where the painter's picture or clip is not
// known, or the gradient is one Qt steps otherwise (other spread, coordinate or interpolation
// mode, steps too long for its fixed point): the caller then lays it through Qt.
bool gradientThroughMask(QPainter &painter, const QImage &mask, const QPoint &at, const QLinearGradient &gradient,
                         const QTransform &toMask);

} // namespace zq
