#pragma once

// Whether a painter's transform keeps a circle round, for the glows and lights worked out from each
// pixel's distance to a centre.

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zq {

// The scale of a transform that keeps circles round (a turn by any angle, a mirror, an even scale);
// nothing for a stretch, a shear or a perspective.
inline std::optional<double> roundScale(const QTransform &t)
{
    if (t.type() > QTransform::TxRotate)
        return std::nullopt;
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double tolerance = 1e-6 * std::max(1.0, scale);
    const bool round = (std::abs(t.m11() - t.m22()) < tolerance && std::abs(t.m12() + t.m21()) < tolerance)
                       || (std::abs(t.m11() + t.m22()) < tolerance && std::abs(t.m12() - t.m21()) < tolerance);
    if (!round)
        return std::nullopt;
    return scale;
}

} // namespace zq
