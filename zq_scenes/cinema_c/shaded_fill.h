#pragma once

// A path filled with a two-colour linear gradient of opaque colours, rendered by FreeType's
// rasterizer and written straight into the picture: the lanterns' big paper, close to a million
// device pixels on a 2x screen, costs Qt several times as much (its gradient fetch, and the hand-over
// of the blend to its thread pool).

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRgb>

namespace zq {

// QPainter::fillPath(path, gradient) as it looks for a QLinearGradient(from, to) padded, with the
// opaque `first` at 0 and `last` at 1: Qt's table of 1024 colours, looked up at each pixel's centre.
// False, with nothing drawn, where that cannot be done (a colour not opaque, no known picture or a
// clip that is not a rectangle, another composition mode, an opacity, no anti-aliasing, the literal
// drawing, a path the rasterizer turns down): the caller fills with Qt.
bool shadedFill(QPainter &painter, const QPainterPath &path, const QPointF &from, QRgb first, const QPointF &to, QRgb last);

} // namespace zq
