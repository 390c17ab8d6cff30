#pragma once

// The floating panel's content at the sizes screens are checked at: its first size on a 1440 by
// 900 screen, and the smallest its grip allows, each under the panel's title bar.

#include "app/companion/panel_geometry.h"

#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>

namespace zq::testing {

struct PanelSize {
    QSize content;
    const char *name;
};

inline std::array<PanelSize, 2> panelSizes()
{
    const QSizeF first = PanelGeometry::place(QRectF(0, 0, 1440, 900)).size();
    const int bar = int(PanelGeometry::kTitleBarHeight);
    return {PanelSize{QSize(int(first.width()), int(first.height()) - bar), "default"},
            PanelSize{QSize(int(PanelGeometry::kMinimumWidth), int(PanelGeometry::kMinimumHeight) - bar), "smallest"}};
}

// Whether all of `widget` shows inside `top`: visible, and not cut by any parent on the way (a
// scroll area's viewport included).
inline bool shownWhole(const QWidget *widget, const QWidget *top)
{
    if (!widget || !widget->isVisibleTo(top))
        return false;
    QRect r = widget->rect();
    for (const QWidget *w = widget; w != top; w = w->parentWidget()) {
        if (!w->parentWidget())
            return false;
        r.translate(w->pos());
        if (!w->parentWidget()->rect().contains(r))
            return false;
    }
    return true;
}

} // namespace zq::testing
