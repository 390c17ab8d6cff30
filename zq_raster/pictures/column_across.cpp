/*
 * Fills a rectangle spanning the clip's full width by running `paint` once into a column one pixel
 * wide, then storing each row's colour across the clip. Only the clip's leftmost column is
 * sampled, so `paint` must not vary along x. Every false return comes before the target is
 * touched.
 */
#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"

#include <algorithm>
#include <cmath>

namespace zq {

bool paintColumnAcross(QPainter &p, const PixelReach &reach, const QRectF &rect, const std::function<void(QPainter &)> &paint)
{
    if (literalDrawing() || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const DeviceTarget target = deviceTarget(p);
    const QTransform t = p.deviceTransform();
    if (target.image == nullptr || target.image != reach.device || target.clip.isEmpty() || t.type() > QTransform::TxScale
        || !(t.m11() > 0) || !(t.m22() > 0))
        return false;
    const QRectF d = t.mapRect(rect);
    const QRect clip = target.clip;
    if (!(d.left() <= clip.left()) || !(d.right() >= clip.right() + 1) || !(std::abs(d.top()) < 1e6) || !(std::abs(d.bottom()) < 1e6))
        return false;
    // Only rows wholly inside the rectangle are stored: edges at 10.3 and 20.6 give rows 11 to 19,
    // while rows 10 and 20 go through the painter below, which blends their partial coverage.
    const int top = std::max(clip.top(), int(std::ceil(d.top()))), bottom = std::min(clip.bottom(), int(std::floor(d.bottom())) - 1);
    if (bottom < top)
        return false;
    QImage column(1, bottom - top + 1, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::transparent);
    {
        QPainter q(&column);
        q.setRenderHints(p.renderHints());
        q.setTransform(t * QTransform::fromTranslate(-clip.left(), -top));
        paint(q);
    }
    // Storing replaces what lies beneath instead of blending with it, so a single pixel that is
    // not opaque rules this way out.
    for (int y = 0; y < column.height(); ++y)
        if (qAlpha(column.pixel(0, y)) != 255)
            return false;
    // The rows the rectangle's edges cross, as they are drawn.
    const QTransform back = t.inverted();
    for (const int row : {int(std::floor(d.top())), int(std::floor(d.bottom()))}) {
        if (row < clip.top() || row > clip.bottom() || (row >= top && row <= bottom))
            continue;
        p.save();
        p.setClipRect(back.mapRect(QRectF(clip.left(), row, clip.width(), 1)), Qt::IntersectClip);
        paint(p);
        p.restore();
    }
    uchar *bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = top; y <= bottom; ++y)
        storeRun(reinterpret_cast<uint *>(bits + y * stride) + clip.left(), clip.width(), column.pixel(0, y - top));
    return true;
}

} // namespace zq
