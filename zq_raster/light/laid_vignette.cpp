#include "zq_raster/raster.h"

#include "zq_paint/lanes.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

struct Vignette {
    uint *line = nullptr;
    uint *mirror = nullptr; // a second row at the same distance from the centre, or null
    // The rows laid next, asked for while these are laid: a row's stretches at the sides are too
    // short for the processor to guess where they continue. Null where there is none.
    const uint *next = nullptr, *nextMirror = nullptr;
    float cx = 0, dy2 = 0;
    // A pixel's strength of the edge colour, in 1/32768ths, from its distance d to the centre:
    // clamp((d − clear) · slope, 0, most).
    float clear = 0, slope = 0, most = 0;
    uint colour = 0; // opaque
};

// Eight pixels of a row towards the edge colour by their strengths (16-bit lanes of each channel):
// d + (colour − d) · a, a in 1/32768ths. `n` pixels from `at`, up to eight.
__attribute__((target("avx2"))) inline void layEight(uint *at, int n, __m256i colour, __m256i aLo, __m256i aHi)
{
    const __m256i zero = _mm256_setzero_si256();
    alignas(32) uint pixels[8];
    __m256i dst;
    if (n == 8) {
        dst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    } else {
        for (int k = 0; k < 8; ++k)
            pixels[k] = k < n ? at[k] : 0;
        dst = _mm256_load_si256(reinterpret_cast<const __m256i *>(pixels));
    }
    const __m256i dLo = _mm256_unpacklo_epi8(dst, zero), dHi = _mm256_unpackhi_epi8(dst, zero);
    const __m256i lo = _mm256_add_epi16(dLo, _mm256_mulhrs_epi16(_mm256_sub_epi16(colour, dLo), aLo));
    const __m256i hi = _mm256_add_epi16(dHi, _mm256_mulhrs_epi16(_mm256_sub_epi16(colour, dHi), aHi));
    const __m256i out = _mm256_packus_epi16(lo, hi);
    if (n == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), out);
    } else {
        _mm256_store_si256(reinterpret_cast<__m256i *>(pixels), out);
        for (int k = 0; k < n; ++k)
            at[k] = pixels[k];
    }
}

// Pixels [from, to) of the row (and of its mirror row), eight at a time: each moves towards the
// edge colour by its strength, worked out once for both rows.
__attribute__((target("avx2"))) void layWide(const Vignette &v, int from, int to)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(v.colour)), zero);
    const __m256 dy2 = _mm256_set1_ps(v.dy2), clear = _mm256_set1_ps(v.clear), slope = _mm256_set1_ps(v.slope);
    const __m256 most = _mm256_set1_ps(v.most), eight = _mm256_set1_ps(8.0f);
    __m256 dx = _mm256_add_ps(_mm256_set1_ps(float(from) + 0.5f - v.cx), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    uint *line = v.line;
    for (int x = from; x < to; x += 8, dx = _mm256_add_ps(dx, eight)) {
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2));
        const __m256 level = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(d, clear), slope), _mm256_setzero_ps()), most);
        const __m256i a = _mm256_cvtps_epi32(level);
        if (_mm256_testz_si256(a, a))
            continue;
        // Each pixel's strength in the four 16-bit lanes of its channels.
        const __m256i pairs = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i aLo = _mm256_unpacklo_epi32(pairs, pairs), aHi = _mm256_unpackhi_epi32(pairs, pairs);
        const int n = std::min(8, to - x);
        if (v.next != nullptr)
            _mm_prefetch(reinterpret_cast<const char *>(v.next + x), _MM_HINT_T0);
        if (v.nextMirror != nullptr)
            _mm_prefetch(reinterpret_cast<const char *>(v.nextMirror + x), _MM_HINT_T0);
        layEight(line + x, n, colour, aLo, aHi);
        if (v.mirror != nullptr)
            layEight(v.mirror + x, n, colour, aLo, aHi);
    }
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

} // namespace

bool layVignette(QPainter &painter, const QRectF &area, const QPointF &centre, double radius, double clearStop, const QColor &colour,
                 double strength)
{
    const bool wide = wideLanes();
    if (!wide || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 || !(radius > 0)
        || !std::isfinite(radius) || !(clearStop >= 0) || !(clearStop < 1) || !(strength >= 0) || !(strength <= 1))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return false;
    const QRectF onDevice = device.mapRect(area);
    if (!(std::abs(onDevice.left()) < 1e5) || !(std::abs(onDevice.right()) < 1e5) || !(std::abs(onDevice.top()) < 1e5)
        || !(std::abs(onDevice.bottom()) < 1e5) || !whole(onDevice.left()) || !whole(onDevice.top()) || !whole(onDevice.right())
        || !whole(onDevice.bottom()))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const QRect rect = target.clip & onDevice.toAlignedRect();
    if (rect.isEmpty() || strength == 0)
        return true;
    const QPointF c = device.map(centre);
    const double r = radius * device.m11();
    Vignette v;
    v.cx = float(c.x());
    v.clear = float(clearStop * r);
    v.most = float(32767 * strength);
    v.slope = float(v.most / ((1 - clearStop) * r));
    v.colour = colour.rgb() | 0xFF000000u;
    // Nearer the centre than half a step's worth past the clear stop, the pixel stays as it is.
    const double untouched = clearStop * r + 0.5 / v.slope - 1;
    uchar *bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    const int left = rect.left(), right = rect.right() + 1;
    // Rows as far below the centre as others are above it take the same strengths: where the
    // centre lies on a whole or half row, each row above it is laid with its mirror below.
    const double twice = 2 * c.y();
    const bool mirrored = std::abs(twice - std::round(twice)) < 1e-9 && std::abs(twice) < 1e6;
    const int mirrorSum = mirrored ? int(std::lround(twice)) - 1 : 0; // y + its mirror row
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const double dy = y + 0.5 - c.y();
        v.line = reinterpret_cast<uint *>(bits + y * stride);
        v.mirror = nullptr;
        v.next = y < rect.bottom() ? reinterpret_cast<const uint *>(bits + (y + 1) * stride) : nullptr;
        v.nextMirror = nullptr;
        if (mirrored) {
            const int other = mirrorSum - y;
            if (other < y && other >= rect.top())
                continue; // laid with its mirror above
            if (other > y && other <= rect.bottom()) {
                v.mirror = reinterpret_cast<uint *>(bits + other * stride);
                v.nextMirror = other - 1 > y + 1 ? reinterpret_cast<const uint *>(bits + (other - 1) * stride) : nullptr;
            }
        }
        v.dy2 = float(dy * dy);
        if (!(std::abs(dy) < untouched)) {
            layWide(v, left, right);
            continue;
        }
        // Pixels whose centres lie within `half` of the centre's column keep their colour.
        const double half = std::sqrt(untouched * untouched - dy * dy);
        const int firstKept = std::clamp(int(std::floor(c.x() - half - 0.5)) + 1, left, right);
        const int lastKept = std::clamp(int(std::ceil(c.x() + half - 0.5)) - 1, firstKept - 1, right - 1);
        layWide(v, left, firstKept);
        layWide(v, lastKept + 1, right);
    }
    return true;
}

} // namespace zq
