/*
 * Computes panel rectangles from the work area, the overlay size and a drag step, keeping no
 * state, with each limit arranged so that a space smaller than the minimum size still gives a
 * defined result.
 */
#include "app/companion/panel_geometry.h"

#include <algorithm>

namespace zq {

QRectF PanelGeometry::place(const QRectF &area)
{
    // An area 1000 wide gives 940; one only 700 wide gives 700, because the minimum is itself
    // capped at the area.
    const double width = std::max(std::min(area.width() - 60, 1100.0), std::min(kMinimumWidth, area.width()));
    const double height = std::max(std::min(area.height() - 40, 780.0), std::min(kMinimumHeight, area.height()));
    QRectF rect(0, 0, width, height);
    rect.moveCenter(area.center());
    return rect;
}

QRectF PanelGeometry::placeClear(const QRectF &area, DockEdge edge, double band)
{
    // The free part never shrinks below what a panel of the minimum size needs.
    const double height = std::max(area.height() - band, std::min(kMinimumHeight, area.height()));
    const double width = std::max(area.width() - band, std::min(kMinimumWidth, area.width()));
    QRectF free = area;
    // The cut is made on the dock's side, so the free part keeps the far edge; only one of the two
    // sizes is used.
    switch (edge) {
    case DockEdge::bottom: free.setHeight(height); break;
    case DockEdge::top: free.setTop(area.bottom() - height); break;
    case DockEdge::left: free.setLeft(area.right() - width); break;
    case DockEdge::right: free.setWidth(width); break;
    }
    return place(free);
}

QRectF PanelGeometry::moved(const QRectF &panel, QPointF delta, QSizeF overlay)
{
    const double left = std::clamp(panel.left() + delta.x(), -panel.width() + kKeptVisible,
                                   std::max(-panel.width() + kKeptVisible, overlay.width() - kKeptVisible));
    const double top =
        std::clamp(panel.top() + delta.y(), 0.0, std::max(0.0, overlay.height() - kTitleBarHeight));
    return QRectF(QPointF(left, top), panel.size());
}

QRectF PanelGeometry::resized(const QRectF &panel, QPointF delta, QSizeF overlay)
{
    // Raising the upper bound to the minimum keeps std::clamp valid; near the overlay's edge the
    // minimum wins and the panel may reach past it.
    const double width = std::clamp(panel.width() + delta.x(), kMinimumWidth,
                                    std::max(kMinimumWidth, overlay.width() - panel.left()));
    const double height = std::clamp(panel.height() + delta.y(), kMinimumHeight,
                                     std::max(kMinimumHeight, overlay.height() - panel.top()));
    return QRectF(panel.topLeft(), QSizeF(width, height));
}

} // namespace zq
