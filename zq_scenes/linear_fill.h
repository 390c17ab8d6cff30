#pragma once

// A path filled with a linear gradient of opaque colours, rendered by our own scan converter and
// blended straight into the picture on the drawing thread, to the level Qt gives. Qt would hand a
// large gradient fill to its thread pool, which on one busy core costs more than the fill.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace zq::kit {

// True when it filled `path`; false, with nothing drawn, where it cannot do so as Qt would (a
// gradient with a translucent stop, another spread or coordinate mode, another composition mode,
// an opacity, no anti-aliasing, no picture to draw on, the literal drawing): the caller then
// fills with Qt.
bool linearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

// A gradient's colours as Qt's own table holds them: a line of 1024 pixels whose centres fall on the
// table's places, filled by Qt itself. The last table is kept: a frame fills one card, or a few
// shades or rims, of the same colours.
constexpr int kGradientTableSize = 1024;
const std::array<uint, kGradientTableSize> &gradientTable(const QGradientStops &stops);

} // namespace zq::kit
