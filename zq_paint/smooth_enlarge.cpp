#include "zq_paint/smooth_enlarge.h"
#include "zq_paint/lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zq {
namespace {

// Where an output pixel's centre falls between two coarse pixels: the first one and the second
// one's weight in 256ths.
struct Tap {
    int at = 0;
    int weight = 0;
};

std::vector<Tap> taps(int count, int coarse, double step, double origin)
{
    std::vector<Tap> out(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const double u = (origin + i + 0.5) / step - 0.5;
        if (coarse < 2 || u <= 0)
            out[size_t(i)] = {0, 0};
        else if (u >= coarse - 1)
            out[size_t(i)] = {coarse - 2, 256};
        else {
            const int at = int(std::floor(u));
            out[size_t(i)] = {at, int(std::lround((u - at) * 256))};
        }
    }
    return out;
}

#if defined(__x86_64__)
// (x · keep + y · take + 128) / 256 in sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i mixLanes(__m256i x, __m256i keep, __m256i y, __m256i take)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, keep), _mm256_mullo_epi16(y, take)), _mm256_set1_epi16(128)), 8);
}

// mixRows' bytes [0, bytes) thirty-two at a time, as far as whole steps go; how many it mixed.
__attribute__((target("avx2"))) size_t mixRowsWide(const uchar *a, const uchar *b, uchar *out, size_t bytes, unsigned keep, unsigned take)
{
    const __m256i keepWide = _mm256_set1_epi16(short(keep)), takeWide = _mm256_set1_epi16(short(take));
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        const __m256i low = mixLanes(_mm256_unpacklo_epi8(va, zero), keepWide, _mm256_unpacklo_epi8(vb, zero), takeWide);
        const __m256i high = mixLanes(_mm256_unpackhi_epi8(va, zero), keepWide, _mm256_unpackhi_epi8(vb, zero), takeWide);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

// The row (`texels` wide) enlarged across, eight output pixels at a time, as far as whole steps go;
// how many it wrote. Each pixel mixes texels at and after its tap, as mixPixels does. An enlarging
// step's eight taps lie within eight texels: one load and a shuffle across lanes fetch them, which
// is several times faster than a gather; only at the row's end does a gather fetch them.
__attribute__((target("avx2"))) int enlargeAcrossWide(const QRgb *line, const QRgb *right, int texels, const int *at, const int *weight,
                                                      QRgb *out, int width)
{
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(256);
    // Each pixel's weight into the four 16-bit lanes of its channels.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i spreadHigh = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12,
                                                13, 12, 13, 12, 13);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + x));
        const int base = at[x];
        __m256i p, q;
        if (at[x + 7] - base < 8 && base + 9 <= texels) {
            const __m256i near = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
            p = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + base)), near);
            q = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(right + base)), near);
        } else {
            p = _mm256_i32gather_epi32(reinterpret_cast<const int *>(line), index, 4);
            q = _mm256_i32gather_epi32(reinterpret_cast<const int *>(right), index, 4);
        }
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight + x));
        const __m256i takeLo = _mm256_shuffle_epi8(w, spread), takeHi = _mm256_shuffle_epi8(w, spreadHigh);
        const __m256i keepLo = _mm256_sub_epi16(full, takeLo), keepHi = _mm256_sub_epi16(full, takeHi);
        const __m256i low = mixLanes(_mm256_unpacklo_epi8(p, zero), keepLo, _mm256_unpacklo_epi8(q, zero), takeLo);
        const __m256i high = mixLanes(_mm256_unpackhi_epi8(p, zero), keepHi, _mm256_unpackhi_epi8(q, zero), takeHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}
#endif

// Mixes two rows of bytes: (a · (256 − w) + b · w) / 256, rounded; thirty-two or sixteen bytes at
// a time where the processor has AVX2 or SSE2 (a byte stays under 2^16 times 256).
void mixRows(const uchar *a, const uchar *b, uchar *out, size_t bytes, int w)
{
    const unsigned keep = unsigned(256 - w), take = unsigned(w);
    size_t i = 0;
#if defined(__x86_64__)
    if (wideLanes())
        i = mixRowsWide(a, b, out, bytes, keep, take);
#endif
#if defined(__SSE2__)
    const __m128i keepWide = _mm_set1_epi16(short(keep)), takeWide = _mm_set1_epi16(short(take));
    const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        auto mix = [&](__m128i x, __m128i y) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, keepWide), _mm_mullo_epi16(y, takeWide)), half), 8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < bytes; ++i)
        out[i] = uchar((a[i] * keep + b[i] * take + 128) >> 8);
}

// The same mix for one pixel, two channels at a time: a channel times 256 fits in 16 bits.
inline QRgb mixPixels(QRgb p, QRgb q, unsigned take)
{
    const unsigned keep = 256 - take;
    const unsigned rb = ((((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * take + 0x00800080u) >> 8) & 0x00FF00FFu);
    const unsigned ag = ((((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * take + 0x00800080u) & 0xFF00FF00u);
    return rb | ag;
}

} // namespace

void smoothEnlarge(const QImage &coarse, double step, const QPointF &origin, QImage &target, const QPoint &at, const QSize &size)
{
    const int width = size.width(), height = size.height();
    if (width <= 0 || height <= 0 || target.format() != QImage::Format_ARGB32_Premultiplied
        || !target.rect().contains(QRect(at, size)))
        return;
    const QImage source = coarse.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || !(step > 0))
        return;
    const int cw = source.width(), ch = source.height();
    // A blur laid in bands asks for the same row of taps band after band.
    thread_local struct {
        int count = -1, coarse = -1;
        double step = 0, origin = 0;
        std::vector<Tap> taps;
        std::vector<int> at, weight; // the taps apart, for the wide path's gathers
    } lastAcross;
    if (lastAcross.count != width || lastAcross.coarse != cw || lastAcross.step != step || lastAcross.origin != origin.x()) {
        lastAcross = {width, cw, step, origin.x(), taps(width, cw, step, origin.x()), {}, {}};
        for (const Tap &tap : lastAcross.taps) {
            lastAcross.at.push_back(tap.at);
            lastAcross.weight.push_back(tap.weight);
        }
    }
    const std::vector<Tap> &across = lastAcross.taps;
    const std::vector<int> &acrossAt = lastAcross.at, &acrossWeight = lastAcross.weight;
    const std::vector<Tap> down = taps(height, ch, step, origin.y());
    // The coarse rows the output reaches, each enlarged across first: few rows, each as wide as the
    // output.
    const int first = down.front().at, last = std::min(ch - 1, down.back().at + 1);
    const size_t rowBytes = size_t(width) * 4;
    // Kept from one call to the next: a fresh buffer this large costs its pages every time.
    thread_local std::vector<uchar> wide;
    if (wide.size() < rowBytes * size_t(last - first + 1))
        wide.resize(rowBytes * size_t(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const auto *right = cw > 1 ? line + 1 : line;
        auto *out = reinterpret_cast<QRgb *>(wide.data() + rowBytes * size_t(y - first));
        int x = 0;
#if defined(__x86_64__)
        if (wideLanes())
            x = enlargeAcrossWide(line, right, cw, acrossAt.data(), acrossWeight.data(), out, width);
#endif
        for (; x < width; ++x) {
            const Tap h = across[size_t(x)];
            out[x] = mixPixels(line[h.at], right[h.at], unsigned(h.weight));
        }
    }
    // Then every output row between two of those.
    for (int y = 0; y < height; ++y) {
        const Tap v = down[size_t(y)];
        const uchar *a = wide.data() + rowBytes * size_t(v.at - first);
        const uchar *b = wide.data() + rowBytes * size_t(std::min(ch - 1, v.at + 1) - first);
        uchar *out = target.scanLine(at.y() + y) + size_t(at.x()) * 4;
        if (v.weight == 0)
            std::memcpy(out, a, rowBytes);
        else if (v.weight == 256)
            std::memcpy(out, b, rowBytes);
        else
            mixRows(a, b, out, rowBytes, v.weight);
    }
}

} // namespace zq
