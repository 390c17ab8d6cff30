#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <immintrin.h>

namespace zq::kit {
namespace {

// The steps of the colour table: a pixel takes the colour at the nearest of these.
constexpr float kSteps = 1023;
constexpr int kMostStops = 6;

// The gradient as a first colour plus, for each piece between two stops, a slope that applies
// from where the piece starts up to its length: the colour at u is
// first + Σ slope · clamp(u − start, 0, length), which is the pieces' colours, padded at both ends.
// Channels blue, green, red and alpha, premultiplied as Qt's table interpolates them; the alpha is
// only worked out where a stop is translucent (`over`: then laid over what is there).
struct Shine {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    float cx = 0, cy = 0, perX = 0, perY = 0; // a stretched painter draws the gradient as an oval
    int pieces = 0;
    bool over = false;
    bool grey = false; // every stop's premultiplied channels alike
    float first[4] = {};
    float start[kMostStops] = {}, length[kMostStops] = {};
    float slope[kMostStops][4] = {};
};

// A Shine's numbers spread over four lanes, once a fill.
struct Lanes {
    __m128 perX, first[4];
    __m128 start[kMostStops], length[kMostStops], slope[kMostStops][4];
    int pieces;
};

template <int Pieces, bool Over>
inline __m128i shineOf(const Lanes &s, __m128 dx, __m128 dy2)
{
    const __m128 t = _mm_min_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), _mm_set1_ps(1.0f));
    const __m128i step = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(kSteps)), _mm_set1_ps(0.5f)));
    const __m128 u = _mm_mul_ps(_mm_cvtepi32_ps(step), _mm_set1_ps(1 / kSteps));
    __m128 c[4] = {s.first[0], s.first[1], s.first[2], s.first[3]};
    constexpr int kChannels = Over ? 4 : 3;
    for (int i = 0; i < Pieces; ++i) {
        const __m128 along = _mm_min_ps(_mm_max_ps(_mm_sub_ps(u, s.start[i]), _mm_setzero_ps()), s.length[i]);
        for (int k = 0; k < kChannels; ++k)
            c[k] = _mm_add_ps(c[k], _mm_mul_ps(along, s.slope[i][k]));
    }
    const __m128i b = _mm_cvttps_epi32(c[0]), g = _mm_cvttps_epi32(c[1]), r = _mm_cvttps_epi32(c[2]);
    const __m128i a = Over ? _mm_slli_epi32(_mm_cvttps_epi32(c[3]), 24) : _mm_set1_epi32(int(0xFF000000u));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), _mm_or_si128(b, a));
}

// Pixels of the gradient at `coverage` on the line from x on: laid, or blended over it.
template <bool Over>
inline void layPixels(uint *line, int x, int n, const uint *colour, uint coverage)
{
    for (int k = 0; k < n; ++k) {
        const uint c = coverage == 255 ? colour[k] : byteMul(colour[k], coverage);
        line[x + k] = Over ? sourceOver(c, line[x + k]) : coverage == 255 ? c : c + byteMul(line[x + k], 255 - coverage);
    }
}

struct Fill {
    const Shine *shine;
    Lanes lanes;
};

template <int Pieces, bool Over>
void paintRow(const Shine &s, const Lanes &lanes, uint *line, float dy, int count, const CoverageRun *runs)
{
    const __m128 dy2 = _mm_set1_ps(dy * dy), four = _mm_mul_ps(_mm_set1_ps(4.0f), lanes.perX);
    const int left = s.clip.left(), right = s.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        __m128 dx = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(float(from) + 0.5f - s.cx), _mm_setr_ps(0, 1, 2, 3)), lanes.perX);
        int x = from;
        if (coverage == 255 && !Over)
            for (; x + 4 <= to; x += 4, dx = _mm_add_ps(dx, four))
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), shineOf<Pieces, Over>(lanes, dx, dy2));
        for (; x < to; x += 4, dx = _mm_add_ps(dx, four)) {
            alignas(16) uint colour[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(colour), shineOf<Pieces, Over>(lanes, dx, dy2));
            layPixels<Over>(line, x, std::min(4, to - x), colour, coverage);
        }
    }
}

// The same eight pixels at a time, on processors that have the wider lanes.
__attribute__((target("avx2"))) inline __m256 wide(__m128 v)
{
    return _mm256_set_m128(v, v);
}

// A Lanes' numbers over eight lanes, for one row.
template <int Pieces>
struct WideLanes {
    __m256 first[4], start[Pieces + 1], length[Pieces + 1], slope[Pieces + 1][4];
};

template <int Pieces>
__attribute__((target("avx2"))) inline WideLanes<Pieces> widen(const Lanes &s)
{
    WideLanes<Pieces> w;
    for (int c = 0; c < 4; ++c)
        w.first[c] = wide(s.first[c]);
    for (int i = 0; i < Pieces; ++i) {
        w.start[i] = wide(s.start[i]);
        w.length[i] = wide(s.length[i]);
        for (int c = 0; c < 4; ++c)
            w.slope[i][c] = wide(s.slope[i][c]);
    }
    return w;
}

// `Grey`: every stop's premultiplied channels are alike (white light), so only one is worked out.
template <int Pieces, bool Over, bool Grey = false>
__attribute__((target("avx2"))) inline __m256i shineOf8(const WideLanes<Pieces> &s, __m256 dx, __m256 dy2)
{
    const __m256 t = _mm256_min_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2)), _mm256_set1_ps(1.0f));
    const __m256i step = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t, _mm256_set1_ps(kSteps)), _mm256_set1_ps(0.5f)));
    const __m256 u = _mm256_mul_ps(_mm256_cvtepi32_ps(step), _mm256_set1_ps(1 / kSteps));
    __m256 c[4] = {s.first[0], s.first[1], s.first[2], s.first[3]};
    constexpr int kFirst = Grey ? 3 : 0, kChannels = Over ? 4 : 3;
    // Unrolled: a loop over the pieces costs more than their sums.
#pragma GCC unroll 8
    for (int i = 0; i < Pieces; ++i) {
        const __m256 along = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(u, s.start[i]), _mm256_setzero_ps()), s.length[i]);
#pragma GCC unroll 4
        for (int k = kFirst; k < kChannels; ++k)
            c[k] = _mm256_add_ps(c[k], _mm256_mul_ps(along, s.slope[i][k]));
    }
    if (Grey) {
        const __m256i v = _mm256_cvttps_epi32(c[3]);
        const __m256i two = _mm256_or_si256(v, _mm256_slli_epi32(v, 8));
        return _mm256_or_si256(two, _mm256_slli_epi32(two, 16));
    }
    const __m256i b = _mm256_cvttps_epi32(c[0]), g = _mm256_cvttps_epi32(c[1]), r = _mm256_cvttps_epi32(c[2]);
    const __m256i a = Over ? _mm256_slli_epi32(_mm256_cvttps_epi32(c[3]), 24) : _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), _mm256_or_si256(b, a));
}

template <int Pieces, bool Over, bool Grey>
__attribute__((target("avx2"))) void paintRowWide(const Shine &s, const Lanes &lanes, uint *line, float dy, int count,
                                                   const CoverageRun *runs)
{
    const WideLanes<Pieces> w = widen<Pieces>(lanes);
    const __m256 dy2 = _mm256_set1_ps(dy * dy), eight = _mm256_mul_ps(_mm256_set1_ps(8.0f), wide(lanes.perX));
    const int left = s.clip.left(), right = s.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        __m256 dx = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(float(from) + 0.5f - s.cx), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)),
                                  wide(lanes.perX));
        int x = from;
        if (coverage == 255)
            for (; x + 8 <= to; x += 8, dx = _mm256_add_ps(dx, eight)) {
                const __m256i colour = shineOf8<Pieces, Over, Grey>(w, dx, dy2);
                auto *at = reinterpret_cast<__m256i *>(line + x);
                if (!Over)
                    _mm256_storeu_si256(at, colour);
                else if (!_mm256_testz_si256(colour, _mm256_set1_epi32(int(0xFF000000u)))) // wholly clear: nothing to lay
                    _mm256_storeu_si256(at, overEight(colour, _mm256_loadu_si256(at)));
            }
        for (; x < to; x += 8, dx = _mm256_add_ps(dx, eight)) {
            alignas(32) uint colour[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(colour), shineOf8<Pieces, Over, Grey>(w, dx, dy2));
            layPixels<Over>(line, x, std::min(8, to - x), colour, coverage);
        }
    }
}

template <bool Over, int... Counts>
void paintRowOf(int pieces, std::integer_sequence<int, Counts...>, const Shine &s, const Lanes &lanes, uint *line, float dy, int count,
                const CoverageRun *runs)
{
    const bool wide = wideLanes();
    if (wide && Over && s.grey)
        ((pieces == Counts ? paintRowWide<Counts, Over, true>(s, lanes, line, dy, count, runs) : void()), ...);
    else if (wide)
        ((pieces == Counts ? paintRowWide<Counts, Over, false>(s, lanes, line, dy, count, runs) : void()), ...);
    else
        ((pieces == Counts ? paintRow<Counts, Over>(s, lanes, line, dy, count, runs) : void()), ...);
}

void paintRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Fill &f = *static_cast<const Fill *>(user);
    const Shine &s = *f.shine;
    if (row < s.clip.top() || row > s.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(s.bits + row * s.stride);
    const float dy = (float(row) + 0.5f - s.cy) * s.perY;
    if (s.over)
        paintRowOf<true>(s.pieces, std::make_integer_sequence<int, kMostStops>(), s, f.lanes, line, dy, count, runs);
    else
        paintRowOf<false>(s.pieces, std::make_integer_sequence<int, kMostStops>(), s, f.lanes, line, dy, count, runs);
}

Lanes lanesOf(const Shine &s)
{
    Lanes l;
    l.perX = _mm_set1_ps(s.perX);
    for (int c = 0; c < 4; ++c)
        l.first[c] = _mm_set1_ps(s.first[c] + 0.5f); // the half rounds to the nearest level
    for (int i = 0; i < s.pieces; ++i) {
        l.start[i] = _mm_set1_ps(s.start[i]);
        l.length[i] = _mm_set1_ps(s.length[i]);
        for (int c = 0; c < 4; ++c)
            l.slope[i][c] = _mm_set1_ps(s.slope[i][c]);
    }
    l.pieces = s.pieces;
    return l;
}

// A stop's channels, blue first, premultiplied as Qt's table takes them.
std::array<int, 4> channelsOf(const QColor &colour)
{
    const QRgb p = qPremultiply(colour.rgba());
    return {int(qBlue(p)), int(qGreen(p)), int(qRed(p)), int(qAlpha(p))};
}

// The pieces of `stops` as the colour table lays them: a step past a stop takes the next piece.
bool describe(const QGradientStops &stops, Shine &s)
{
    if (stops.size() > kMostStops)
        return false;
    const std::array<int, 4> first = channelsOf(stops.first().second);
    for (int c = 0; c < 4; ++c)
        s.first[c] = float(first[c]);
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const double from = stops[i - 1].first, to = stops[i].first;
        if (!(to > from))
            continue; // no step lies within it
        const std::array<int, 4> a = channelsOf(stops[i - 1].second), b = channelsOf(stops[i].second);
        const int k = s.pieces++;
        s.start[k] = float(from);
        s.length[k] = float(to - from);
        for (int c = 0; c < 4; ++c)
            s.slope[k][c] = float((b[size_t(c)] - a[size_t(c)]) / (to - from));
    }
    return true;
}

} // namespace

bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops)
{
    const auto declined = [&] { return radialFillFromTable(painter, path, centre, radius, stops); };
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || stops.isEmpty() || !(radius > 0) || !std::isfinite(radius))
        return declined();
    bool over = false;
    for (const QGradientStop &stop : stops) {
        if (!(stop.first >= 0 && stop.first <= 1))
            return declined();
        over = over || stop.second.alpha() != 255;
    }
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return declined();
    // Qt's table of the opaque colours is only used for a round gradient.
    if (!over && std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return declined();
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return declined();
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    if (!(std::abs(onDevice.left()) < 1e5) || !(std::abs(onDevice.right()) < 1e5) || !(std::abs(onDevice.top()) < 1e5)
        || !(std::abs(onDevice.bottom()) < 1e5))
        return declined();
    Shine s;
    if (!describe(stops, s))
        return declined();
    s.over = over;
    s.grey = std::all_of(stops.begin(), stops.end(), [](const QGradientStop &stop) {
        const std::array<int, 4> c = channelsOf(stop.second);
        return c[0] == c[3] && c[1] == c[3] && c[2] == c[3];
    });
    s.bits = target.image->bits();
    s.stride = target.image->bytesPerLine();
    s.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPointF c = device.map(centre);
    s.cx = float(c.x());
    s.cy = float(c.y());
    s.perX = float(1 / (radius * device.m11()));
    s.perY = float(1 / (radius * device.m22()));
    if (s.clip.isEmpty())
        return true;
    Fill fill{&s, lanesOf(s)};
    return renderCoverage(path, device, s.clip, paintRuns, &fill);
}

} // namespace zq::kit
