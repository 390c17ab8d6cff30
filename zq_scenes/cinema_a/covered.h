#pragma once

// Not drawing what the scene covers later: below the stage row where an opaque floor or hill hides
// everything for good, the backdrop is not filled. A pixel an opaque fill covers wholly is the same
// whatever lay beneath it, so the frame does not change; the literal drawing draws it all.

#include "zq_scenes/cinema_kit.h"

#include <QColor>
#include <QList>

namespace zq::kit {

// kit::backdrop down to the row `coveredFrom` of the stage a Stage of `zoom` makes of the shot.
void backdropAbove(const Shot &shot, double zoom, double coveredFrom, const QList<QColor> &colours,
                   const QList<double> &stops = {});

} // namespace zq::kit
