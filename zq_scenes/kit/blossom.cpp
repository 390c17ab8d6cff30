/*
 * Builds the outline in three passes: it places the disc centres, finds where neighbouring discs
 * cross, then strings one arc per disc between those crossings.
 */
#include "zq_scenes/kit/blossom.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace zq::kit {

QPainterPath ringOfDiscs(QPointF centre, std::span<const double> angles, double distance, double radius)
{
    QPainterPath path;
    const size_t n = angles.size();
    // A lone disc has no neighbour to meet, so the path stays empty.
    if (n < 2)
        return path;
    std::vector<QPointF> discs(n);
    for (size_t k = 0; k < n; ++k)
        discs[k] = centre + distance * QPointF(std::cos(angles[k]), std::sin(angles[k]));
    // Where disc k meets disc k + 1 away from the centre.
    std::vector<QPointF> meets(n);
    for (size_t k = 0; k < n; ++k) {
        const QPointF a = discs[k], b = discs[(k + 1) % n], middle = (a + b) / 2, chord = b - a;
        const double half = std::hypot(chord.x(), chord.y()) / 2;
        // With radius 5 and half 3 this is 4; discs too far apart to touch get 0, not a NaN.
        const double reach = std::sqrt(std::max(0.0, radius * radius - half * half));
        QPointF out(chord.y(), -chord.x());
        if (QPointF::dotProduct(out, middle - centre) < 0)
            out = -out;
        // `out` is 2 * half long, hence the divisor, which is zero when both centres coincide.
        meets[k] = half > 0 ? middle + reach / (2 * half) * out : a;
    }
    const QRectF box(-radius, -radius, 2 * radius, 2 * radius);
    constexpr double kDegrees = 180 / std::numbers::pi;
    path.moveTo(meets[n - 1]);
    for (size_t k = 0; k < n; ++k) {
        // Adding n first keeps the unsigned index from wrapping at k = 0.
        const QPointF from = meets[(k + n - 1) % n] - discs[k], to = meets[k] - discs[k];
        const double start = std::atan2(from.y(), from.x());
        // From 60 to -60 degrees the difference is -120, which one added turn makes 240.
        double sweep = std::atan2(to.y(), to.x()) - start;
        while (sweep <= 0)
            sweep += 2 * std::numbers::pi;
        // Qt counts angles anticlockwise with y up: on this y-down canvas they run the other way.
        path.arcTo(box.translated(discs[k]), -start * kDegrees, -sweep * kDegrees);
    }
    path.closeSubpath();
    return path;
}

} // namespace zq::kit
