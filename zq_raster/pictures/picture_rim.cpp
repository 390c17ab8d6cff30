#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_raster/lanes/row_steps_p.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Texels from (fx, fy) on, `count` steps, each at `level` of 255 over the pixels from `out`; four
// at a time, a clear texel leaving its pixel as it was.
void layRun(const uchar *texels, qsizetype texelLine, int fx, int fy, int fdx, int fdy, int count, uint level, uint *out)
{
    const auto at = [&](int i) { return reinterpret_cast<const uint *>(texels + ((fy + i * fdy) >> 16) * texelLine)[(fx + i * fdx) >> 16]; };
    const __m128i zero = _mm_setzero_si128(), strength = _mm_set1_epi16(short(level));
    int i = 0;
    for (; i + 4 <= count; i += 4, fx += 4 * fdx, fy += 4 * fdy) {
        const __m128i four = _mm_setr_epi32(int(at(0)), int(at(1)), int(at(2)), int(at(3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) == 0xffff)
            continue;
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + i));
        const __m128i low = overLanes(mulLanes(_mm_unpacklo_epi8(four, zero), strength), _mm_unpacklo_epi8(pixels, zero));
        const __m128i high = overLanes(mulLanes(_mm_unpackhi_epi8(four, zero), strength), _mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i, fx += fdx, fy += fdy) {
        const uint texel = at(0);
        if (texel != 0)
            out[i] = sourceOver(byteMul(texel, level), out[i]);
    }
}

} // namespace

bool drawPictureRim(QPainter &painter, const PixelReach &reach, const QImage &picture, const QTransform &toDevice, const QRect &outer,
    const QRect &inner, double opacity)
{
    if (literalDrawing() || picture.format() != QImage::Format_ARGB32_Premultiplied
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || toDevice.type() == QTransform::TxProject
        || !(opacity >= 0))
        return false;
    // Turned a quarter or more Qt takes another path of its own, whose pixels we do not follow.
    if (!(toDevice.m11() > 0) || !(toDevice.m22() > 0))
        return false;
    QRect engineReach;
    QImage *canvas = enginePicture(painter, engineReach);
    if (canvas == nullptr || canvas != reach.device)
        return false;
    bool invertible = false;
    const QTransform toPicture = toDevice.inverted(&invertible);
    if (!invertible)
        return false;
    const QRect within = outer & picture.rect();
    const QRectF onDevice = toDevice.mapRect(QRectF(within));
    if (!std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()) || onDevice.width() > 16384 || onDevice.height() > 16384)
        return false;
    // The level Qt's span blend takes from an opacity: in 256ths, then times a full span's 255.
    const uint level = uint(255 * std::lround(std::min(1.0, opacity) * 256)) >> 8;
    const QRect area = reach.area & canvas->rect() & onDevice.toAlignedRect();
    if (level == 0 || within.isEmpty() || area.isEmpty())
        return true;
    // Pixel centres to texels in 16.16 fixed point, as Qt's unsmoothed fetch has them.
    constexpr double kFixed = 65536;
    const int fdx = int(toPicture.m11() * kFixed), fdy = int(toPicture.m12() * kFixed);
    const uchar *texels = picture.constBits();
    const qsizetype texelLine = picture.bytesPerLine();
    // constBits: the painter writes into this same memory, which a detach would take from it.
    uchar *pixels = const_cast<uchar *>(canvas->constBits());
    const qsizetype pixelLine = canvas->bytesPerLine();
    const QRect hole = inner & within;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const double cx = area.left() + 0.5, cy = y + 0.5;
        const int fx0 = int((toPicture.m21() * cy + toPicture.m11() * cx + toPicture.dx()) * kFixed);
        const int fy0 = int((toPicture.m22() * cy + toPicture.m12() * cx + toPicture.dy()) * kFixed);
        qint64 lo = 0, hi = area.width() - 1;
        narrowSteps(fx0, fdx, within.left(), within.right(), lo, hi);
        narrowSteps(fy0, fdy, within.top(), within.bottom(), lo, hi);
        if (lo > hi)
            continue;
        // The steps over the hole, passed over.
        qint64 holeFrom = lo, holeTo = hi;
        if (hole.isEmpty()) {
            holeFrom = hi + 1;
        } else {
            narrowSteps(fx0, fdx, hole.left(), hole.right(), holeFrom, holeTo);
            narrowSteps(fy0, fdy, hole.top(), hole.bottom(), holeFrom, holeTo);
            if (holeFrom > holeTo)
                holeFrom = holeTo = hi + 1;
        }
        auto *out = reinterpret_cast<uint *>(pixels + y * pixelLine) + area.left();
        const auto run = [&](qint64 from, qint64 to) {
            if (from <= to)
                layRun(texels, texelLine, int(fx0 + from * fdx), int(fy0 + from * fdy), fdx, fdy, int(to - from + 1), level, out + from);
        };
        run(lo, holeFrom - 1);
        run(std::max(lo, holeTo + 1), hi);
    }
    return true;
}

} // namespace zq
