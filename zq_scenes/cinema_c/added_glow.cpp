#include "zq_scenes/cinema_c/added_glow.h"

#include "zq_scenes/cinema_c/device_clip.h"
#include "zq_scenes/scene_sprites.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zq {

#if defined(__SSE2__)

namespace {

// The kit's small glows, kept pictures of a few hundred pixels, cost less than setting up one here.
constexpr double kLeastRadius = 12;

// The light is worked out exactly on a grid of points this many device pixels apart at most, and
// straight between them: across a wide glow it changes by a fraction of a level a pixel.
constexpr int kWidestStep = 32;
// Narrower steps gain too little over the kit's kept pictures.
constexpr int kNarrowestStep = 4;
// The most the light may miss by between the grid's points, in levels: at the bright middle,
// where the profile's point lies between four of them; everywhere else far less.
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

// Adds `count` pixels whose light starts at the low four lanes of `run` and changes by its high
// four a pixel (16-bit channels, 256ths of a level, within 0..65535 all along).
inline void addRun(quint32 *row, int count, __m128i run)
{
    const __m128i one = _mm_unpackhi_epi64(run, run);
    __m128i low = _mm_unpacklo_epi64(run, _mm_add_epi16(run, one));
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

} // namespace

bool addGlow(QPainter &painter, const QColor &colour, double x, double y, double r, const QRect &covered)
{
    if (SceneSprites::literal())
        return false;
    auto *image = dynamic_cast<QImage *>(painter.device());
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxRotate)
        return false;
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double tolerance = 1e-6 * std::max(1.0, scale);
    const bool round = (std::abs(t.m11() - t.m22()) < tolerance && std::abs(t.m12() + t.m21()) < tolerance)
                       || (std::abs(t.m11() + t.m22()) < tolerance && std::abs(t.m12() - t.m21()) < tolerance);
    const double radius = 1.6 * r * scale;
    if (!round || !std::isfinite(radius) || radius < kLeastRadius || radius > 16384)
        return false;
    const double strength = std::clamp(colour.alphaF() * painter.opacity(), 0.0, 1.0);
    if (!(strength > 0))
        return true;
    const QPointF c = t.map(QPointF(x, y));
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || std::abs(c.x()) > 1e6 || std::abs(c.y()) > 1e6)
        return false;
    const float k[4] = {float(256 * colour.blue() * strength), float(256 * colour.green() * strength),
                        float(256 * colour.red() * strength), float(256 * 255 * strength)};
    const double brightest = 255 * strength; // no channel outshines the alpha
    // Between grid points the light follows a straight line; the profile's point at the middle is
    // where that misses most, by its slope (1.375 of the brightest channel a radius) times half a
    // step.
    int step = kWidestStep;
    while (step >= kNarrowestStep && 1.375 * brightest / radius * step / 2 > kMostMissed)
        step /= 2;
    if (step < kNarrowestStep)
        return false;
    QRect clip;
    if (!clipOnDevice(painter, image->rect(), clip))
        return false;
    // Beyond where the brightest channel rounds to nothing there is nothing to add.
    const double reach = radius * std::clamp(1 - 0.5 / (0.75 * brightest), 0.4, 1.0) + 1;
    const QRect area = QRect(QPoint(int(std::floor(c.x() - reach)), int(std::floor(c.y() - reach))),
                             QPoint(int(std::ceil(c.x() + reach)), int(std::ceil(c.y() + reach))))
                       & clip;
    if (area.isEmpty())
        return true;

    thread_local Grid grid;
    grid.step = step;
    grid.shift = 0;
    while ((1 << grid.shift) < step)
        ++grid.shift;
    grid.left = area.left();
    grid.top = area.top();
    grid.columns = (area.width() + step - 1) / step + 1;
    grid.rows = (area.height() + step - 1) / step + 1;
    fillGrid(grid, c.x(), c.y(), radius, k);

    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const double dy = row + 0.5 - c.y();
        if (std::abs(dy) >= reach)
            continue;
        const double half = std::sqrt(reach * reach - dy * dy);
        const int from = std::max(area.left(), int(std::floor(c.x() - half)));
        const int to = std::min(area.right() + 1, int(std::ceil(c.x() + half)) + 1);
        auto *line = reinterpret_cast<quint32 *>(bits + row * stride);
        auto add = [&](int a, int b) {
            if (b > a)
                addRow(line, row, a, b, grid);
        };
        if (row >= covered.top() && row <= covered.bottom() && covered.left() < to && covered.right() >= from) {
            add(from, std::min(to, covered.left()));
            add(std::max(from, covered.right() + 1), to);
        } else {
            add(from, to);
        }
    }
    return true;
}

#else

bool addGlow(QPainter &, const QColor &, double, double, double, const QRect &)
{
    return false;
}

#endif

} // namespace zq
