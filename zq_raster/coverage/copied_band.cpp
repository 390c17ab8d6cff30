#include "zq_raster/raster.h"


#include "zq_paint/canvas.h"

#include <QImage>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Device rows (or columns) of the band that is painted once and copied.
constexpr int kBand = 32;
// Below this many inside pixels the edges' second pass costs more than the copy saves.
constexpr double kFewPixels = 60000;

// Runs `paint` with the clip narrowed to `area` (device pixels); the painter's transform is kept.
void within(QPainter &p, const QRegion &area, const std::function<void(QPainter &)> &paint)
{
    if (area.isEmpty())
        return;
    p.save();
    const QTransform world = p.worldTransform();
    bool invertible = false;
    const QTransform toUnits = (world.inverted() * p.deviceTransform()).inverted(&invertible);
    if (invertible) {
        p.setWorldTransform(toUnits);
        p.setClipRegion(area, Qt::IntersectClip);
        p.setWorldTransform(world);
    }
    paint(p);
    p.restore();
}

} // namespace

bool paintCopied(QPainter &p, const QRectF &rect, BandRepeat repeat, const std::function<void(QPainter &)> &paint, const Hints &hints)
{
    const QRect hidden = hints.covered.size() == 1 ? hints.covered.front() : QRect();
    const QTransform device = p.deviceTransform();
    if (literalDrawing() || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return false;
    const QRectF onDevice = device.mapRect(rect);
    const QRect reach = Canvas::reachableDeviceRect(p);
    if (!std::isfinite(onDevice.left()) || !std::isfinite(onDevice.right()) || !std::isfinite(onDevice.top())
        || !std::isfinite(onDevice.bottom()) || reach.isEmpty())
        return false;
    // The pixels the rectangle covers whole, with one to spare at each edge; [left, right) × [top, bottom).
    const int top = std::max(int(std::ceil(onDevice.top())) + 1, reach.top());
    const int bottom = std::min(int(std::floor(onDevice.bottom())) - 1, reach.bottom() + 1);
    const int left = std::max(int(std::ceil(onDevice.left())) + 1, reach.left());
    const int right = std::min(int(std::floor(onDevice.right())) - 1, reach.right() + 1);
    const int length = repeat == BandRepeat::down ? bottom - top : right - left;
    if (length < 2 * kBand || right <= left || bottom <= top || double(right - left) * (bottom - top) < kFewPixels)
        return false;
    // Under a clip that is not a rectangle (a rounded window) its edge would cover each layer of the
    // picture in part, not the finished picture once.
    if (p.clipRegion().rectCount() != 1)
        return false;

    const QSize size = repeat == BandRepeat::down ? QSize(right - left, kBand) : QSize(kBand, bottom - top);
    QImage band(size, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    {
        QPainter q(&band);
        q.setRenderHints(p.renderHints());
        q.setWorldTransform(device * QTransform::fromTranslate(-left, -top));
        paint(q);
    }
    // Every pixel is opaque, though a blend's rounding may leave 254 where it lands on other
    // columns of a word: made whole and laid as opaque, the band is copied rather than blended.
    for (int y = 0; y < band.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(band.scanLine(y));
        for (int x = 0; x < band.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    band.reinterpretAsFormat(QImage::Format_RGB32);
    const QRegion shown = QRegion(left, top, right - left, bottom - top).subtracted(QRegion(hidden));
    const auto lay = [&](const QPoint &at) {
        const QRect placed(at, band.size());
        if (!hidden.intersects(placed)) {
            Canvas::drawDeviceImage(p, QPointF(at), band);
            return;
        }
        for (const QRect &part : shown.intersected(placed))
            Canvas::drawDeviceImage(p, QRectF(part), band, QRectF(part.translated(-at)));
    };
    if (repeat == BandRepeat::down) {
        for (int y = top; y < bottom; y += kBand)
            lay(QPoint(left, std::min(y, bottom - kBand)));
    } else {
        for (int x = left; x < right; x += kBand)
            lay(QPoint(std::min(x, right - kBand), top));
    }
    // The edges, as they are drawn.
    within(p, QRegion(reach).subtracted(QRegion(left, top, right - left, bottom - top)), paint);
    return true;
}

} // namespace zq
