/*
 * Writes a block of rows, each of one backdrop colour, together with the boxes that lie over them,
 * in a single pass. Pixels are replaced and never read: a box's colour is mixed with the row's
 * known backdrop, not with the picture. The boxes are taken in device pixels, as no transform is
 * applied, and must come left to right without sharing a pixel column.
 */
#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// How much of the pixel from `at` to at + 1 lies between `from` and `to`.
double overlap(int at, double from, double to)
{
    return std::clamp(std::min(at + 1.0, to) - std::max(double(at), from), 0.0, 1.0);
}

} // namespace

bool fillRowsWithBoxes(QPainter &painter, const QRect &rows, std::span<const QRgb> rowColours, std::span<const QRectF> boxes,
                       const QColor &boxColour)
{
    if (literalDrawing() || painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->depth() != 32)
        return false;
    const QRect area = rows & target.clip;
    if (area.isEmpty())
        return true;
    const uint front = qPremultiply(boxColour.rgba());
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *row = reinterpret_cast<uint *>(bits + y * stride);
        // Counted from rows.top(), not from the clipped area: with rows from 10 and a clip from
        // 14, the first colour used is entry 4.
        const uint backdrop = rowColours[size_t(y - rows.top())];
        // Left to right, the boxes standing apart: the backdrop up to each, then the box.
        int x = area.left();
        for (const QRectF &box : boxes) {
            const double down = overlap(y, box.top(), box.bottom());
            if (down <= 0 || box.right() <= x || box.left() >= area.right() + 1)
                continue;
            // The share is the row's part times the column's: half a row and a quarter of a column
            // make 0.125, which is level 32.
            const auto over = [&](double share) {
                const int level = int(share * 255 + 0.5);
                return level <= 0 ? backdrop : sourceOver(level >= 255 ? front : byteMul(front, uint(level)), backdrop);
            };
            const int first = std::max(x, int(std::floor(box.left()))), last = std::min(area.right(), int(std::ceil(box.right())) - 1);
            storeRun(row + x, first - x, backdrop);
            // The columns its edges cross, and those it covers whole.
            const int inFrom = std::max(first, int(std::ceil(box.left()))), inTo = std::min(last, int(std::floor(box.right())) - 1);
            for (int c = first; c < inFrom; ++c)
                row[c] = over(down * overlap(c, box.left(), box.right()));
            if (inFrom <= inTo)
                storeRun(row + inFrom, inTo - inFrom + 1, over(down));
            // The larger bound keeps a column from being done twice: a box from 3.2 to 3.7 has
            // inFrom 4 and inTo 2, so the loop above paints column 3 and this one nothing.
            for (int c = std::max(inFrom, inTo + 1); c <= last; ++c)
                row[c] = over(down * overlap(c, box.left(), box.right()));
            x = last + 1;
        }
        storeRun(row + x, area.right() + 1 - x, backdrop);
    }
    return true;
}

} // namespace zq
