/*
 * Paints a round gradient of opaque colours into the target image's own pixels, through
 * antialiased coverage runs. The entry point turns away painters and shapes it cannot handle, then
 * gathers the pixels, clip, centre, scale and colour table into one record. That record travels
 * through renderCoverage to the row callback, which turns pixel distances into table entries four
 * at a time. Colour tables outlive a fill and are shared by later fills with equal stops.
 */
#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>
#include <emmintrin.h>

namespace zq::kit {
namespace {

// Qt's table of a gradient's colours: the colour at i / (kTable − 1) of the way, looked up at the
// nearest entry.
constexpr int kTable = 1024;

// Borrows both the image's pixels and the table, so it must not outlast the fill it was made for.
// Centre and clip are in device pixels.
struct Gradient {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    float cx = 0, cy = 0, perRadius = 0;
    const uint *table = nullptr;
};

// The colours along the stops, straight between them and padded beyond.
void fillTable(uint *table, const QGradientStops &stops)
{
    size_t next = 0;
    for (int i = 0; i < kTable; ++i) {
        const double at = double(i) / (kTable - 1);
        // Places only rise, so `next` never goes back, which needs stops in ascending order. With
        // two stops at 0.5, entry 511 (0.4995) still blends towards the first and entry 512
        // (0.5005) starts from the second: a hard edge.
        while (next < size_t(stops.size()) && stops[qsizetype(next)].first < at)
            ++next;
        QColor colour;
        if (next == 0) {
            colour = stops.first().second;
        } else if (next == size_t(stops.size())) {
            colour = stops.last().second;
        } else {
            const QGradientStop &a = stops[qsizetype(next - 1)], &b = stops[qsizetype(next)];
            const double f = b.first > a.first ? (at - a.first) / (b.first - a.first) : 1.0;
            auto lerp = [&](int x, int y) { return int(std::lround(x + (y - x) * f)); };
            colour = QColor(lerp(a.second.red(), b.second.red()), lerp(a.second.green(), b.second.green()),
                            lerp(a.second.blue(), b.second.blue()));
        }
        table[i] = colour.rgba() | 0xFF000000u;
    }
}

// The table of a gradient's stops, made once: a scene fills the same few gradients frame after frame.
const uint *tableOf(const QGradientStops &stops)
{
    using Key = std::vector<std::pair<double, QRgb>>;
    static std::map<Key, std::array<uint, kTable>> tables;
    Key key;
    key.reserve(size_t(stops.size()));
    for (const QGradientStop &stop : stops)
        key.emplace_back(stop.first, stop.second.rgba());
    auto it = tables.find(key);
    if (it == tables.end()) {
        // Clearing frees every table, so a returned pointer holds only until a later call with new
        // stops. Mere insertion leaves the map's other entries where they are.
        if (tables.size() >= 64)
            tables.clear();
        it = tables.emplace(std::move(key), std::array<uint, kTable>{}).first;
        fillTable(it->second.data(), stops);
    }
    return it->second.data();
}

// Four pixels' colours from their distances to the centre, in radii.
inline void colours(const Gradient &g, __m128 t, uint *out)
{
    // Capping at 1 pads beyond the radius, and the added half makes truncation round to nearest: t
    // = 0.5 gives 511.5 + 0.5, entry 512.
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_min_ps(t, _mm_set1_ps(1.0f)), _mm_set1_ps(kTable - 1)), _mm_set1_ps(0.5f));
    alignas(16) int index[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(index), _mm_cvttps_epi32(scaled));
    for (int k = 0; k < 4; ++k)
        out[k] = g.table[std::clamp(index[k], 0, kTable - 1)];
}

void paintRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Gradient &g = *static_cast<const Gradient *>(user);
    if (row < g.clip.top() || row > g.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(g.bits + row * g.stride);
    const float dy = float(row) + 0.5f - g.cy;
    const __m128 dy2 = _mm_set1_ps(dy * dy), per = _mm_set1_ps(g.perRadius), four = _mm_set1_ps(4.0f);
    const int left = g.clip.left(), right = g.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        // Offsets of four neighbouring pixel centres: from 10 with the centre at 12, they are
        // -1.5, -0.5, 0.5 and 1.5.
        __m128 dx = _mm_add_ps(_mm_set1_ps(float(from) + 0.5f - g.cx), _mm_setr_ps(0, 1, 2, 3));
        for (int x = from; x < to; x += 4) {
            const __m128 t = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), per);
            dx = _mm_add_ps(dx, four);
            alignas(16) uint colour[4];
            colours(g, t, colour);
            // The last block may be short; four colours are still worked out, but only `n` are
            // written, so nothing past the run changes.
            const int n = std::min(4, to - x);
            if (coverage == 255 && n == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), _mm_load_si128(reinterpret_cast<const __m128i *>(colour)));
                continue;
            }
            for (int k = 0; k < n; ++k)
                line[x + k] = coverage == 255 ? colour[k] : byteMul(colour[k], coverage) + byteMul(line[x + k], 255 - coverage);
        }
    }
}

} // namespace

bool radialFillFromTable(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops)
{
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || stops.isEmpty() || !(radius > 0) || !std::isfinite(radius))
        return false;
    for (const QGradientStop &stop : stops)
        if (stop.second.alpha() != 255)
            return false;
    const QTransform device = painter.deviceTransform();
    // One `perRadius` serves both axes, so the scales must agree; this also keeps m22 positive.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    // Written as negated comparisons so that NaN is refused too.
    if (!(std::abs(onDevice.left()) < 1e5) || !(std::abs(onDevice.right()) < 1e5) || !(std::abs(onDevice.top()) < 1e5)
        || !(std::abs(onDevice.bottom()) < 1e5))
        return false;
    Gradient g;
    g.bits = target.image->bits();
    g.stride = target.image->bytesPerLine();
    g.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPointF c = device.map(centre);
    g.cx = float(c.x());
    g.cy = float(c.y());
    // Radius 50 at scale 2 gives 0.01, so a pixel 25 away lies at t = 0.25.
    g.perRadius = float(1 / (radius * device.m11()));
    g.table = tableOf(stops);
    // Nothing visible counts as done, not as declined.
    if (g.clip.isEmpty())
        return true;
    return renderCoverage(path, device, g.clip, paintRuns, &g);
}

} // namespace zq::kit
