#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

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

    // The same stitches for any rectangle: one brush per band of rows in which the rows alternate.
    // Rows are indexed by y / 6 truncated toward zero, so the rows just above and below y = 0 are
    // both unshifted; a rectangle reaching across there gets two bands split in the gap between
    // those two rows (between the bands no stitch is drawn). Nothing for an unusable scale.
    struct Band {
        QBrush brush;
        double top;    // the band covers top <= y < bottom
        double bottom;
    };
    static std::vector<Band> stitchBands(const QRectF &rect, QPointF deviceScale, const QColor &colour, const QColor &ink);

    static void clear();
    static int cachedCount();
};

} // namespace zq
