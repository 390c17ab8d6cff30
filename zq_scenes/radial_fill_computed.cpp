/*
 * Fills a path with an opaque radial gradient by working out each pixel's colour from its distance
 * to the centre. radialFill checks the painter, the stops and the transform, and leaves what does
 * not suit to radialFillFromTable. describe turns the stops into a Shine, lanesOf spreads its
 * numbers over registers, and renderCoverage hands the outline's coverage runs to paintRuns row by
 * row. From there paintRowOf picks the row painter for the number of pieces and the processor. The
 * Shine and the Fill live on radialFill's stack, so they serve only during that call.
 */
#include "zq_scenes/radial_fill.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/scene_sprites.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <immintrin.h>

namespace zq::kit {
namespace {

// The steps of the colour table: a pixel takes the colour at the nearest of these.
constexpr float kSteps = 1023;
// Six stops make at most five pieces, so the arrays have room to spare and paintRowOf needs
// versions for 0 to 5 pieces only.
constexpr int kMostStops = 6;

// The gradient as a first colour plus, for each piece between two stops, a slope that applies
// from where the piece starts up to its length: the colour at u is
// first + Σ slope · clamp(u − start, 0, length), which is the pieces' colours, padded at both ends.
struct Shine {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // The centre is in device pixels, and perRadius is one over the radius in device pixels: a
    // distance times perRadius is 1 at the rim.
    float cx = 0, cy = 0, perRadius = 0;
    int pieces = 0;
    float first[3] = {};
    float start[kMostStops] = {}, length[kMostStops] = {};
    // Colour levels per whole radius, in the order red, green, blue.
    float slope[kMostStops][3] = {};
};

// A Shine's numbers spread over four lanes, once a fill.
struct Lanes {
    __m128 perRadius, first[3];
    __m128 start[kMostStops], length[kMostStops], slope[kMostStops][3];
    int pieces;
};

// Gives four opaque pixels for the horizontal distances `dx`; `dy2` is the row's vertical distance
// already squared. Pieces must equal the Shine's count, because lanesOf sets no lanes beyond it.
template <int Pieces>
inline __m128i shineOf(const Lanes &s, __m128 dx, __m128 dy2)
{
    // The limit of 1 is the padding: everything beyond the rim takes the rim's place.
    const __m128 t = _mm_min_ps(_mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), s.perRadius), _mm_set1_ps(1.0f));
    // Adding a half before truncating picks the nearest step: t = 0.5 gives 511.5 + 0.5 = 512, so
    // u becomes 512 / 1023.
    const __m128i step = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(kSteps)), _mm_set1_ps(0.5f)));
    const __m128 u = _mm_mul_ps(_mm_cvtepi32_ps(step), _mm_set1_ps(1 / kSteps));
    __m128 r = s.first[0], g = s.first[1], b = s.first[2];
    for (int i = 0; i < Pieces; ++i) {
        // With red 200 at 0, 100 at 0.4 and 40 at 1, the slopes are -250 and -100. At u = 0.7 the
        // first piece gives its full length 0.4 and the second 0.3, so red is 200 - 100 - 30 = 70.
        const __m128 along = _mm_min_ps(_mm_max_ps(_mm_sub_ps(u, s.start[i]), _mm_setzero_ps()), s.length[i]);
        r = _mm_add_ps(r, _mm_mul_ps(along, s.slope[i][0]));
        g = _mm_add_ps(g, _mm_mul_ps(along, s.slope[i][1]));
        b = _mm_add_ps(b, _mm_mul_ps(along, s.slope[i][2]));
    }
    // Truncation rounds to the nearest level here, since lanesOf has already added the half to the
    // first colour.
    const __m128i ri = _mm_cvttps_epi32(r), gi = _mm_cvttps_epi32(g), bi = _mm_cvttps_epi32(b);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ri, 16), _mm_slli_epi32(gi, 8)), _mm_or_si128(bi, _mm_set1_epi32(int(0xFF000000u))));
}

struct Fill {
    const Shine *shine;
    Lanes lanes;
};

// `line` is the start of the image's row, not of the clip, so a run's x indexes it directly.
template <int Pieces>
void paintRow(const Shine &s, const Lanes &lanes, uint *line, float dy, int count, const CoverageRun *runs)
{
    const __m128 dy2 = _mm_set1_ps(dy * dy), four = _mm_set1_ps(4.0f);
    const int left = s.clip.left(), right = s.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        // The end is one past the last pixel, which is why `right` adds 1 to the clip's inclusive
        // right edge.
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        // The half moves from a pixel's left edge to its centre, where the distance is measured.
        __m128 dx = _mm_add_ps(_mm_set1_ps(float(from) + 0.5f - s.cx), _mm_setr_ps(0, 1, 2, 3));
        int x = from;
        if (coverage == 255)
            for (; x + 4 <= to; x += 4, dx = _mm_add_ps(dx, four))
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), shineOf<Pieces>(lanes, dx, dy2));
        // Takes partly covered runs and the rest of full ones. The colours go through an array so
        // that nothing past the run's end is written: a full run of 10 pixels makes two whole
        // stores above and leaves 2 pixels here.
        for (; x < to; x += 4, dx = _mm_add_ps(dx, four)) {
            alignas(16) uint colour[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(colour), shineOf<Pieces>(lanes, dx, dy2));
            // The two weights add up to 255: a coverage of 64 mixes 64 parts of the new colour
            // with 191 of what is there.
            for (int k = 0; k < std::min(4, to - x); ++k)
                line[x + k] = coverage == 255 ? colour[k] : byteMul(colour[k], coverage) + byteMul(line[x + k], 255 - coverage);
        }
    }
}

// The same eight pixels at a time, on processors that have the wider lanes.
__attribute__((target("avx2"))) inline __m256 wide(__m128 v)
{
    return _mm256_set_m128(v, v);
}

// Keeps the same arithmetic as shineOf, step for step; a change to one belongs in the other, or
// the picture would depend on the processor.
template <int Pieces>
__attribute__((target("avx2"))) inline __m256i shineOf8(const Lanes &s, __m256 dx, __m256 dy2)
{
    const __m256 t = _mm256_min_ps(_mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2)), wide(s.perRadius)),
                                   _mm256_set1_ps(1.0f));
    const __m256i step = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t, _mm256_set1_ps(kSteps)), _mm256_set1_ps(0.5f)));
    const __m256 u = _mm256_mul_ps(_mm256_cvtepi32_ps(step), _mm256_set1_ps(1 / kSteps));
    __m256 r = wide(s.first[0]), g = wide(s.first[1]), b = wide(s.first[2]);
    for (int i = 0; i < Pieces; ++i) {
        const __m256 along = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(u, wide(s.start[i])), _mm256_setzero_ps()), wide(s.length[i]));
        r = _mm256_add_ps(r, _mm256_mul_ps(along, wide(s.slope[i][0])));
        g = _mm256_add_ps(g, _mm256_mul_ps(along, wide(s.slope[i][1])));
        b = _mm256_add_ps(b, _mm256_mul_ps(along, wide(s.slope[i][2])));
    }
    const __m256i ri = _mm256_cvttps_epi32(r), gi = _mm256_cvttps_epi32(g), bi = _mm256_cvttps_epi32(b);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ri, 16), _mm256_slli_epi32(gi, 8)),
                           _mm256_or_si256(bi, _mm256_set1_epi32(int(0xFF000000u))));
}

// paintRow with eight lanes: a full run of 13 pixels makes one whole store and leaves 5 to the
// second loop. It may run only after the processor check in paintRowOf.
template <int Pieces>
__attribute__((target("avx2"))) void paintRowWide(const Shine &s, const Lanes &lanes, uint *line, float dy, int count,
                                                   const CoverageRun *runs)
{
    const __m256 dy2 = _mm256_set1_ps(dy * dy), eight = _mm256_set1_ps(8.0f);
    const int left = s.clip.left(), right = s.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        __m256 dx = _mm256_add_ps(_mm256_set1_ps(float(from) + 0.5f - s.cx), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
        int x = from;
        if (coverage == 255)
            for (; x + 8 <= to; x += 8, dx = _mm256_add_ps(dx, eight))
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + x), shineOf8<Pieces>(lanes, dx, dy2));
        for (; x < to; x += 8, dx = _mm256_add_ps(dx, eight)) {
            alignas(32) uint colour[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(colour), shineOf8<Pieces>(lanes, dx, dy2));
            for (int k = 0; k < std::min(8, to - x); ++k)
                line[x + k] = coverage == 255 ? colour[k] : byteMul(colour[k], coverage) + byteMul(line[x + k], 255 - coverage);
        }
    }
}

// Turns the piece count known at run time into a template argument: the fold compares it with each
// of Counts and calls the one version that matches. A count outside them would draw nothing.
template <int... Counts>
void paintRowOf(int pieces, std::integer_sequence<int, Counts...>, const Shine &s, const Lanes &lanes, uint *line, float dy, int count,
                const CoverageRun *runs)
{
    // Asked once, at the first row painted, and kept for the life of the program.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        ((pieces == Counts ? paintRowWide<Counts>(s, lanes, line, dy, count, runs) : void()), ...);
    else
        ((pieces == Counts ? paintRow<Counts>(s, lanes, line, dy, count, runs) : void()), ...);
}

void paintRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Fill &f = *static_cast<const Fill *>(user);
    const Shine &s = *f.shine;
    // Rows are checked here and columns in the row painters, so a run outside the clip never
    // reaches the image's memory.
    if (row < s.clip.top() || row > s.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(s.bits + row * s.stride);
    paintRowOf(s.pieces, std::make_integer_sequence<int, kMostStops>(), s, f.lanes, line, float(row) + 0.5f - s.cy, count, runs);
}

Lanes lanesOf(const Shine &s)
{
    Lanes l;
    l.perRadius = _mm_set1_ps(s.perRadius);
    for (int c = 0; c < 3; ++c)
        l.first[c] = _mm_set1_ps(s.first[c] + 0.5f); // the half rounds to the nearest level
    for (int i = 0; i < s.pieces; ++i) {
        l.start[i] = _mm_set1_ps(s.start[i]);
        l.length[i] = _mm_set1_ps(s.length[i]);
        for (int c = 0; c < 3; ++c)
            l.slope[i][c] = _mm_set1_ps(s.slope[i][c]);
    }
    l.pieces = s.pieces;
    return l;
}

// The pieces of `stops` as the colour table lays them: a step past a stop takes the next piece.
bool describe(const QGradientStops &stops, Shine &s)
{
    if (stops.size() > kMostStops)
        return false;
    const QColor &first = stops.first().second;
    s.first[0] = float(first.red());
    s.first[1] = float(first.green());
    s.first[2] = float(first.blue());
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const double from = stops[i - 1].first, to = stops[i].first;
        if (!(to > from))
            continue; // no step lies within it
        const QColor &a = stops[i - 1].second, &b = stops[i].second;
        const int k = s.pieces++;
        s.start[k] = float(from);
        s.length[k] = float(to - from);
        const int ends[3][2] = {{a.red(), b.red()}, {a.green(), b.green()}, {a.blue(), b.blue()}};
        // Red falling from 200 to 100 between 0 and 0.4 gives -100 / 0.4 = -250.
        for (int c = 0; c < 3; ++c)
            s.slope[k][c] = float((ends[c][1] - ends[c][0]) / (to - from));
    }
    return true;
}

} // namespace

bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops)
{
    // Declining is not yet a refusal: the table version gets its try, and its answer is what the
    // caller sees.
    const auto declined = [&] { return radialFillFromTable(painter, path, centre, radius, stops); };
    if (SceneSprites::literal() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || stops.isEmpty() || !(radius > 0) || !std::isfinite(radius))
        return declined();
    // Opaque stops are required because the row painters set alpha to 255 and overwrite fully
    // covered pixels. The negated range check also turns away a place that is not a number.
    for (const QGradientStop &stop : stops)
        if (stop.second.alpha() != 255 || !(stop.first >= 0 && stop.first <= 1))
            return declined();
    const QTransform device = painter.deviceTransform();
    // Only a shift and an even, positive scale keep the circles round and upright, so that one
    // perRadius serves both axes.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return declined();
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return declined();
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    // Written as negated comparisons so that NaN declines too. Below 1e5 a float still tells apart
    // 1/128 of a pixel, enough for the pixel centres.
    if (!(std::abs(onDevice.left()) < 1e5) || !(std::abs(onDevice.right()) < 1e5) || !(std::abs(onDevice.top()) < 1e5)
        || !(std::abs(onDevice.bottom()) < 1e5))
        return declined();
    Shine s;
    if (!describe(stops, s))
        return declined();
    s.bits = target.image->bits();
    s.stride = target.image->bytesPerLine();
    s.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPointF c = device.map(centre);
    s.cx = float(c.x());
    s.cy = float(c.y());
    // A radius of 50 at a scale of 2 gives 1 / 100.
    s.perRadius = float(1 / (radius * device.m11()));
    // Nothing of the shape can be seen, which counts as done; false would make the caller fill it
    // again with Qt.
    if (s.clip.isEmpty())
        return true;
    Fill fill{&s, lanesOf(s)};
    return renderCoverage(path, device, s.clip, paintRuns, &fill);
}

} // namespace zq::kit
