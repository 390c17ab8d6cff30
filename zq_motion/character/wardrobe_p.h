#pragma once

// Internal to zq_motion: the wardrobe's hair cap, which the person painter falls back on.

#include <QColor>

namespace zq {

class Painter;

// The plain hair cap with its seven strands in the strand colour.
void _cap(const Painter &painter, const QColor &hair, const QColor &strands);

} // namespace zq
