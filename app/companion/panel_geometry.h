#pragma once

#include "zq_core/dock_placement.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace zq {

// Where the floating app panel goes in the overlay, and how dragging moves and sizes it. Pure.
struct PanelGeometry {
    static constexpr double kMinimumWidth = 720;
    static constexpr double kMinimumHeight = 520;
    static constexpr double kTitleBarHeight = 34;
    // What stays on screen when the panel is dragged sideways.
    static constexpr double kKeptVisible = 120;

    // The first panel: at most 1100 by 780 with a margin, centred on the work area.
    static QRectF place(const QRectF &area);
    // The first panel on the desktop: placed as above in the work area less the band along the
    // dock edge where the companions, their bubbles and buttons stand, so arrivals never come
    // behind it. The band gives way where the panel would be below its minimum size: the panel
    // then keeps to the side away from the dock and leaves what it can.
    static QRectF placeClear(const QRectF &area, DockEdge edge, double band);
    // At least 120 pixels stay on screen sideways; the title bar never leaves the overlay.
    static QRectF moved(const QRectF &panel, QPointF delta, QSizeF overlay);
    // The top-left stays; never below the minimum size.
    static QRectF resized(const QRectF &panel, QPointF delta, QSizeF overlay);
};

} // namespace zq
