#pragma once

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
    // At least 120 pixels stay on screen sideways; the title bar never leaves the overlay.
    static QRectF moved(const QRectF &panel, QPointF delta, QSizeF overlay);
    // The top-left stays; never below the minimum size.
    static QRectF resized(const QRectF &panel, QPointF delta, QSizeF overlay);
};

} // namespace zq
