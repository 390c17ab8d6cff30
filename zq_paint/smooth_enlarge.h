#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

namespace zq {

// Writes a coarse premultiplied picture, enlarged `step` times by linear interpolation between its
// pixels' centres as a smooth stretch samples it, over `size` pixels of `target` from `at` on (which
// must lie inside it). The target's pixel `at` lies at `origin` in the coarse picture's pixels
// times `step`; beyond the coarse picture's outer centres its edge pixels carry on. Made for light
// that changes slowly across a whole window, several times faster than Qt's smooth stretch.
void smoothEnlarge(const QImage &coarse, double step, const QPointF &origin, QImage &target, const QPoint &at, const QSize &size);

} // namespace zq
