/*
 * Fills an outline with a circular two-colour gradient by writing pixels straight into the picture
 * behind the painter. radialFill first turns away painter states, colours and transforms the short
 * cut cannot match, then packs centre, scale, colours and clip into one Gradient. That struct
 * travels through renderCoverage as the user pointer to paintRuns, which walks the coverage runs
 * of a row and has colours work out four pixels at a time.
 */
#include "zq_scenes/cinema_a/confetti_balloon.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/scene_sprites.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace zq::kit {
namespace {

struct Gradient {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    float cx = 0, cy = 0, perRadius = 0;
    float from[4] = {}; // blue, green, red, alpha: a pixel's bytes
    float by[4] = {};   // outer − inner
};

// Four pixels' colours from their distances to the centre, in radii.
inline __m128i colours(const Gradient &g, __m128 t)
{
    // Past the radius the position stays at 1, so the outer colour continues outwards.
    t = _mm_min_ps(t, _mm_set1_ps(1.0f));
    const __m128 half = _mm_set1_ps(0.5f);
    auto pixel = [&](__m128 at) {
        // The conversion truncates, so the added half rounds to nearest: 200 going to 150 at 0.25
        // gives 187.5, stored as 188.
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(g.from), _mm_mul_ps(_mm_loadu_ps(g.by), at)), half);
        return _mm_cvttps_epi32(v);
    };
    const __m128i lo = _mm_packs_epi32(pixel(_mm_shuffle_ps(t, t, 0x00)), pixel(_mm_shuffle_ps(t, t, 0x55)));
    const __m128i hi = _mm_packs_epi32(pixel(_mm_shuffle_ps(t, t, 0xAA)), pixel(_mm_shuffle_ps(t, t, 0xFF)));
    return _mm_packus_epi16(lo, hi);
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
        // `to` is exclusive: with a clip of columns 10 to 19, a run of 8 from 15 ends at 20.
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        if (to <= from || coverage == 0)
            continue;
        __m128 dx = _mm_add_ps(_mm_set1_ps(float(from) + 0.5f - g.cx), _mm_setr_ps(0, 1, 2, 3));
        for (int x = from; x < to; x += 4) {
            const __m128 t = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), per);
            dx = _mm_add_ps(dx, four);
            alignas(16) uint colour[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(colour), colours(g, t));
            const int n = std::min(4, to - x);
            // Both colours are opaque, so full coverage replaces the old pixels without reading
            // them.
            if (coverage == 255 && n == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), _mm_load_si128(reinterpret_cast<const __m128i *>(colour)));
                continue;
            }
            // The two weights add up to 255, so no channel can carry into its neighbour: at
            // coverage 51, 200 over 100 gives 40 + 80 = 120.
            for (int k = 0; k < n; ++k)
                line[x + k] = coverage == 255 ? colour[k] : byteMul(colour[k], coverage) + byteMul(line[x + k], 255 - coverage);
        }
    }
}

} // namespace

bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QColor &inner,
                const QColor &outer)
{
    if (SceneSprites::literal() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || inner.alpha() != 255 || outer.alpha() != 255 || !(radius > 0))
        return false;
    const QTransform device = painter.deviceTransform();
    // One perRadius serves both axes, which holds only for an equal, positive scale without
    // rotation.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    // Written as negated comparisons so that NaN is turned away too, before anything is converted
    // to int.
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
    // Radii per device pixel: a radius of 40 at scale 2 gives 1/80, so a pixel 20 away sits at
    // 0.25.
    g.perRadius = float(1 / (radius * device.m11()));
    const QRgb a = inner.rgba(), b = outer.rgba();
    const float start[4] = {float(qBlue(a)), float(qGreen(a)), float(qRed(a)), 255};
    const float end[4] = {float(qBlue(b)), float(qGreen(b)), float(qRed(b)), 255};
    for (int k = 0; k < 4; ++k) {
        g.from[k] = start[k];
        g.by[k] = end[k] - start[k];
    }
    // Nothing can show, which counts as done: false would make the caller fill again with Qt.
    if (g.clip.isEmpty())
        return true;
    return renderCoverage(path, device, g.clip, paintRuns, &g);
}

} // namespace zq::kit
