#include "zq_core/dock_placement.h"

namespace zq {

QString dockEdgeName(DockEdge edge)
{
    switch (edge) {
    case DockEdge::bottom: return QStringLiteral("bottom");
    case DockEdge::top: return QStringLiteral("top");
    case DockEdge::left: return QStringLiteral("left");
    case DockEdge::right: return QStringLiteral("right");
    }
    return QStringLiteral("bottom");
}

std::optional<DockEdge> dockEdgeFromName(const QString &name)
{
    for (DockEdge edge : {DockEdge::bottom, DockEdge::top, DockEdge::left, DockEdge::right}) {
        if (dockEdgeName(edge) == name)
            return edge;
    }
    return std::nullopt;
}

} // namespace zq
