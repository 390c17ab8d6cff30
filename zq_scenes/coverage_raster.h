#pragma once

// Anti-aliased coverage of a path, rendered by FreeType's rasterizer: the same kind of scan
// converter as Qt's, at a few times its speed on the large shapes of a scene.

#include <QPainterPath>
#include <QRect>
#include <QTransform>

namespace zq {

// A run of pixels of one coverage on a row.
struct CoverageRun {
    short x;
    unsigned short length;
    unsigned char coverage;
};

// Called once a row (device rows, top down) with that row's runs, left to right.
using CoverageRows = void (*)(int row, int count, const CoverageRun *runs, void *user);

// Renders `path` under `device` within `clip` (device pixels) with its own fill rule, handing its
// runs to `rows`. False, with nothing handed over, for a path too large or too detailed for the
// rasterizer (or without it): the caller then draws with Qt.
bool renderCoverage(const QPainterPath &path, const QTransform &device, const QRect &clip, CoverageRows rows, void *user);

} // namespace zq
