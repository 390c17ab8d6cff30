#pragma once

#include <QString>

#include <cmath>
#include <optional>

namespace zq {

// The screen edge a friend's character is docked to.
enum class DockEdge { bottom, top, left, right };

// "bottom", "top", "left" or "right".
QString dockEdgeName(DockEdge edge);
// The edge of that exact name; nothing for any other text.
std::optional<DockEdge> dockEdgeFromName(const QString &name);

// Where a character sits: an edge and a fraction `along` it, 0 to 1.
struct DockPlacement {
    DockEdge edge = DockEdge::bottom;
    double along = 0.0;

    // Fractions that went through a text form compare equal when they differ only in the last bits.
    friend bool operator==(const DockPlacement &a, const DockPlacement &b)
    {
        return a.edge == b.edge && std::fabs(a.along - b.along) < 1e-9;
    }
};

} // namespace zq
