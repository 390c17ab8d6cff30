#pragma once

// The floating panel's content at the sizes screens are checked at: its first size on a 1440 by
// 900 screen, and the smallest its grip allows, each under the panel's title bar.

#include "app/companion/panel_geometry.h"

#include <QRectF>
#include <QSize>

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

} // namespace zq::testing
