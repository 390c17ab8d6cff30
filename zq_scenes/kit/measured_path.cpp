/*
 * Turns a fraction into a point and an angle on an already measured path.
 */
#include "zq_scenes/kit/measured_path.h"

#include <algorithm>
#include <cmath>

namespace zq {

std::pair<QPointF, double> MeasuredPath::along(double fraction) const
{
    if (_measure.contours().empty())
        return {};
    const PathMeasure::Contour &first = _measure.contours().front();
    // Clamp would let NaN through, so a fraction that is not finite means the start.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const PathPoint point = first.at(f * first.length());
    return {point.position, point.angle};
}

} // namespace zq
