#pragma once

#include <QRect>
#include <QRectF>
#include <QTransform>

namespace zq::kit {

// The device pixels a rounded card (its corners of `radius`) surely covers once filled with
// smoothing under `toDevice`: an upright rectangle of whole pixels clear of its smoothed edge.
// Empty where the transform is more than a turn and an even scale, or the card too thin.
QRect cardCover(const QTransform &toDevice, const QRectF &card, double radius);

} // namespace zq::kit
