#include "zq_paint/smooth_enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// Mixes two rows of bytes: (a · (256 − w) + b · w) / 256, rounded; sixteen bytes at a time where
// the processor has SSE2 (a byte stays under 2^16 times 256).
void mixRows(const uchar *a, const uchar *b, uchar *out, size_t bytes, int w)
{
    const unsigned keep = unsigned(256 - w), take = unsigned(w);
    size_t i = 0;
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
    } lastAcross;
    if (lastAcross.count != width || lastAcross.coarse != cw || lastAcross.step != step || lastAcross.origin != origin.x())
        lastAcross = {width, cw, step, origin.x(), taps(width, cw, step, origin.x())};
    const std::vector<Tap> &across = lastAcross.taps;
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
        for (int x = 0; x < width; ++x) {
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
