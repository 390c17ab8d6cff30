#pragma once

// A large glow that an opaque layer drawn right after covers from some height down: the rows it
// covers wholly are not added at all. A pixel an opaque fill covers wholly is the same whatever lay
// beneath it, so the frame does not change; the literal drawing adds it all.

#include "zq_paint/canvas.h"

#include <QColor>

namespace zq::kit {

// kit::glow(colour, x, y, r), added only above the device row that the height `coveredFrom` (in
// the painter's current units) falls in: the caller fills everything from that height down, across
// the glow's whole width, with opaque colour before anything else is drawn there.
void glowAbove(Canvas &canvas, const QColor &colour, double x, double y, double r, double coveredFrom);

} // namespace zq::kit
