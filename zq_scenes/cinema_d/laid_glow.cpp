#include "zq_scenes/cinema_d/laid_glow.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/cinema_kit.h"
#include "zq_scenes/device_target.h"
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

// dst + src · level / 255 for each byte, the product rounded as Qt rounds it and the sum stopping at
// 255: Qt's Plus of the full-strength picture at `level`.
void addNarrow(uint *dst, const uint *src, int length, uint level, int i)
{
    for (; i < length; ++i) {
        const uint d = dst[i], s = level == 255 ? src[i] : byteMul(src[i], level);
        uint sum = 0;
        for (int shift = 0; shift < 32; shift += 8)
            sum |= uint(std::min(255u, ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF))) << shift;
        dst[i] = sum;
    }
}

__attribute__((target("avx2"))) __m256i sumWide(__m256i d, __m256i s, uint level)
{
    if (level != 255) {
        const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), by = _mm256_set1_epi16(short(level));
        // Unpacking and packing both work within each 128-bit half, so the pixels keep their places.
        const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), by);
        const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), by);
        const __m256i scaledLo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
        const __m256i scaledHi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half), 8);
        s = _mm256_packus_epi16(scaledLo, scaledHi);
    }
    return _mm256_adds_epu8(d, s);
}

__attribute__((target("avx2"))) void addWide(uint *dst, const uint *src, int length, uint level)
{
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        auto *at = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(at, sumWide(_mm256_loadu_si256(at), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), level));
    }
    if (i < length) {
        // The last few pixels of a row under a mask: a row of a glow ends anywhere, and a tail
        // taken pixel by pixel cost as much as the rest of the row.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(length - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        auto *at = reinterpret_cast<int *>(dst + i);
        const __m256i sum = sumWide(_mm256_maskload_epi32(at, mask), _mm256_maskload_epi32(reinterpret_cast<const int *>(src + i), mask), level);
        _mm256_maskstore_epi32(at, mask, sum);
    }
}

void addRow(uint *dst, const uint *src, int length, uint level)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        addWide(dst, src, length, level);
    else
        addNarrow(dst, src, length, level, 0);
}

} // namespace

LaidGlows::LaidGlows(Canvas &canvas) : _canvas(canvas)
{
    if (SceneSprites::literal())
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
    // The kit's scale: the square root of the determinant, the same double.
    _scale = std::sqrt(std::abs(t.determinant()));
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
