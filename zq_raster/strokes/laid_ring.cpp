#include "zq_raster/raster.h"

#include "zq_raster/strokes/edge_share_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

using laid::Edge;
using laid::blendShare;
using laid::EdgeWide;
using laid::edgeWide;
using laid::shareWide;

// Beyond half a pixel's diagonal from a rim, a pixel lies wholly on one side of it.
constexpr double kReach = 0.75;

// Rows ahead whose pixels are fetched before they are laid.
constexpr int kAhead = 4;

struct Rims {
    double cx, outer, inner; // device pixels; no hole where inner is 0
    uint solid;
    int width; // of the picture: eight pixels from a column short of it are all within its row
};

// Pixels wholly inside.
void run(uint *line, int length, uint solid)
{
    if (solid >> 24 == 255) {
        storeRun(line, length, solid);
        return;
    }
    for (int i = 0; i < length; ++i)
        blendShare(line[i], 255, solid);
}

void layRimsNarrow(uint *line, int from, int to, double dy, const Rims &rims)
{
    for (int x = from; x <= to; ++x) {
        const double dx = x + 0.5 - rims.cx, d = std::sqrt(dx * dx + dy * dy);
        double share = rims.inner > 0 ? 0 : 1;
        if (d > 0) {
            const double over = 1 / d, nx = std::abs(dx) * over, ny = std::abs(dy) * over;
            const Edge edge(std::max(nx, ny), std::min(nx, ny));
            share = edge.share(rims.outer - d) + (rims.inner > 0 ? edge.share(d - rims.inner) - 1 : 0);
        }
        blendShare(line[x], int(std::clamp(share, 0.0, 1.0) * 255 + 0.5), rims.solid);
    }
}

// byteMul(solid, level) of eight pixels, each at its own level (0 to 255).
__attribute__((target("avx2"))) inline __m256i shareOf(__m256i solid, __m256i level)
{
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's level in the four 16-bit lanes of its channels, in the order unpacking leaves them.
    const __m256i pairs = _mm256_or_si256(level, _mm256_slli_epi32(level, 16));
    return _mm256_packus_epi16(mulLanes(_mm256_unpacklo_epi8(solid, zero), _mm256_unpacklo_epi32(pairs, pairs)),
                               mulLanes(_mm256_unpackhi_epi8(solid, zero), _mm256_unpackhi_epi32(pairs, pairs)));
}

__attribute__((target("avx2"))) void layRimsWide(uint *line, int from, int to, double dy, const Rims &rims)
{
    const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f);
    const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 dyAbs = _mm256_set1_ps(float(std::abs(dy))), dy2 = _mm256_set1_ps(float(dy * dy));
    const __m256 outer = _mm256_set1_ps(float(rims.outer)), inner = _mm256_set1_ps(float(rims.inner));
    const __m256i solid = _mm256_set1_epi32(int(rims.solid));
    alignas(32) int levels[8];
    for (int x = from; x <= to; x += 8) {
        const __m256 dx = _mm256_add_ps(_mm256_set1_ps(float(x + 0.5 - rims.cx)), steps);
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2));
        // At the centre any direction does: the share there is whole or none.
        const __m256 centre = _mm256_cmp_ps(d, _mm256_set1_ps(1e-3f), _CMP_LT_OQ);
        const __m256 over = _mm256_div_ps(one, _mm256_max_ps(d, _mm256_set1_ps(1e-3f)));
        const __m256 nx = _mm256_mul_ps(_mm256_andnot_ps(sign, dx), over), ny = _mm256_mul_ps(dyAbs, over);
        const EdgeWide edge = edgeWide(_mm256_blendv_ps(_mm256_max_ps(nx, ny), one, centre), _mm256_blendv_ps(_mm256_min_ps(nx, ny), zero, centre));
        __m256 share = shareWide(_mm256_sub_ps(outer, d), edge.w, edge.linear, edge.overA, edge.overTwoAB);
        if (rims.inner > 0)
            share = _mm256_sub_ps(_mm256_add_ps(share, shareWide(_mm256_sub_ps(d, inner), edge.w, edge.linear, edge.overA, edge.overTwoAB)), one);
        share = _mm256_min_ps(_mm256_max_ps(share, zero), one);
        const __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(share, _mm256_set1_ps(255)), half));
        if (x + 8 <= rims.width) {
            // The colour at each pixel's level over it, eight at once: one by one, the two byte
            // products of each pixel cost more than its share. Past the rim's last pixel the level
            // is none, and those pixels are written back as they were.
            const __m256i rest = _mm256_cmpgt_epi32(_mm256_set1_epi32(to - x + 1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            auto *at = reinterpret_cast<__m256i *>(line + x);
            _mm256_storeu_si256(at, overEight(shareOf(solid, _mm256_and_si256(level, rest)), _mm256_loadu_si256(at)));
            continue;
        }
        _mm256_store_si256(reinterpret_cast<__m256i *>(levels), level);
        const int n = std::min(8, to - x + 1);
        for (int i = 0; i < n; ++i)
            blendShare(line[x + i], levels[i], rims.solid);
    }
}

void layRims(uint *line, int from, int to, double dy, const Rims &rims)
{
    const bool wide = wideLanes();
    if (wide)
        layRimsWide(line, from, to, dy, rims);
    else
        layRimsNarrow(line, from, to, dy, rims);
}

// A ring, or a disc where `inner` is 0.
bool lay(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour)
{
    if (literalDrawing() || colour.alpha() == 0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || !(inner >= 0) || !(outer > inner))
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || t.m11() != t.m22())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QPointF c = t.map(centre);
    const double ro = outer * t.m11(), ri = inner * t.m11();
    // Rims under two pixels apart could share a pixel, which the sum of their shares below does not
    // allow for; and the picture's coordinates must stay within reach of an int.
    if (!(ro - ri > 2) || !(std::abs(c.x()) + ro < 1e6) || !(std::abs(c.y()) + ro < 1e6))
        return false;
    const QRect clip = target.clip & target.image->rect();
    const QRect box = QRect(QPoint(int(std::floor(c.x() - ro - 1)), int(std::floor(c.y() - ro - 1))),
                            QPoint(int(std::ceil(c.x() + ro + 1)), int(std::ceil(c.y() + ro + 1))))
        & clip;
    if (box.isEmpty())
        return true;
    const uint solid = qPremultiply(colour.rgba());
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    const Rims rims{c.x(), ro, ri, solid, target.image->width()};
    const auto reachAt = [](double r, double dy2) { return r > 0 && r * r > dy2 ? std::sqrt(r * r - dy2) : -1.0; };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(bits + y * stride);
        // The rows of a large picture lie pages apart, where the processor does not fetch ahead:
        // the rims' places a few rows down are asked for now, so they have arrived when laid.
        if (y + kAhead <= box.bottom()) {
            const char *ahead = reinterpret_cast<const char *>(bits + (y + kAhead) * stride);
            for (const double at : {c.x() - ro, c.x() - ri, c.x() + ri, c.x() + ro}) {
                const int x = std::clamp(int(at), box.left(), box.right());
                _mm_prefetch(ahead + 4 * qsizetype(x), _MM_HINT_T0);
            }
        }
        const double dy = y + 0.5 - c.y(), dy2 = dy * dy;
        const double outside = reachAt(ro + kReach, dy2);
        if (outside < 0)
            continue;
        const double whole = reachAt(ro - kReach, dy2);    // within: inside the outer rim
        const double hole = reachAt(ri - kReach, dy2);     // within: inside the hole
        const double clear = ri > 0 ? reachAt(ri + kReach, dy2) : 0; // beyond: outside the hole
        // Columns whose centre is `from` to `to` from the centre column, on either side.
        const auto columns = [&](double from, double to, bool right) {
            return right ? std::pair(int(std::ceil(c.x() + from - 0.5)), int(std::floor(c.x() + to - 0.5)))
                         : std::pair(int(std::ceil(c.x() - to - 0.5)), int(std::floor(c.x() - from - 0.5)));
        };
        const auto [leftFrom, leftTo] = columns(std::max(clear, 0.0), whole, false);
        const auto [rightFrom, rightTo] = columns(std::max(clear, 0.0), whole, true);
        const int holeFrom = hole < 0 ? 1 : int(std::ceil(c.x() - hole - 0.5)), holeTo = hole < 0 ? 0 : int(std::floor(c.x() + hole - 0.5));
        const int first = std::max(box.left(), int(std::floor(c.x() - outside))), last = std::min(box.right(), int(std::ceil(c.x() + outside)));
        for (int x = first; x <= last;) {
            if (whole >= 0 && x >= leftFrom && x <= leftTo) {
                const int to = std::min(leftTo, last);
                run(line + x, to - x + 1, solid);
                x = to + 1;
                continue;
            }
            if (whole >= 0 && x >= rightFrom && x <= rightTo) {
                const int to = std::min(rightTo, last);
                run(line + x, to - x + 1, solid);
                x = to + 1;
                continue;
            }
            if (x >= holeFrom && x <= holeTo) {
                x = holeTo + 1;
                continue;
            }
            // Pixels on a rim up to the next run or the hole.
            int to = last;
            for (const int start : {whole >= 0 ? leftFrom : INT_MIN, whole >= 0 ? rightFrom : INT_MIN, hole >= 0 ? holeFrom : INT_MIN})
                if (start > x)
                    to = std::min(to, start - 1);
            layRims(line, x, to, dy, rims);
            x = to + 1;
        }
    }
    return true;
}

} // namespace

bool layRing(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour)
{
    return inner > 0 && lay(painter, centre, inner, outer, colour);
}

bool layDisc(QPainter &painter, const QPointF &centre, double radius, const QColor &colour)
{
    return lay(painter, centre, 0, radius, colour);
}

} // namespace zq
