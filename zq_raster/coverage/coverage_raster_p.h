#pragma once

// Anti-aliased coverage of a path: the exact area of each pixel the shape covers, as Qt's and
// FreeType's scan converters have it. It keeps every cell of a shape at once, so a tall shape is
// walked once (FreeType's fixed pool walks it again for every few rows), and it skips what lies
// outside the clip.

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
// runs to `rows`. False, with nothing handed over, for a path or clip too far out for 16-bit runs
// or a projective transform: the caller then draws with Qt.
bool renderCoverage(const QPainterPath &path, const QTransform &device, const QRect &clip, CoverageRows rows, void *user);

} // namespace zq
