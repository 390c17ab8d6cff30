#pragma once

#include "zq_paint/path_measure.h"

#include <QPainterPath>
#include <QPointF>

#include <utility>

namespace zq {

// A path measured once for many points along it: kit::along measures the whole path again for
// every point it is asked for.
class MeasuredPath {
public:
    explicit MeasuredPath(const QPainterPath &path) : _measure(path) {}

    // The point at `fraction` of the first contour and the direction there, as kit::along gives it.
    std::pair<QPointF, double> along(double fraction) const;

private:
    PathMeasure _measure;
};

} // namespace zq
