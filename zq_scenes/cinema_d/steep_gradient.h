#pragma once

// A path filled with a linear gradient of opaque colours whose colour changes every few device
// pixels along a row (a board-sized gradient across its diagonal): the colour is looked up pixel
// by pixel, where kit::linearFill works out runs of one colour, a cost per run that such a
// gradient pays every two or three pixels.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq {

// kit::linearFill's fill, to the same levels, which are Qt's: true when it filled `path`; false,
// with nothing drawn, where it cannot do so as Qt would (see linear_fill.h) and the caller fills
// with Qt.
bool steepLinearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

} // namespace zq
