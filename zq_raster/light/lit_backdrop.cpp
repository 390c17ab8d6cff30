#include "zq_raster/raster.h"

#include "zq_paint/lanes.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace zq::kit {

#if defined(__SSE2__)

namespace {


// The grid's points lie this many device pixels apart at most and at least.
constexpr int kWidestStep = 16;
constexpr int kNarrowestStep = 2;
// The most the light may miss by between the grid's points, in levels: only at a glow's bright
// middle, over a few pixels, where its profile comes to a point.
constexpr double kMostMissed = 2.5;
// Light changing by at most this many levels a pixel is worked out for pairs of pixels.
constexpr double kPairedSlope = 0.5;

// The light of all glows, in levels, at the centres of device pixels (left + i · step, top + j · step).
struct Grid {
    int left = 0, top = 0, step = 4, shift = 2, columns = 0, rows = 0, stride = 0;
    std::vector<float> nodes; // rows × stride, the columns past `columns` padding

    float *row(int j) { return nodes.data() + size_t(j) * size_t(stride); }
};

// Adds one glow's light (1 at the middle, 0.45 at 0.4 of the radius, clear at the rim) to the
// grid's points it reaches, four at a time.
void addLight(Grid &g, const WhiteLight &light)
{
    const double r = light.radius, cx = light.centre.x(), cy = light.centre.y();
    const int i0 = std::max(0, int(std::ceil((cx - r - g.left - 0.5) / g.step))) & ~3;
    const int i1 = std::min(g.columns - 1, int(std::floor((cx + r - g.left - 0.5) / g.step)));
    const int j0 = std::max(0, int(std::ceil((cy - r - g.top - 0.5) / g.step)));
    const int j1 = std::min(g.rows - 1, int(std::floor((cy + r - g.top - 0.5) / g.step)));
    if (i1 < i0 || j1 < j0)
        return;
    const __m128 level = _mm_set1_ps(float(255 * light.strength)), per = _mm_set1_ps(float(1 / r));
    const __m128 steep = _mm_set1_ps(1.375f), gentle = _mm_set1_ps(0.75f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 across = _mm_set1_ps(float(4 * g.step));
    const __m128 first = _mm_add_ps(_mm_set1_ps(float(g.left + i0 * g.step + 0.5 - cx)),
                                    _mm_mul_ps(_mm_set1_ps(float(g.step)), _mm_setr_ps(0, 1, 2, 3)));
    for (int j = j0; j <= j1; ++j) {
        const float dy = float(g.top + j * g.step + 0.5 - cy);
        const __m128 dy2 = _mm_set1_ps(dy * dy);
        float *out = g.row(j);
        __m128 dx = first;
        for (int i = i0; i <= i1; i += 4) {
            const __m128 d = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), per);
            const __m128 p = _mm_max_ps(zero, _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(steep, d)), _mm_mul_ps(gentle, _mm_sub_ps(one, d))));
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(level, p)));
            dx = _mm_add_ps(dx, across);
        }
    }
}

// addLight eight points at a time. The sums are addLight's to the bit: the same operations in the
// same order, and a point past the rim gains zero.
__attribute__((target("avx2"))) void addLightWide(Grid &g, const WhiteLight &light)
{
    const double r = light.radius, cx = light.centre.x(), cy = light.centre.y();
    const int i0 = std::max(0, int(std::ceil((cx - r - g.left - 0.5) / g.step))) & ~3;
    const int i1 = std::min(g.columns - 1, int(std::floor((cx + r - g.left - 0.5) / g.step)));
    const int j0 = std::max(0, int(std::ceil((cy - r - g.top - 0.5) / g.step)));
    const int j1 = std::min(g.rows - 1, int(std::floor((cy + r - g.top - 0.5) / g.step)));
    if (i1 < i0 || j1 < j0)
        return;
    const __m256 level = _mm256_set1_ps(float(255 * light.strength)), per = _mm256_set1_ps(float(1 / r));
    const __m256 steep = _mm256_set1_ps(1.375f), gentle = _mm256_set1_ps(0.75f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 across = _mm256_set1_ps(float(8 * g.step));
    const __m256 first = _mm256_add_ps(_mm256_set1_ps(float(g.left + i0 * g.step + 0.5 - cx)),
                                       _mm256_mul_ps(_mm256_set1_ps(float(g.step)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
    for (int j = j0; j <= j1; ++j) {
        const float dy = float(g.top + j * g.step + 0.5 - cy);
        const __m256 dy2 = _mm256_set1_ps(dy * dy);
        float *out = g.row(j);
        __m256 dx = first;
        for (int i = i0; i <= i1; i += 8) {
            const __m256 d = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2)), per);
            const __m256 p = _mm256_max_ps(zero, _mm256_max_ps(_mm256_sub_ps(one, _mm256_mul_ps(steep, d)),
                                                               _mm256_mul_ps(gentle, _mm256_sub_ps(one, d))));
            _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_mul_ps(level, p)));
            dx = _mm256_add_ps(dx, across);
        }
    }
}

// The light of a row of the grid's points, straight between them, at every pixel of the area's
// width: 16 bits a pixel, in 128ths of a level with half a level added, so that dropping the
// fraction rounds. `paired`: at every other pixel only, the light of pairs of pixels; across a
// pair it changes by a fraction of a level.
void spread(const float *nodes, int columns, int step, bool paired, qint16 *out)
{
    const __m128 scale = _mm_set1_ps(128), half = _mm_set1_ps(64), perStep = _mm_set1_ps(128.0f / float(step));
    const __m128i ramp4 = _mm_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3), ramp8 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    // Four points at a time: their light and its change a pixel, both 16 bits, side by side.
    for (int i = 0; i + 1 < columns; i += 4) {
        const __m128 here = _mm_loadu_ps(nodes + i), next = _mm_loadu_ps(nodes + i + 1);
        const __m128i both = _mm_packs_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(here, scale), half)),
                                             _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(next, here), perStep)));
        const __m128i starts = _mm_unpacklo_epi16(both, both), slopes = _mm_unpackhi_epi16(both, both);
        // Each point's pair repeated over four lanes: points 0 and 1, then 2 and 3.
        const __m128i s01 = _mm_unpacklo_epi32(starts, starts), s23 = _mm_unpackhi_epi32(starts, starts);
        const __m128i d01 = _mm_unpacklo_epi32(slopes, slopes), d23 = _mm_unpackhi_epi32(slopes, slopes);
        if (paired) {
            // The even pixels' values: each point's light, then steps of two pixels' change.
            qint16 *at = out + size_t(i) * size_t(step / 2);
            if (step == 2) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(at), both);
            } else if (step == 4) {
                const __m128i two = _mm_add_epi16(_mm_srli_si128(both, 8), _mm_srli_si128(both, 8));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi16(both, _mm_add_epi16(both, two)));
            } else if (step == 8) {
                const __m128i evens = _mm_add_epi16(ramp4, ramp4);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_add_epi16(s01, _mm_mullo_epi16(d01, evens)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 8), _mm_add_epi16(s23, _mm_mullo_epi16(d23, evens)));
            } else {
                const __m128i evens = _mm_add_epi16(ramp8, ramp8), onward = _mm_set1_epi16(16);
                const __m128i s[4] = {_mm_unpacklo_epi64(s01, s01), _mm_unpackhi_epi64(s01, s01), _mm_unpacklo_epi64(s23, s23),
                                      _mm_unpackhi_epi64(s23, s23)};
                const __m128i d[4] = {_mm_unpacklo_epi64(d01, d01), _mm_unpackhi_epi64(d01, d01), _mm_unpacklo_epi64(d23, d23),
                                      _mm_unpackhi_epi64(d23, d23)};
                for (int n = 0; n < 4; ++n) {
                    __m128i light = _mm_add_epi16(s[n], _mm_mullo_epi16(d[n], evens));
                    const __m128i further = _mm_mullo_epi16(d[n], onward);
                    for (int k = 0; k < step / 2; k += 8, light = _mm_add_epi16(light, further))
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + n * (step / 2) + k), light);
                }
            }
            continue;
        }
        qint16 *at = out + size_t(i) * size_t(step);
        if (step == 2) {
            // Each point's light, then half way to the next.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi16(both, _mm_add_epi16(both, _mm_srli_si128(both, 8))));
            continue;
        }
        if (step == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_add_epi16(s01, _mm_mullo_epi16(d01, ramp4)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 8), _mm_add_epi16(s23, _mm_mullo_epi16(d23, ramp4)));
            continue;
        }
        const __m128i s[4] = {_mm_unpacklo_epi64(s01, s01), _mm_unpackhi_epi64(s01, s01), _mm_unpacklo_epi64(s23, s23),
                              _mm_unpackhi_epi64(s23, s23)};
        const __m128i d[4] = {_mm_unpacklo_epi64(d01, d01), _mm_unpackhi_epi64(d01, d01), _mm_unpacklo_epi64(d23, d23),
                              _mm_unpackhi_epi64(d23, d23)};
        for (int n = 0; n < 4; ++n) {
            __m128i light = _mm_add_epi16(s[n], _mm_mullo_epi16(d[n], ramp8));
            const __m128i onward = _mm_mullo_epi16(d[n], eight);
            for (int k = 0; k < step; k += 8, light = _mm_add_epi16(light, onward))
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at + n * step + k), light);
        }
    }
}

// Writes `count` pixels of a row: its colour with the light of `light` (a value a pixel) added to
// every channel, then moves the light on by `change` for the next row.
void writeRow(quint32 *line, int count, qint16 *light, const qint16 *change, QRgb colour)
{
    const __m128i c = _mm_set1_epi32(int(colour)), twice = _mm_set1_epi16(0x0101);
    int x = 0;
    const auto eight = [&](__m128i &low, __m128i &high) {
        auto *at = reinterpret_cast<__m128i *>(light + x);
        const __m128i now = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_add_epi16(now, _mm_loadu_si128(reinterpret_cast<const __m128i *>(change + x))));
        const __m128i v = _mm_mullo_epi16(_mm_srli_epi16(now, 7), twice); // the level in both bytes
        low = _mm_adds_epu8(c, _mm_unpacklo_epi16(v, v));
        high = _mm_adds_epu8(c, _mm_unpackhi_epi16(v, v));
    };
    __m128i low, high;
    for (; x + 8 <= count; x += 8) {
        eight(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x + 4), high);
    }
    if (x < count) {
        // The light's rows are padded past the area: the last pixels go through a small buffer.
        alignas(16) quint32 tail[8];
        eight(low, high);
        _mm_store_si128(reinterpret_cast<__m128i *>(tail), low);
        _mm_store_si128(reinterpret_cast<__m128i *>(tail + 4), high);
        for (int n = 0; x < count; ++n, ++x)
            line[x] = tail[n];
    }
}

// writeRow with a value of `light` for each pair of pixels: two thirds of the work where the light
// is gentle enough that a pixel's neighbour misses it by a fraction of a level.
void writePairs(quint32 *line, int count, qint16 *light, const qint16 *change, QRgb colour)
{
    const __m128i c = _mm_set1_epi32(int(colour)), twice = _mm_set1_epi16(0x0101);
    int x = 0;
    // Sixteen pixels from eight values.
    const auto sixteen = [&](__m128i out[4]) {
        auto *at = reinterpret_cast<__m128i *>(light + x / 2);
        const __m128i now = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_add_epi16(now, _mm_loadu_si128(reinterpret_cast<const __m128i *>(change + x / 2))));
        const __m128i v = _mm_mullo_epi16(_mm_srli_epi16(now, 7), twice); // the level in both bytes
        const __m128i low = _mm_unpacklo_epi16(v, v), high = _mm_unpackhi_epi16(v, v); // a pixel a lane
        out[0] = _mm_adds_epu8(c, _mm_unpacklo_epi32(low, low));
        out[1] = _mm_adds_epu8(c, _mm_unpackhi_epi32(low, low));
        out[2] = _mm_adds_epu8(c, _mm_unpacklo_epi32(high, high));
        out[3] = _mm_adds_epu8(c, _mm_unpackhi_epi32(high, high));
    };
    __m128i out[4];
    for (; x + 16 <= count; x += 16) {
        sixteen(out);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x + 4 * k), out[k]);
    }
    if (x < count) {
        // The light's rows are padded past the area: the last pixels go through a small buffer.
        alignas(16) quint32 tail[16];
        sixteen(out);
        for (int k = 0; k < 4; ++k)
            _mm_store_si128(reinterpret_cast<__m128i *>(tail + 4 * k), out[k]);
        for (int n = 0; x < count; ++n, ++x)
            line[x] = tail[n];
    }
}

// writeRow sixteen pixels a step.
__attribute__((target("avx2"))) void writeRowWide(quint32 *line, int count, qint16 *light, const qint16 *change, QRgb colour)
{
    const __m256i c = _mm256_set1_epi32(int(colour)), twice = _mm256_set1_epi16(0x0101);
    alignas(32) quint32 tail[16];
    for (int x = 0; x < count; x += 16) {
        auto *at = reinterpret_cast<__m256i *>(light + x);
        const __m256i now = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, _mm256_add_epi16(now, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(change + x))));
        const __m256i v = _mm256_mullo_epi16(_mm256_srli_epi16(now, 7), twice); // the level in both bytes
        // Unpacking keeps to each half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(v, v), high = _mm256_unpackhi_epi16(v, v);
        const __m256i first = _mm256_adds_epu8(c, _mm256_permute2x128_si256(low, high, 0x20));
        const __m256i second = _mm256_adds_epu8(c, _mm256_permute2x128_si256(low, high, 0x31));
        quint32 *to = x + 16 <= count ? line + x : tail; // the light's rows are padded past the area
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8), second);
        if (to == tail)
            std::copy(tail, tail + (count - x), line + x);
    }
}

// writePairs thirty-two pixels a step.
__attribute__((target("avx2"))) void writePairsWide(quint32 *line, int count, qint16 *light, const qint16 *change, QRgb colour)
{
    const __m256i c = _mm256_set1_epi32(int(colour)), twice = _mm256_set1_epi16(0x0101);
    const __m256i firstPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), secondPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    alignas(32) quint32 tail[32];
    for (int x = 0; x < count; x += 32) {
        auto *at = reinterpret_cast<__m256i *>(light + x / 2);
        const __m256i now = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, _mm256_add_epi16(now, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(change + x / 2))));
        const __m256i v = _mm256_mullo_epi16(_mm256_srli_epi16(now, 7), twice); // the level in both bytes
        // A value a lane: values 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(v, v), high = _mm256_unpackhi_epi16(v, v);
        quint32 *to = x + 32 <= count ? line + x : tail; // the light's rows are padded past the area
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm256_adds_epu8(c, _mm256_permutevar8x32_epi32(low, firstPairs)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8), _mm256_adds_epu8(c, _mm256_permutevar8x32_epi32(high, firstPairs)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 16), _mm256_adds_epu8(c, _mm256_permutevar8x32_epi32(low, secondPairs)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 24), _mm256_adds_epu8(c, _mm256_permutevar8x32_epi32(high, secondPairs)));
        if (to == tail)
            std::copy(tail, tail + (count - x), line + x);
    }
}

} // namespace

std::optional<LitBackdrop> LitBackdrop::on(QPainter &painter, const QSizeF &size)
{
    const double w = size.width(), h = size.height();
    if (literalDrawing() || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    // Round glows need an even scale; rows of one colour a plain one.
    const std::optional<QRect> place = wholePixelPlace(t, size);
    if (!place || std::abs(t.m11() - t.m22()) > 1e-9 * t.m11())
        return std::nullopt;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return std::nullopt;
    LitBackdrop lit;
    lit._image = target.image;
    lit._backdrop = *place;
    lit._area = lit._backdrop & target.clip;
    return lit;
}

void LitBackdrop::paint(const QList<QColor> &colours, const QList<double> &stops, std::span<const WhiteLight> lights) const
{
    if (colours.isEmpty() || _area.isEmpty())
        return;
    // The rows' colours as kit::backdrop lays them.
    thread_local std::vector<QRgb> colour;
    backdropRows(backdropStops(colours, stops), _backdrop.height(), colour);

    const bool wide = wideLanes();
    // Points far enough apart to be cheap, near enough that the steepest light misses little.
    double steepest = 0;
    for (const WhiteLight &l : lights)
        if (l.strength > 0 && l.radius > 0)
            steepest = std::max(steepest, 1.375 * 255 * std::min(1.0, l.strength) / l.radius);
    thread_local Grid g;
    g.step = kWidestStep;
    while (g.step > kNarrowestStep && steepest * g.step * M_SQRT1_2 > kMostMissed)
        g.step /= 2;
    g.shift = 0;
    while ((1 << g.shift) < g.step)
        ++g.shift;
    g.left = _area.left();
    g.top = _area.top();
    g.columns = (_area.width() + g.step - 1) / g.step + 1;
    g.rows = (_area.height() + g.step - 1) / g.step + 1;
    g.stride = (g.columns + 7) / 8 * 8 + 8; // room for the last points' eight lanes
    g.nodes.assign(size_t(g.rows) * size_t(g.stride), 0.0f);
    for (const WhiteLight &l : lights)
        if (l.strength > 0 && l.radius > 0 && std::isfinite(l.radius) && std::abs(l.centre.x()) < 1e6 && std::abs(l.centre.y()) < 1e6)
            (wide ? addLightWide : addLight)(g, {l.centre, l.radius, std::min(1.0, l.strength)});

    // Light at every pixel (or pair) of the grid's rows, straight between them down the rows in between.
    const bool paired = steepest <= kPairedSlope;
    const size_t width = size_t(g.stride) * size_t(g.step) + 16, values = paired ? width / 2 + 8 : width;
    thread_local std::vector<qint16> light, below, change;
    light.resize(values);
    below.resize(values);
    change.resize(values);
    for (int j = 0; j < g.rows; ++j) {
        float *nodes = g.row(j);
        for (int i = 0; i < g.stride; ++i)
            nodes[i] = std::min(nodes[i], 255.0f); // a channel stops at white anyway
    }
    const auto write = wide ? (paired ? writePairsWide : writeRowWide) : (paired ? writePairs : writeRow);
    uchar *bits = _image->bits();
    const qsizetype bytesPerLine = _image->bytesPerLine();
    const auto spreadRow = [&](int j, std::vector<qint16> &into) { spread(g.row(j), g.columns, g.step, paired, into.data()); };
    spreadRow(0, below);
    for (int j = 0; j + 1 < g.rows; ++j) {
        const int top = g.top + j * g.step;
        if (top > _area.bottom())
            break;
        std::swap(light, below);
        spreadRow(j + 1, below);
        for (size_t x = 0; x + 8 <= values; x += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(light.data() + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below.data() + x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(change.data() + x), _mm_sra_epi16(_mm_sub_epi16(b, a), _mm_cvtsi32_si128(g.shift)));
        }
        for (int y = top; y < std::min(top + g.step, _area.bottom() + 1); ++y) {
            auto *out = reinterpret_cast<quint32 *>(bits + y * bytesPerLine) + _area.left();
            write(out, _area.width(), light.data(), change.data(), colour[y - _backdrop.top()]);
        }
    }
}

#else

std::optional<LitBackdrop> LitBackdrop::on(QPainter &, const QSizeF &)
{
    return std::nullopt;
}

void LitBackdrop::paint(const QList<QColor> &, const QList<double> &, std::span<const WhiteLight>) const {}

#endif

} // namespace zq::kit
