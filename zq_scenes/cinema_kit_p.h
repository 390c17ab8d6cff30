#pragma once

#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <limits>

namespace zq::kit {

// The device pixels a rounded card (its corners of `radius`) surely covers once filled with
// smoothing under `toDevice`: an upright rectangle of whole pixels clear of its smoothed edge.
// Empty where the transform is more than a turn and an even scale, or the card too thin.
QRect cardCover(const QTransform &toDevice, const QRectF &card, double radius);

// kit::backdrop's way with a vertical gradient of opaque colours over (0, 0, w, h): runs of device
// rows of one colour, Qt's own colours, filled only above the device row `end`. False, having
// drawn nothing, where the gradient cannot be drawn so (see cinema_kit.cpp).
bool fillByRows(QPainter &painter, const QLinearGradient &gradient, double w, double h,
                double end = std::numeric_limits<double>::infinity());

} // namespace zq::kit
