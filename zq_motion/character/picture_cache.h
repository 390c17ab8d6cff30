#pragma once

#include "zq_motion/character/look.h"

#include <QRectF>
#include <QString>

#include <functional>

namespace zq {

class Painter;

// Still groups of a person's layers (what depends on the look alone, never on the rig) kept as
// pictures at the device scale they are shown at, then drawn under the frame's moving transform.
// A frame costs a few picture draws instead of dozens of shaded shapes. UI thread only.
class PictureCache {
public:
    // Draws group `group` of `look` through `painter`: from the cache, or by running `draw` on a
    // painter over a fresh picture (and keeping it). Off, it simply runs `draw` on `painter`.
    // `variant` tells apart pictures of one group that differ by what the rig chose (eye openness,
    // mouth shape); `area` is where the group may draw, in the current units.
    static void draw(const CharacterLook &look, int group, const Painter &painter,
                     const std::function<void(const Painter &)> &draw, const QString &variant = {},
                     const QRectF &area = QRectF(-60, -60, 520, 580));

    // On by default; the tests turn it off to compare against shape-by-shape drawing.
    static void setEnabled(bool enabled);
    static bool enabled();
    static void clear();
    static int cachedCount();
};

} // namespace zq
