/*
 * Fills a path with a light that fades linearly from its centre to nothing at its radius, writing
 * straight into the painter's premultiplied image. fillFadingLight first checks that painter,
 * transform and target suit this, and returns false with nothing drawn if they don't. It then
 * gathers the light in device pixels into a Light, which renderCoverage hands to layRuns with the
 * path's coverage runs. layRuns crops each run to the disc and lays it eight pixels at a time
 * where the processor allows, the remainder singly.
 */
#include "zq_raster/raster.h"

#include "zq_paint/lanes.h"
#include "zq_raster/coverage/coverage_raster_p.h"
#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

struct Light {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    // Inclusive device pixels; the cropping in layRuns against it is what bounds every write
    // through `bits`.
    QRect clip;
    float cx = 0, cy = 0, radius = 0, perRadius = 0;
    float colour[4] = {}; // premultiplied, blue first, in levels
};

// One pixel: the light `level` (0..1 of the middle's) at `coverage`, laid over `d`.
inline quint32 over(quint32 d, const float colour[4], float level)
{
    quint32 s = 0;
    for (int c = 0; c < 4; ++c)
        s |= quint32(colour[c] * level + 0.5f) << (8 * c);
    // What the light's alpha leaves of the pixel below is kept: an alpha of 128 keeps 127/255 of
    // `d`. This needs `colour` premultiplied, so that no channel's sum carries into the next.
    return s + byteMul(d, 255 - (s >> 24));
}

void layNarrow(quint32 *line, int from, int to, float dy2, float coverage, const Light &g)
{
    for (int x = from; x < to; ++x) {
        // Distance is measured from the pixel's centre, hence the half; `dy2` is already squared
        // and the same along the row.
        const float dx = float(x) + 0.5f - g.cx;
        const float level = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy2) * g.perRadius) * coverage;
        if (level > 0)
            line[x] = over(line[x], g.colour, level);
    }
}

// The channels of two pixels of `level`, picked into the two halves.
__attribute__((target("avx2"))) inline __m256i channels(__m256 k, __m256 level, __m256i pick, __m256 half)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(k, _mm256_permutevar8x32_ps(level, pick)), half));
}

// Eight pixels at a time; the halves hold pixels i and i + 4, so that packing, which works within
// each half, puts the eight in their order. Returns where it stopped.
__attribute__((target("avx2"))) int layWide(quint32 *line, int from, int to, float dy2, float coverage, const Light &g)
{
    const __m256 k = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(g.colour)), half = _mm256_set1_ps(0.5f);
    const __m256 rows = _mm256_set1_ps(dy2), per = _mm256_set1_ps(g.perRadius), eight = _mm256_set1_ps(8.0f);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), cover = _mm256_set1_ps(coverage);
    // Each pick repeats one pixel's level over its four channels, pixel i in the low half and i +
    // 4 in the high.
    const __m256i pick0 = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), pick1 = _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5);
    const __m256i pick2 = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), pick3 = _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
    __m256 dx = _mm256_add_ps(_mm256_set1_ps(float(from) + 0.5f - g.cx), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256 d = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), rows)), per);
        // Stepped before the skip below, so that `dx` still matches `x` after a `continue`.
        dx = _mm256_add_ps(dx, eight);
        const __m256 level = _mm256_mul_ps(_mm256_max_ps(zero, _mm256_sub_ps(one, d)), cover);
        const __m256i source = _mm256_packus_epi16(_mm256_packs_epi32(channels(k, level, pick0, half), channels(k, level, pick1, half)),
                                                   _mm256_packs_epi32(channels(k, level, pick2, half), channels(k, level, pick3, half)));
        // Eight sources of zero would leave the pixels as they are, so the load and store are
        // spared.
        if (_mm256_testz_si256(source, source))
            continue;
        auto *at = reinterpret_cast<__m256i *>(line + x);
        _mm256_storeu_si256(at, overEight(source, _mm256_loadu_si256(at)));
    }
    return x;
}

void layRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Light &g = *static_cast<const Light *>(user);
    if (row < g.clip.top() || row > g.clip.bottom())
        return;
    const float dy = float(row) + 0.5f - g.cy, dy2 = dy * dy;
    // The row misses the disc; leaving here also keeps the root below from a negative argument.
    if (dy2 >= g.radius * g.radius)
        return;
    // Only the light's disc on this row adds anything.
    const float half = std::sqrt(g.radius * g.radius - dy2);
    // `left` is included and `right` is not. With a centre at 10 and a half width of 3.2 they are
    // 6 and 15; the spare pixels at the ends get a level of 0 and stay unchanged.
    const int left = std::max(g.clip.left(), int(std::floor(g.cx - half))), right = std::min(g.clip.right() + 1, int(std::ceil(g.cx + half)) + 1);
    auto *line = reinterpret_cast<quint32 *>(g.bits + row * g.stride);
    const bool wide = wideLanes();
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from || runs[i].coverage == 0)
            continue;
        const float coverage = float(runs[i].coverage) / 255.0f;
        // A run of 21 pixels gets 16 here and the last 5 from layNarrow; without wide lanes
        // layNarrow takes them all.
        const int rest = wide ? layWide(line, from, to, dy2, coverage, g) : from;
        if (rest < to)
            layNarrow(line, rest, to, dy2, coverage, g);
    }
}

} // namespace

bool fillFadingLight(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QColor &colour)
{
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || !(radius > 0) || !std::isfinite(radius))
        return false;
    const QTransform t = painter.deviceTransform();
    const std::optional<double> round = roundScale(t);
    const double scale = round.value_or(0);
    const double deviceRadius = radius * scale;
    if (!round || !(deviceRadius > 0) || deviceRadius > 16384)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QPointF c = t.map(centre);
    // Written as negated comparisons so that a NaN is refused too.
    if (!(std::abs(c.x()) < 1e5) || !(std::abs(c.y()) < 1e5))
        return false;
    Light g;
    g.bits = target.image->bits();
    g.stride = target.image->bytesPerLine();
    g.cx = float(c.x());
    g.cy = float(c.y());
    g.radius = float(deviceRadius);
    g.perRadius = float(1 / deviceRadius);
    const double alpha = colour.alphaF();
    // Blue first matches the byte order that `over` builds by shifting: red 200 at alpha 0.5
    // becomes 100, with 127.5 for alpha itself.
    const float k[4] = {float(colour.blue() * alpha), float(colour.green() * alpha), float(colour.red() * alpha), float(255 * alpha)};
    std::copy(k, k + 4, g.colour);
    const QRect disc(QPoint(int(std::floor(c.x() - deviceRadius)), int(std::floor(c.y() - deviceRadius))),
                     QPoint(int(std::ceil(c.x() + deviceRadius)), int(std::ceil(c.y() + deviceRadius))));
    // Control points enclose the curve, so their bounds are a cheap outer limit; the extra pixel
    // on each side leaves room for antialiased edges.
    g.clip = target.clip & disc & t.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    // Nothing to lay counts as done, so the answer is true.
    if (g.clip.isEmpty() || alpha <= 0)
        return true;
    return renderCoverage(path, t, g.clip, layRuns, &g);
}

} // namespace zq
