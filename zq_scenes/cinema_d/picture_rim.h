#pragma once

#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

namespace zq {

// The texels of a premultiplied `picture` within `outer` but not within `inner` (its own pixels),
// laid without smoothing under `toDevice` at `opacity` with SourceOver, as QPainter lays those
// parts of it (a picture turned by less than a quarter and scaled, without smoothing or
// anti-aliasing). Written on the
// drawing thread: Qt hands such a picture to its thread pool in two passes. For a picture whose
// middle is covered by what is drawn next, so only its rim is laid. `reach`: the scene's
// wholePixelReach. False, with nothing drawn, where the painter does not lay plainly on the
// picture the reach is of, or under the literal drawing: the caller draws it with Qt.
bool drawPictureRim(QPainter &painter, const PixelReach &reach, const QImage &picture, const QTransform &toDevice, const QRect &outer,
    const QRect &inner, double opacity);

} // namespace zq
