#include "zq_scenes/cinema_d/laid_glow.h"

#include "zq_raster/lanes/added_row_p.h"
#include "zq_scenes/cinema_kit.h"
#include "zq_raster/raster.h"
#include "zq_scenes/glow_sprite.h"
#include "zq_scenes/scene_sprites.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

// Rows ahead whose pixels are fetched before they are added to.
constexpr int kAhead = 4;

} // namespace

LaidGlows::LaidGlows(Canvas &canvas) : _canvas(canvas)
{
    if (literalDrawing())
        return;
    QPainter &painter = canvas.painter();
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || t.m11() != t.m22())
        return;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return;
    _image = target.image;
    _clip = target.clip & _image->rect();
    _scale = deviceScale(t); // the kit's scale, the same double
    _dx = t.dx();
    _dy = t.dy();
    _opacity = painter.opacity();
    painter.setRenderHint(QPainter::Antialiasing); // as kit::glow leaves it
}

void LaidGlows::add(const QColor &colour, double x, double y, double r)
{
    if (colour.alpha() == 0 || !(r > 0) || !std::isfinite(r))
        return;
    const double deviceRadius = 1.6 * r * _scale;
    const double side = 2 * deviceRadius;
    if (!_image || !(deviceRadius >= kSmallGlow) || side > kLargeGlow) {
        kit::glow(_canvas, colour, x, y, r);
        return;
    }
    const double opacity = colour.alphaF() * _opacity;
    if (opacity <= 0)
        return;
    const int level = std::min(255, 4 * int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255 / 4)));
    if (level == 0)
        return;
    const int spriteSide = glowLadderSide(side);
    const QRgb rgb = colour.rgb() | 0xFF000000u;
    // One picture at full strength for every strength: bulbs that flicker would make a new one in
    // nearly every frame. Laid at a strength, it lands within a level of the kit's picture made at it.
    const QImage &sprite = SceneSprites::kept(SceneSprites::idOf({-16.0, double(rgb), double(spriteSide)}),
                                              [&] { return glowSprite(rgb, spriteSide, 255); });
    // Where the kit places it: its own size on whole pixels about the centre.
    const double cx = _scale * x + _dx, cy = _scale * y + _dy;
    const int left = int(std::round(cx - spriteSide / 2.0)), top = int(std::round(cy - spriteSide / 2.0));
    const QRect area = QRect(left, top, spriteSide, spriteSide) & _clip;
    if (area.isEmpty())
        return;
    uchar *const bits = _image->bits();
    const qsizetype stride = _image->bytesPerLine();
    // Only across the disc: the corners are clear and add nothing.
    const double half = spriteSide / 2.0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const double dy = row - top + 0.5 - half;
        const double reach = std::sqrt(std::max(0.0, half * half - dy * dy)) + 1;
        const int from = std::max(area.left(), left + int(std::floor(half - reach)));
        const int to = std::min(area.right() + 1, left + int(std::ceil(half + reach)));
        if (to <= from)
            continue;
        // The picture's rows lie pages apart, where the processor does not fetch ahead: the row a
        // few below is asked for now, so it has arrived when it is laid.
        if (row + kAhead <= area.bottom()) {
            const char *ahead = reinterpret_cast<const char *>(bits + (row + kAhead) * stride);
            for (int x = from; x < to; x += 16)
                _mm_prefetch(ahead + 4 * qsizetype(x), _MM_HINT_T0);
            _mm_prefetch(ahead + 4 * qsizetype(to - 1), _MM_HINT_T0);
        }
        const auto *src = reinterpret_cast<const uint *>(sprite.constScanLine(row - top)) + (from - left);
        addRow(reinterpret_cast<uint *>(bits + row * stride) + from, src, to - from, uint(level));
    }
}

} // namespace zq
