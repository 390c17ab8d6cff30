#pragma once

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_raster/raster.h"

#include "zq_paint/canvas.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <limits>
#include <optional>

namespace zq::kit {

// The device pixels a rounded card (its corners of `radius`) surely covers once filled with
// smoothing under `toDevice`: an upright rectangle of whole pixels clear of its smoothed edge.
// Empty where the transform is more than a turn and an even scale, or the card too thin.
QRect cardCover(const QTransform &toDevice, const QRectF &card, double radius);

// kit::soft, leaving alone the device pixels in `covered`, which the caller paints opaque right
// after. `keep`: the path, seen from its bounds' corner, and the colour depend on nothing but this id.
void softUnder(Canvas &canvas, const QPainterPath &path, const QColor &colour, double sigma, const QRect &covered, quint64 keep = 0);

// kit::actor's soft shadow on the ground under a figure at (x, y), for those that lay the figure
// their own way.
void actorShadow(Canvas &canvas, double x, double y, double size, const ActorStyle &style);

// A figure's picture, already tinted and lit, laid at the figure's pose (lift, turn, stretch) about
// (x, y): by our own sampling where it can be, through Qt otherwise. Ask `reach` (frameReach) before
// any transform of the figure's own: under a turn Qt hands the clip back far off.
void layFigure(Canvas &canvas, const QImage &picture, double x, double y, double size, const ActorStyle &style,
               const std::optional<PixelReach> &reach);

// kit::backdrop's way with a vertical gradient of opaque colours over (0, 0, w, h): runs of device
// rows of one colour, Qt's own colours, filled only above the device row `end`. False, having
// drawn nothing, where the gradient cannot be drawn so (see cinema_kit.cpp).
bool fillByRows(QPainter &painter, const QLinearGradient &gradient, double w, double h,
                double end = std::numeric_limits<double>::infinity());

} // namespace zq::kit
