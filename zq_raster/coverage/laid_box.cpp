/*
 * Paints an opaque rectangle straight into the pixels of the painter's picture, blending its
 * fractional edges by the share of each pixel they cover. layBox returns false before it touches a
 * pixel, so the caller can still draw another way, and true when there is nothing to show. Each
 * fully covered row stores its whole columns as one run; other pixels go through overlap and
 * blend.
 */
#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// How much of the pixel from `at` to at + 1 lies between `from` and `to`.
double overlap(int at, double from, double to)
{
    return std::clamp(std::min(at + 1.0, to) - std::max(double(at), from), 0.0, 1.0);
}

void blend(uint &pixel, uint colour, double share)
{
    // A share of 0.5 rounds to level 128, so the colour weighs 128 and the old pixel 127: the
    // weights sum to 255.
    const int level = int(share * 255 + 0.5);
    if (level <= 0)
        return;
    pixel = level >= 255 ? colour : byteMul(colour, uint(level)) + byteMul(pixel, uint(255 - level));
}

} // namespace

bool layBox(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    if (literalDrawing() || colour.alpha() != 255 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return false;
    const QRectF r = t.mapRect(rect.normalized());
    // Written as negations so that NaN is refused too, before the conversions to int.
    if (!(std::abs(r.left()) < 1e6) || !(std::abs(r.right()) < 1e6) || !(std::abs(r.top()) < 1e6) || !(std::abs(r.bottom()) < 1e6))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // QRect includes its last pixel, hence the - 1: from 2.25 to 5.5 gives columns 2 to 5, with 3
    // and 4 whole.
    const QRect box = QRect(QPoint(int(std::floor(r.left())), int(std::floor(r.top()))), QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1))
        & target.clip & target.image->rect();
    if (box.isEmpty() || r.isEmpty())
        return true;
    const uint solid = qPremultiply(colour.rgba());
    // The columns wholly inside; the few on either side are shared.
    const int inFrom = std::max(box.left(), int(std::ceil(r.left()))), inTo = std::min(box.right(), int(std::floor(r.right())) - 1);
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(bits + y * stride);
        const double rows = overlap(y, r.top(), r.bottom());
        for (int x = box.left(); x <= box.right(); ++x) {
            // After the run x stands on inTo, and the loop's own step moves past it.
            if (x == inFrom && inFrom <= inTo && rows >= 1) {
                storeRun(line + x, inTo - inFrom + 1, solid);
                x = inTo;
                continue;
            }
            blend(line[x], solid, rows * overlap(x, r.left(), r.right()));
        }
    }
    return true;
}

} // namespace zq
