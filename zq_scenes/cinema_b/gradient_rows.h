#pragma once

// A rectangle of a linear gradient of opaque colours, written as runs of one colour. Qt works a
// gradient out pixel by pixel; a gentle one keeps each colour of its table over tens of pixels.

#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

namespace zq::kit {

// QPainter::fillRect(rect, gradient) as Qt lays it, pixel for pixel: Qt's own steps along the
// gradient, in its table of colours. The rectangle must reach across the whole picture the painter
// may draw on; its rows only partly covered are left to Qt. False, with nothing drawn, where it
// cannot do so (a translucent stop, another spread or coordinate mode, a turn, an opacity, another
// composition mode, no known picture, the literal drawing, a rectangle short of either side): the
// caller then fills with Qt.
bool gradientRows(QPainter &painter, const QRectF &rect, const QLinearGradient &gradient);

} // namespace zq::kit
