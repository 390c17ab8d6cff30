#pragma once

// The confetti scene's balloons: an oval filled with a two-colour radial gradient.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace zq::kit {

// QPainter::fillPath(path, g) for a radial gradient g about `centre` of `radius` (its focus the
// centre, padded) from `inner` to `outer`, both opaque, as it looks. Qt fetches such a gradient
// through its general path and hands the blend of a large shape to its thread pool; here the
// outline's coverage comes from FreeType and each pixel's colour is worked out four at a time,
// straight into the picture. False, with nothing drawn, where the painter turns or shears, blends
// otherwise than plainly, draws on no known picture, or draws literally: the caller fills with Qt.
bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QColor &inner,
                const QColor &outer);

} // namespace zq::kit
