#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace zq {

// The style textures as cached pictures: a brush that, filled over a shape, paints the same
// specks or stitches the painter would draw one by one inside the shape's clip. Keyed by colour,
// shape size and device scale; UI thread only.
class TextureTiles {
public:
    // The 170 specks of style 1 over `rect`, at `deviceScale` device pixels per unit.
    static std::optional<QBrush> speckles(const QRectF &rect, QPointF deviceScale, const QColor &ink);
    // The stitches of style 2 in the colour's shades, anchored where the rows of `rect` fall.
    // Nothing when the rows reach above y = 0, where the row parity no longer alternates.
    static std::optional<QBrush> stitches(const QRectF &rect, QPointF deviceScale, const QColor &colour,
                                          const QColor &ink);

    static void clear();
    static int cachedCount();
};

} // namespace zq
