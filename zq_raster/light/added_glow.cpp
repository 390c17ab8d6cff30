#include "zq_raster/raster.h"

#include "zq_paint/lanes.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zq {

#if defined(__SSE2__)

namespace {

// The kit's small glows, kept pictures of a few hundred pixels, cost less than setting up one here.
constexpr double kLeastRadius = 12;

// The light is worked out exactly on a grid of points this many device pixels apart at most about
// the middle, and straight between them: across a wide glow it changes by a fraction of a level a
// pixel.
constexpr int kWidestStep = 32;
// Away from the middle, where the light bends less, up to this many.
constexpr int kCoarsestStep = 128;
// Narrower steps gain too little over the kit's kept pictures.
constexpr int kNarrowestStep = 4;
// The most the light may miss by between the grid's points, in levels: at the bright middle,
// where the profile's point lies between four of them, and on the coarser grid away from it.
constexpr double kMostMissed = 1.0;

// 1 at the centre, 0.45 at 0.4 of the radius, 0 at the rim: two straight pieces, the larger of
// which holds.
inline float profile(float d)
{
    return std::max(0.0f, std::max(1.0f - 1.375f * d, 0.75f - 0.75f * d));
}

// The light of a glow on a grid: node (i, j) at the centre of device pixel
// (left + i · step, top + j · step), its channels (blue, green, red, alpha: the order of a pixel's
// bytes) in 256ths of a level with half a level added, so that dropping the fraction rounds.
struct Grid {
    int left = 0, top = 0, step = 1, shift = 0, columns = 0, rows = 0;
    std::vector<float> nodes; // columns × rows × 4

    const float *at(int i, int j) const { return nodes.data() + (size_t(j) * size_t(columns) + size_t(i)) * 4; }
};

// `colour`: the light's channels at full strength in 256ths of a level, blue first.
void fillGrid(Grid &grid, double cx, double cy, double radius, const float colour[4])
{
    grid.nodes.resize(size_t(grid.columns) * size_t(grid.rows) * 4);
    const float perRadius = float(1 / radius);
    for (int j = 0; j < grid.rows; ++j) {
        const float dy = float(grid.top + j * grid.step + 0.5 - cy), dy2 = dy * dy;
        float *out = grid.nodes.data() + size_t(j) * size_t(grid.columns) * 4;
        for (int i = 0; i < grid.columns; ++i) {
            const float dx = float(grid.left + i * grid.step + 0.5 - cx);
            const float p = profile(std::sqrt(dx * dx + dy2) * perRadius);
            for (int c = 0; c < 4; ++c)
                out[4 * i + c] = colour[c] * p + 128;
        }
    }
}

// Adds `count` pixels whose light is `low` (two pixels) and rises by `one` a pixel (16-bit
// channels, 256ths of a level, within 0..65535 all along).
inline void addRunNarrow(quint32 *row, int count, __m128i low, __m128i one)
{
    const __m128i two = _mm_add_epi16(one, one);
    __m128i high = _mm_add_epi16(low, two);
    const __m128i four = _mm_add_epi16(two, two);
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i light = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
        auto *at = reinterpret_cast<__m128i *>(row + j);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), light));
        low = _mm_add_epi16(low, four);
        high = _mm_add_epi16(high, four);
    }
    if (j < count) {
        // The last one to three pixels, through a small buffer.
        alignas(16) quint32 tail[4] = {0, 0, 0, 0};
        for (int n = j; n < count; ++n)
            tail[n - j] = row[n];
        const __m128i light = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
        _mm_store_si128(reinterpret_cast<__m128i *>(tail), _mm_adds_epu8(_mm_load_si128(reinterpret_cast<const __m128i *>(tail)), light));
        for (int n = j; n < count; ++n)
            row[n] = tail[n - j];
    }
}

// The same eight pixels at a time: packing works within each 128-bit half, so one register holds
// pixels 0, 1, 4, 5 and the other 2, 3, 6, 7.
__attribute__((target("avx2"))) void addRunWide(quint32 *row, int count, __m128i low, __m128i one)
{
    const __m128i two = _mm_add_epi16(one, one), four = _mm_add_epi16(two, two);
    __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(low), _mm_add_epi16(low, four), 1);
    const __m256i step2 = _mm256_broadcastsi128_si256(two);
    const __m256i step8 = _mm256_broadcastsi128_si256(_mm_add_epi16(four, four));
    __m256i b = _mm256_add_epi16(a, step2);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i light = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        auto *at = reinterpret_cast<__m256i *>(row + j);
        _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), light));
        a = _mm256_add_epi16(a, step8);
        b = _mm256_add_epi16(b, step8);
    }
    if (j < count)
        addRunNarrow(row + j, count - j, _mm256_castsi256_si128(a), one);
}

// Adds `count` pixels whose light starts at the low four lanes of `run` and changes by its high
// four a pixel.
inline void addRun(quint32 *row, int count, __m128i run)
{
    const bool wide = wideLanes();
    const __m128i one = _mm_unpackhi_epi64(run, run);
    const __m128i low = _mm_unpacklo_epi64(run, _mm_add_epi16(run, one));
    if (wide && count >= 8)
        addRunWide(row, count, low, one);
    else
        addRunNarrow(row, count, low, one);
}

// Adds the grid's light to pixels [from, to) of device row y: the nodes' rows either side mixed
// for this row, then straight from node to node along it.
void addRow(quint32 *line, int y, int from, int to, const Grid &g)
{
    const int j = (y - g.top) >> g.shift;
    const __m128 t = _mm_set1_ps(float((y - g.top) & (g.step - 1)) / float(g.step));
    const __m128 perPixel = _mm_set1_ps(1.0f / float(g.step));
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i flip = _mm_setr_epi16(short(0x8000), short(0x8000), short(0x8000), short(0x8000), 0, 0, 0, 0);
    const float *above = g.at(0, j), *below = g.at(0, std::min(j + 1, g.rows - 1));
    auto mixed = [&](int i) {
        const __m128 a = _mm_loadu_ps(above + 4 * i);
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(below + 4 * i), a), t));
    };
    const int first = (from - g.left) >> g.shift, last = (to - 1 - g.left) >> g.shift;
    __m128 here = mixed(first);
    for (int i = first; i <= last; ++i) {
        const __m128 next = mixed(std::min(i + 1, g.columns - 1));
        const __m128 slope = _mm_mul_ps(_mm_sub_ps(next, here), perPixel);
        const int x0 = g.left + (i << g.shift);
        const int a = std::max(from, x0), b = std::min(to, x0 + g.step);
        const __m128 start = _mm_add_ps(here, _mm_mul_ps(slope, _mm_set1_ps(float(a - x0))));
        // Both truncated: a falling run ends at most a step below its end, which the half level
        // added to every node keeps above zero; the start is shifted into a signed 16 bits and back.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(_mm_cvttps_epi32(start), bias), _mm_cvttps_epi32(slope));
        addRun(line + a, b - a, _mm_xor_si128(packed, flip));
        here = next;
    }
}

// A glow as it lands on the painter's picture, or why it does not.
struct Placed {
    enum { Drawn, Nothing, Refused } outcome = Refused;
    QImage *image = nullptr;
    QPointF centre;        // device pixels
    double radius = 0;     // of the light, device pixels
    double brightest = 0;  // the strongest channel at the middle, in levels
    float colour[4] = {};  // the channels at full light in levels, blue first
    QRect area;            // the pixels the light reaches within the clip
};

// The least radius of light, in device pixels, that adds anything at all (as the kit's glows).
constexpr double kFaintestRadius = 0.25;

Placed place(QPainter &painter, const QColor &colour, double x, double y, double r, double least = kLeastRadius)
{
    Placed g;
    if (literalDrawing())
        return g;
    const DeviceTarget target = deviceTarget(painter);
    g.image = target.image;
    if (!g.image)
        return g;
    const QTransform t = painter.deviceTransform();
    const std::optional<double> round = roundScale(t);
    const double scale = round.value_or(0);
    g.radius = 1.6 * r * scale;
    if (!round || !std::isfinite(g.radius) || g.radius < least || g.radius > 16384)
        return g;
    const double strength = std::clamp(colour.alphaF() * painter.opacity(), 0.0, 1.0);
    if (!(strength > 0) || g.radius < kFaintestRadius) {
        g.outcome = Placed::Nothing;
        return g;
    }
    g.centre = t.map(QPointF(x, y));
    if (!std::isfinite(g.centre.x()) || !std::isfinite(g.centre.y()) || std::abs(g.centre.x()) > 1e6 || std::abs(g.centre.y()) > 1e6)
        return g;
    const float k[4] = {float(colour.blue() * strength), float(colour.green() * strength), float(colour.red() * strength),
                        float(255 * strength)};
    std::copy(k, k + 4, g.colour);
    g.brightest = 255 * strength; // no channel outshines the alpha
    const QRect clip = target.clip;
    // Beyond where the brightest channel rounds to nothing there is nothing to add.
    const double reach = g.radius * std::clamp(1 - 0.5 / (0.75 * g.brightest), 0.4, 1.0) + 1;
    const QPointF c = g.centre;
    g.area = QRect(QPoint(int(std::floor(c.x() - reach)), int(std::floor(c.y() - reach))),
                   QPoint(int(std::ceil(c.x() + reach)), int(std::ceil(c.y() + reach))))
             & clip;
    g.outcome = g.area.isEmpty() ? Placed::Nothing : Placed::Drawn;
    return g;
}

// Calls add(row, from, to) for the pixels of each row of the glow's area within [top, bottom)
// that its light reaches.
template <typename Add>
void eachRun(const Placed &g, Add &&add, int top = std::numeric_limits<int>::min(), int bottom = std::numeric_limits<int>::max())
{
    const double reach = g.radius * std::clamp(1 - 0.5 / (0.75 * g.brightest), 0.4, 1.0) + 1;
    const QPointF c = g.centre;
    for (int row = std::max(top, g.area.top()), last = std::min(bottom - 1, g.area.bottom()); row <= last; ++row) {
        const double dy = row + 0.5 - c.y();
        if (std::abs(dy) >= reach)
            continue;
        const double half = std::sqrt(reach * reach - dy * dy);
        const int from = std::max(g.area.left(), int(std::floor(c.x() - half)));
        const int to = std::min(g.area.right() + 1, int(std::ceil(c.x() + half)) + 1);
        if (to > from)
            add(row, from, to);
    }
}

// A glow's light on two grids: a coarse one over its whole area and, where the coarse one would
// miss by more than it may near the middle, a fine one over a square about it.
struct Grids {
    Grid coarse, fine;
    QRect fineArea; // device pixels; empty when the coarse grid serves everywhere
    // A grid whose steps are this narrow costs more to lay a row of than the light worked out at
    // every pixel: the middle (or the whole glow) is then worked out exactly.
    bool exactMiddle = false, exactAll = false;
    double cx = 0, cy = 0;
    float perRadius = 0;
    float colour[4] = {};
};

// Segments of fewer pixels cost more to set up than the light costs worked out at every pixel.
constexpr int kCheapestStep = 16;

// Adds the light worked out at every pixel of [from, to) of device row y.
void addExactSpan(quint32 *line, int y, int from, int to, const Grids &grids);

void layGrid(Grid &grid, const QRect &area, int step, const Placed &g)
{
    grid.step = step;
    grid.shift = 0;
    while ((1 << grid.shift) < step)
        ++grid.shift;
    grid.left = area.left();
    grid.top = area.top();
    grid.columns = (area.width() + step - 1) / step + 1;
    grid.rows = (area.height() + step - 1) / step + 1;
    const float k[4] = {256 * g.colour[0], 256 * g.colour[1], 256 * g.colour[2], 256 * g.colour[3]};
    fillGrid(grid, g.centre.x(), g.centre.y(), g.radius, k);
}

// The grids of a placed glow, or false where its bright middle is too narrow for one.
bool makeGrids(const Placed &g, Grids &grids)
{
    // Between grid points the light follows a straight line; the profile's point at the middle is
    // where that misses most, by its slope (1.375 of the brightest channel a radius) times half a
    // step.
    const double slope = 1.375 * g.brightest / g.radius;
    int fine = kWidestStep;
    while (fine >= kNarrowestStep && slope * fine / 2 > kMostMissed)
        fine /= 2;
    if (fine < kNarrowestStep)
        return false;
    // Away from the middle the light bends only gently: a step s misses by at most s² / 8 times
    // its bend, slope / ρ at ρ from the middle; by a quarter step times the change of slope where
    // the profile's pieces meet (at most 0.75 of the brightest channel a radius, at the rim); and
    // the slope along a row, truncated to 256ths of a level, by s / 256 at a step's end. The fine
    // grid serves within ρ0 of the middle, where the bend alone would miss by half a level.
    auto missed = [&](double step) {
        return 0.75 * g.brightest / g.radius * step / 4 + step * step / 8 * slope / (0.4 * g.radius) + step / 256;
    };
    int coarse = fine;
    while (coarse < kCoarsestStep && missed(2 * coarse) <= kMostMissed)
        coarse *= 2;
    grids.cx = g.centre.x();
    grids.cy = g.centre.y();
    grids.perRadius = float(1 / g.radius);
    std::copy(g.colour, g.colour + 4, grids.colour);
    grids.exactAll = coarse < kCheapestStep;
    grids.exactMiddle = fine < kCheapestStep;
    grids.fineArea = QRect();
    if (grids.exactAll)
        return true;
    layGrid(grids.coarse, g.area, coarse, g);
    if (coarse > fine) {
        const double reach = double(coarse) * coarse / 8 * slope / 0.5 + coarse;
        const QPointF c = g.centre;
        grids.fineArea = QRect(QPoint(int(std::floor(c.x() - reach)), int(std::floor(c.y() - reach))),
                               QPoint(int(std::ceil(c.x() + reach)), int(std::ceil(c.y() + reach))))
                         & g.area;
        if (!grids.fineArea.isEmpty() && !grids.exactMiddle)
            layGrid(grids.fine, grids.fineArea, fine, g);
    }
    return true;
}

// Adds the light to pixels [from, to) of device row y, from the grid that serves each.
void addSpan(quint32 *line, int y, int from, int to, const Grids &grids)
{
    if (grids.exactAll) {
        addExactSpan(line, y, from, to, grids);
        return;
    }
    const QRect &box = grids.fineArea;
    if (box.isEmpty() || y < box.top() || y > box.bottom() || to <= box.left() || from > box.right()) {
        addRow(line, y, from, to, grids.coarse);
        return;
    }
    const int a = std::max(from, box.left()), b = std::min(to, box.right() + 1);
    if (a > from)
        addRow(line, y, from, a, grids.coarse);
    if (grids.exactMiddle)
        addExactSpan(line, y, a, b, grids);
    else
        addRow(line, y, a, b, grids.fine);
    if (to > b)
        addRow(line, y, b, to, grids.coarse);
}

// Adds the light worked out at every pixel of [from, to) of one row: four pixels at a time.
void addExactRow(quint32 *line, int from, int to, float dx0, float dy2, float perRadius, const float colour[4])
{
    const __m128 k = _mm_loadu_ps(colour), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 steep = _mm_set1_ps(1.375f), gentle = _mm_set1_ps(0.75f), one = _mm_set1_ps(1.0f);
    const __m128 rows = _mm_set1_ps(dy2), per = _mm_set1_ps(perRadius), four = _mm_set1_ps(4.0f);
    __m128 dx = _mm_add_ps(_mm_set1_ps(dx0), _mm_setr_ps(0, 1, 2, 3));
    for (int x = from; x < to; x += 4) {
        const __m128 d = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), rows)), per);
        const __m128 p = _mm_max_ps(zero, _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(steep, d)), _mm_mul_ps(gentle, _mm_sub_ps(one, d))));
        auto pixel = [&](__m128 level) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(k, level), half)); };
        const __m128i lo = _mm_packs_epi32(pixel(_mm_shuffle_ps(p, p, 0x00)), pixel(_mm_shuffle_ps(p, p, 0x55)));
        const __m128i hi = _mm_packs_epi32(pixel(_mm_shuffle_ps(p, p, 0xAA)), pixel(_mm_shuffle_ps(p, p, 0xFF)));
        const __m128i light = _mm_packus_epi16(lo, hi);
        if (to - x >= 4) {
            auto *at = reinterpret_cast<__m128i *>(line + x);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), light));
        } else {
            alignas(16) quint32 tail[4] = {0, 0, 0, 0};
            for (int n = x; n < to; ++n)
                tail[n - x] = line[n];
            _mm_store_si128(reinterpret_cast<__m128i *>(tail), _mm_adds_epu8(_mm_load_si128(reinterpret_cast<const __m128i *>(tail)), light));
            for (int n = x; n < to; ++n)
                line[n] = tail[n - x];
        }
        dx = _mm_add_ps(dx, four);
    }
}

// The channels of two pixels of `p`, picked into the two halves.
__attribute__((target("avx2"))) inline __m256i levels(__m256 k, __m256 p, __m256i pick, __m256 half)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(k, _mm256_permutevar8x32_ps(p, pick)), half));
}

// The same eight pixels at a time, to the level: each pixel's light spread over its four
// channels by picking it into both halves, the halves holding pixels i and i + 4 so that packing,
// which works within each half, puts the eight in their order.
__attribute__((target("avx2"))) int addExactRowWide(quint32 *line, int from, int to, float dx0, float dy2, float perRadius,
                                                    const float colour[4])
{
    const __m256 k = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(colour)), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 steep = _mm256_set1_ps(1.375f), gentle = _mm256_set1_ps(0.75f), one = _mm256_set1_ps(1.0f);
    const __m256 rows = _mm256_set1_ps(dy2), per = _mm256_set1_ps(perRadius), eight = _mm256_set1_ps(8.0f);
    const __m256i pick0 = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), pick1 = _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5);
    const __m256i pick2 = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), pick3 = _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
    __m256 dx = _mm256_add_ps(_mm256_set1_ps(dx0), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256 d = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), rows)), per);
        const __m256 p = _mm256_max_ps(zero, _mm256_max_ps(_mm256_sub_ps(one, _mm256_mul_ps(steep, d)), _mm256_mul_ps(gentle, _mm256_sub_ps(one, d))));
        const __m256i light = _mm256_packus_epi16(_mm256_packs_epi32(levels(k, p, pick0, half), levels(k, p, pick1, half)),
                                                  _mm256_packs_epi32(levels(k, p, pick2, half), levels(k, p, pick3, half)));
        auto *at = reinterpret_cast<__m256i *>(line + x);
        _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), light));
        dx = _mm256_add_ps(dx, eight);
    }
    return x;
}

void addExactSpan(quint32 *line, int y, int from, int to, const Grids &grids)
{
    const bool wide = wideLanes();
    const float dy = float(y + 0.5 - grids.cy);
    const int rest = wide ? addExactRowWide(line, from, to, float(from + 0.5 - grids.cx), dy * dy, grids.perRadius, grids.colour) : from;
    if (rest < to)
        addExactRow(line, rest, to, float(rest + 0.5 - grids.cx), dy * dy, grids.perRadius, grids.colour);
}

} // namespace

bool addGlow(QPainter &painter, const QColor &colour, double x, double y, double r, const QRect &covered)
{
    const Placed g = place(painter, colour, x, y, r);
    if (g.outcome != Placed::Drawn)
        return g.outcome == Placed::Nothing;
    thread_local Grids grids;
    if (!makeGrids(g, grids))
        return false;
    uchar *bits = g.image->bits();
    const qsizetype stride = g.image->bytesPerLine();
    eachRun(g, [&](int row, int from, int to) {
        auto *line = reinterpret_cast<quint32 *>(bits + row * stride);
        auto add = [&](int a, int b) {
            if (b > a)
                addSpan(line, row, a, b, grids);
        };
        if (row >= covered.top() && row <= covered.bottom() && covered.left() < to && covered.right() >= from) {
            add(from, std::min(to, covered.left()));
            add(std::max(from, covered.right() + 1), to);
        } else {
            add(from, to);
        }
    });
    return true;
}

struct GlowInRows::Ready {
    Placed placed;
    Grids grids;
};

GlowInRows::GlowInRows() = default;
GlowInRows::~GlowInRows() = default;
GlowInRows::GlowInRows(GlowInRows &&) noexcept = default;
GlowInRows &GlowInRows::operator=(GlowInRows &&) noexcept = default;

bool GlowInRows::prepare(QPainter &painter, const QColor &colour, double x, double y, double r)
{
    _ready.reset();
    Placed g = place(painter, colour, x, y, r);
    if (g.outcome != Placed::Drawn)
        return g.outcome == Placed::Nothing;
    auto ready = std::make_unique<Ready>();
    if (!makeGrids(g, ready->grids))
        return false;
    ready->placed = g;
    _ready = std::move(ready);
    return true;
}

void GlowInRows::add(int top, int bottom) const
{
    if (!_ready)
        return;
    const Placed &g = _ready->placed;
    uchar *bits = g.image->bits();
    const qsizetype stride = g.image->bytesPerLine();
    eachRun(
        g, [&](int row, int from, int to) { addSpan(reinterpret_cast<quint32 *>(bits + row * stride), row, from, to, _ready->grids); }, top,
        bottom);
}

namespace {

bool addExactly(QPainter &painter, const QColor &colour, double x, double y, double r, double least)
{
    const Placed g = place(painter, colour, x, y, r, least);
    if (g.outcome != Placed::Drawn)
        return g.outcome == Placed::Nothing;
    uchar *bits = g.image->bits();
    const qsizetype stride = g.image->bytesPerLine();
    const float perRadius = float(1 / g.radius);
    const bool wide = wideLanes();
    eachRun(g, [&](int row, int from, int to) {
        const float dy = float(row + 0.5 - g.centre.y());
        auto *line = reinterpret_cast<quint32 *>(bits + row * stride);
        const int rest = wide ? addExactRowWide(line, from, to, float(from + 0.5 - g.centre.x()), dy * dy, perRadius, g.colour) : from;
        if (rest < to)
            addExactRow(line, rest, to, float(rest + 0.5 - g.centre.x()), dy * dy, perRadius, g.colour);
    });
    return true;
}

} // namespace

bool addGlowExactly(QPainter &painter, const QColor &colour, double x, double y, double r)
{
    return addExactly(painter, colour, x, y, r, kLeastRadius);
}

bool addSmallGlow(QPainter &painter, const QColor &colour, double x, double y, double r)
{
    return addExactly(painter, colour, x, y, r, 0);
}

#else

bool addGlow(QPainter &, const QColor &, double, double, double, const QRect &)
{
    return false;
}

bool addGlowExactly(QPainter &, const QColor &, double, double, double)
{
    return false;
}

bool addSmallGlow(QPainter &, const QColor &, double, double, double)
{
    return false;
}

struct GlowInRows::Ready {
};

GlowInRows::GlowInRows() = default;
GlowInRows::~GlowInRows() = default;
GlowInRows::GlowInRows(GlowInRows &&) noexcept = default;
GlowInRows &GlowInRows::operator=(GlowInRows &&) noexcept = default;

bool GlowInRows::prepare(QPainter &, const QColor &, double, double, double)
{
    return false;
}

void GlowInRows::add(int, int) const {}

#endif

} // namespace zq
