#pragma once

#include <QHashFunctions>
#include <QString>

#include <cmath>
#include <optional>

namespace zq {

// An axis-aligned rectangle in logical screen or overlay pixels, origin top left, y downwards.
struct Box {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    // "Box(0.0, 25.0, 1440.0 x 875.0)": each number in the shortest form that reads back exactly.
    QString text() const;

    friend bool operator==(const Box &a, const Box &b) = default;
};

size_t qHash(const Box &box, size_t seed = 0) noexcept;

// The screen edge a character rests against. The order is the order stored names are matched in.
enum class DockEdge { bottom, top, left, right };

// "bottom", "top", "left" or "right".
QString dockEdgeName(DockEdge edge);
// "DockEdge.bottom" and so on.
QString dockEdgeText(DockEdge edge);
// The edge of that exact name; nothing for any other text.
std::optional<DockEdge> dockEdgeFromName(const QString &name);

// Where a character sits: an edge and a fraction `along` it, 0 (left or top end) to 1.
struct DockPlacement {
    DockEdge edge = DockEdge::bottom;
    double along = 0.0;

    // The same edge, `along` clamped into 0..1.
    DockPlacement copyWith(double along) const;
    // "Dock(left, 0.33)".
    QString text() const;

    // Fractions that went through a text form compare equal when they differ only in the last bits.
    friend bool operator==(const DockPlacement &a, const DockPlacement &b)
    {
        return a.edge == b.edge && std::fabs(a.along - b.along) < 1e-9;
    }
};

size_t qHash(const DockPlacement &placement, size_t seed = 0) noexcept;

// The box a character of upright size `width` by `height` rests in for `placement` inside the work
// area `area`. On the side edges the box is turned by a quarter, feet against the edge.
Box restingBox(const Box &area, const DockPlacement &placement, double width, double height);

// The placement on the edge of `area` nearest to the centre of a dropped character's box.
DockPlacement snapDock(const Box &area, const Box &dropped);

} // namespace zq
