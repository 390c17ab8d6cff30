#pragma once

// A path filled with a linear gradient of opaque colours, rendered by our own scan converter and
// blended straight into the picture on the drawing thread, to the level Qt gives. Qt would hand a
// large gradient fill to its thread pool, which on one busy core costs more than the fill.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zq::kit {

// True when it filled `path`; false, with nothing drawn, where it cannot do so as Qt would (a
// gradient with a translucent stop, another spread or coordinate mode, another composition mode,
// an opacity, no anti-aliasing, no picture to draw on, the literal drawing): the caller then
// fills with Qt.
bool linearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

} // namespace zq::kit
