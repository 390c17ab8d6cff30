/*
 * Turns a dropped box into an edge and a fraction along it, and turns such a pair back into a box
 * inside a given area. snapDock divides the box's offset by the free length of the edge and
 * restingBox multiplies the free length by the fraction, so a box that fits and was dropped
 * already turned for its edge rests at the same offset. The remaining functions give these values
 * their text forms, edge names and hashes.
 */
#include "zq_core/dock_placement.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace zq {

namespace {

QString shortest(double value)
{
    // 1440 gives "1440" and leaves as "1440.0"; a form with an exponent, an infinity or NaN gets
    // no ".0".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers keep a decimal point, so the form reads as a fraction.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

double clamp01(double value)
{
    // std::clamp would hand NaN back, because comparisons with it are false.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

double spare(double length)
{
    // A box longer than its edge has nothing to share out; 0 keeps it at the left or top end
    // instead of pushing it out before the start.
    return length > 0 ? length : 0;
}

} // namespace

QString Box::text() const
{
    return QStringLiteral("Box(%1, %2, %3 x %4)").arg(shortest(x), shortest(y), shortest(w), shortest(h));
}

size_t qHash(const Box &box, size_t seed) noexcept
{
    return qHashMulti(seed, box.x, box.y, box.w, box.h);
}

QString dockEdgeName(DockEdge edge)
{
    switch (edge) {
    case DockEdge::bottom: return QStringLiteral("bottom");
    case DockEdge::top: return QStringLiteral("top");
    case DockEdge::left: return QStringLiteral("left");
    case DockEdge::right: return QStringLiteral("right");
    }
    // Reached only by a value cast from outside the four enumerators.
    return QStringLiteral("bottom");
}

QString dockEdgeText(DockEdge edge)
{
    return QStringLiteral("DockEdge.") + dockEdgeName(edge);
}

std::optional<DockEdge> dockEdgeFromName(const QString &name)
{
    // Compares against dockEdgeName, so both directions share one spelling. Case counts: "Bottom"
    // finds nothing.
    for (DockEdge edge : {DockEdge::bottom, DockEdge::top, DockEdge::left, DockEdge::right}) {
        if (dockEdgeName(edge) == name)
            return edge;
    }
    return std::nullopt;
}

DockPlacement DockPlacement::copyWith(double value) const
{
    return DockPlacement{edge, clamp01(value)};
}

QString DockPlacement::text() const
{
    return QStringLiteral("Dock(%1, %2)").arg(dockEdgeName(edge), QString::number(along, 'f', 2));
}

size_t qHash(const DockPlacement &placement, size_t seed) noexcept
{
    return qHashMulti(seed, int(placement.edge), QString::number(placement.along, 'f', 6));
}

Box restingBox(const Box &area, const DockPlacement &placement, double width, double height)
{
    // `along` is a public field, so a value outside 0..1 can get here without passing through
    // copyWith.
    const double a = clamp01(placement.along);
    switch (placement.edge) {
    // In Box(0, 25, 1440 x 875) a 100 by 120 character at 0.5 gets x = 0.5 * 1340 = 670 and y =
    // 900 - 120 = 780.
    case DockEdge::bottom: return {area.x + a * spare(area.w - width), area.bottom() - height, width, height};
    case DockEdge::top: return {area.x + a * spare(area.w - width), area.y, width, height};
    // On the sides `width` runs down the edge, so it is `width` that is taken from area.h and the
    // result is `height` wide.
    case DockEdge::left: return {area.x, area.y + a * spare(area.h - width), height, width};
    case DockEdge::right: return {area.right() - height, area.y + a * spare(area.h - width), height, width};
    }
    return {};
}

DockPlacement snapDock(const Box &area, const Box &dropped)
{
    const double cx = dropped.x + dropped.w / 2;
    const double cy = dropped.y + dropped.h / 2;
    // In the order ties are settled: bottom wins any tie it is part of, top only when strictly nearest.
    const std::array<std::pair<DockEdge, double>, 4> distances{{
        {DockEdge::bottom, area.bottom() - cy},
        {DockEdge::left, cx - area.x},
        {DockEdge::right, area.right() - cx},
        {DockEdge::top, cy - area.y},
    }};
    // A centre beyond an edge has a negative distance there, which beats any edge it is still
    // inside of.
    auto nearest = distances.front();
    for (const auto &candidate : distances)
        if (candidate.second < nearest.second)
            nearest = candidate;
    const DockEdge edge = nearest.first;
    const bool horizontal = edge == DockEdge::bottom || edge == DockEdge::top;
    const double freeLength = horizontal ? area.w - dropped.w : area.h - dropped.h;
    // Written as a negation so that a NaN length lands here too. A box that fills its edge has no
    // free length to divide by and counts as centred.
    if (!(freeLength > 0))
        return {edge, 0.5};
    const double offset = horizontal ? dropped.x - area.x : dropped.y - area.y;
    // With 1340 free and the box 335 from the left end this gives 0.25; a box hanging over either
    // end clamps to 0 or 1.
    return {edge, clamp01(offset / freeLength)};
}

} // namespace zq
