#pragma once

// Opaque pictures that repeat along one axis (a curtain's rows, a wall's columns under a vertical
// shade) painted as one band and copied; for the scenes of this folder only.

#include <QPainter>
#include <QRectF>

#include <functional>

namespace zq {

enum class BandRepeat {
    down,   // every device row inside the rectangle is the same
    across, // every device column inside the rectangle is the same
};

// Paints what `paint` draws (in the painter's units, under its transform and clip) where, inside
// `rect`, it is opaque and the same along `repeat`: a band of 32 rows (or columns) is painted once
// and laid 1:1 along the rest, and only the edges, where `rect` covers part of a pixel, are painted
// as they are. False, having drawn nothing, where the copy cannot give the same picture (a turned
// or mirrored view, a clip that is not a rectangle, a translucent painter, the literal drawing) or
// would not gain (fewer than about 60 000 pixels inside). The copies leave out `hidden` (device
// pixels), which the caller paints opaque before anything else lands there.
bool paintCopied(QPainter &painter, const QRectF &rect, BandRepeat repeat, const std::function<void(QPainter &)> &paint,
                 const QRect &hidden = {});

} // namespace zq
