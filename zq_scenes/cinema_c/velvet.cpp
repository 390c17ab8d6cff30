#include "zq_scenes/cinema_c/velvet.h"

#include "zq_scenes/cinema_kit.h"
#include "zq_scenes/scene_sprites.h"

#include <QImage>
#include <QRegion>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Device rows of the band that is painted once and copied down the curtain.
constexpr int kBandRows = 32;
// Below this many inside pixels the edges' second pass costs more than the copy saves.
constexpr double kFewPixels = 60000;

// The curtain as it is drawn: the colour, then the shaded strips.
void paintCurtain(QPainter &p, const QRectF &rect, const QColor &colour, double folds, double sway)
{
    p.fillRect(rect, colour);
    if (folds > 0 && std::isfinite(folds) && std::isfinite(sway)) {
        const double fw = rect.width() / folds;
        // Without anti-aliasing strips that share an edge tile exactly: no seam shows between folds.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < folds; ++i) {
            const double x0 = rect.left() + i * fw + (i % 2 == 0 ? sway : -sway);
            QLinearGradient shade(x0, 0, x0 + fw, 0);
            shade.setColorAt(0, QColor(0, 0, 0, 0x38));
            shade.setColorAt(0.35, QColor(0, 0, 0, 0));
            shade.setColorAt(0.6, QColor(255, 255, 255, 0x22));
            shade.setColorAt(1, QColor(0, 0, 0, 0x30));
            kit::fillRect(p, QRectF(x0, rect.top(), fw, rect.height()), shade);
        }
    }
}

// Runs `draw` with the clip narrowed to `area` (device pixels); the painter's transform is kept.
template <typename Draw>
void within(QPainter &p, const QRegion &area, Draw &&draw)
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
    draw();
    p.restore();
}

// Every device row of the curtain's inside is the same opaque row (the strips run top to bottom, the
// shading runs across), so a band of rows is painted once and copied down; its edges, where the
// rectangle covers part of a pixel, are painted as they are. False (nothing
// drawn) where that does not hold: a turned or mirrored view, a translucent colour or painter, a clip
// that is not a rectangle, the literal drawing, a curtain too short to gain.
bool paintByBands(QPainter &p, const QRectF &rect, const QColor &colour, double folds, double sway)
{
    const QTransform device = p.deviceTransform();
    if (SceneSprites::literal() || colour.alpha() != 255 || p.opacity() < 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || device.type() > QTransform::TxScale
        || !(device.m11() > 0) || !(device.m22() > 0))
        return false;
    // Under a clip that is not a rectangle (a rounded window) its edge would cover each layer of
    // the curtain in part, not the finished curtain once.
    if (p.clipRegion().rectCount() != 1)
        return false;
    const QRectF onDevice = device.mapRect(rect);
    const QRect reach = Canvas::reachableDeviceRect(p);
    if (!std::isfinite(onDevice.top()) || !std::isfinite(onDevice.bottom()) || reach.isEmpty())
        return false;
    // The pixels the rectangle covers whole, with one to spare at each edge; [left, right) × [top, bottom).
    const int top = std::max(int(std::ceil(onDevice.top())) + 1, reach.top());
    const int bottom = std::min(int(std::floor(onDevice.bottom())) - 1, reach.bottom() + 1);
    const int left = std::max(int(std::ceil(onDevice.left())) + 1, reach.left());
    const int right = std::min(int(std::floor(onDevice.right())) - 1, reach.right() + 1);
    if (bottom - top < 2 * kBandRows || double(right - left) * (bottom - top) < kFewPixels)
        return false;

    QImage band(right - left, kBandRows, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    {
        QPainter q(&band);
        q.setRenderHints(p.renderHints());
        q.setWorldTransform(device * QTransform::fromTranslate(-left, -top));
        q.setClipRect(rect);
        paintCurtain(q, rect, colour, folds, sway);
    }
    // Every pixel is opaque, though a blend's rounding may leave 254 where it lands on other
    // columns of a word: made whole and laid as opaque, the band is copied rather than blended.
    for (int y = 0; y < band.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(band.scanLine(y));
        for (int x = 0; x < band.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    band.reinterpretAsFormat(QImage::Format_RGB32);
    for (int y = top; y < bottom; y += kBandRows)
        Canvas::drawDeviceImage(p, QPointF(left, std::min(y, bottom - kBandRows)), band);

    // The edges, as they are drawn.
    within(p, QRegion(reach).subtracted(QRegion(left, top, right - left, bottom - top)),
           [&] { paintCurtain(p, rect, colour, folds, sway); });
    return true;
}

} // namespace

void _velvet(Canvas &canvas, const QRectF &rect, const QColor &colour, double folds, double sway)
{
    if (rect.isEmpty())
        return;
    canvas.save();
    canvas.clip(rect);
    QPainter &p = canvas.painter();
    if (!paintByBands(p, rect, colour, folds, sway))
        paintCurtain(p, rect, colour, folds, sway);
    canvas.restore();
}

} // namespace zq
