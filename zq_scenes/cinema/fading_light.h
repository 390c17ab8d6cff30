#pragma once

// A round light that fades to clear, filled within a shape: QPainter::fillPath(path, g) for a
// radial gradient g about `centre` of `radius` from `colour` in the middle to clear at the rim
// (colours mixed premultiplied, as Qt mixes them), laid on the drawing thread. Qt fetches such a
// translucent gradient under a turn through its general path and hands the blend to its thread
// pool, several times the cost of working each pixel out here.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace zq {

// False, with nothing drawn, where the painter draws literally, without antialiasing, at an
// opacity or otherwise than with SourceOver, on no known premultiplied picture, or under a
// transform that stretches the light out of round: the caller fills with Qt.
bool fillFadingLight(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QColor &colour);

} // namespace zq
