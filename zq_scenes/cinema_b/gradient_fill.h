#pragma once

// A linear gradient of opaque colours filled into a shape through FreeType's coverage, each pixel
// given the colour Qt's raster engine gives it.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq::kit {

// QPainter::fillPath(path, gradient) with smoothing, as it looks. Once the gradient runs slanted
// across the device (a card turned by a hair), Qt works out every pixel's colour through its
// general gradient path and hands large fills to its thread pool; here each row is cut into
// stretches of one colour of Qt's own colour table (filled straight) and the smoothed edge is
// blended as Qt blends it. False, with nothing drawn, where that does not hold (a translucent stop,
// another spread or coordinate mode, a painter that solidPainter turns down):
// the caller then fills with Qt.
bool gradientFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

} // namespace zq::kit
