/*
 * Lays a thick, round-capped, anti-aliased line straight into the pixels under a QPainter, or
 * declines and leaves them untouched. strokeLine checks the painter, transform and size, maps the
 * ends to device pixels and keeps them in a Segment. It then walks the rows, narrows each to the
 * columns the stroke can reach, and hands that span to lay. From there layWide or layNarrow turns
 * each pixel's distance from the line's sides, or from the nearer end, into a share, and the share
 * into a level blended over the picture.
 */
#include "zq_raster/raster.h"

#include "zq_raster/strokes/edge_share_p.h"
#include "zq_paint/lanes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

using laid::Edge;
using laid::blendShare;
using laid::EdgeWide;
using laid::edgeWide;
using laid::shareWide;

// Rows ahead whose pixels are fetched before they are laid.
constexpr int kAhead = 4;

// The line in device pixels, about its first end.
struct Segment {
    // In picture coordinates; the row functions measure px and py from this point, so the other
    // end lies at length * (ux, uy).
    double ax, ay;   // the first end
    double ux, uy;   // along, a unit
    double length;
    double half;     // half the width
    uint colour;     // premultiplied
};

// Lays columns from..to, both included, one at a time; py is the row's centre less g.ay, while x
// is still a picture column.
void layNarrow(uint *line, int from, int to, double py, const Segment &g)
{
    // Both sides of the line have the normal (-uy, ux), so one Edge serves the whole row.
    const Edge side(std::max(std::abs(g.ux), std::abs(g.uy)), std::min(std::abs(g.ux), std::abs(g.uy)));
    for (int x = from; x <= to; ++x) {
        const double px = x + 0.5 - g.ax, along = px * g.ux + py * g.uy;
        double share;
        if (along >= 0 && along <= g.length) {
            const double across = px * -g.uy + py * g.ux;
            // The two sides' half-planes together cover everything, so their shares less one give
            // the overlap, which is the stroke. With half 2 on a level line, a pixel at across
            // 2.25 gets 0.25 + 1 - 1 = 0.25, which becomes level 64.
            share = side.share(g.half - across) + side.share(g.half + across) - 1;
        } else {
            // Beyond an end the distance is taken from that end, and the round cap's rim is
            // treated as a straight edge facing the pixel.
            const double ex = along < 0 ? px : px - g.length * g.ux, ey = along < 0 ? py : py - g.length * g.uy;
            const double d = std::sqrt(ex * ex + ey * ey);
            // At the end itself there is no direction to divide out, and the pixel is whole
            // because half is over 1.5.
            share = d > 0 ? Edge(std::max(std::abs(ex), std::abs(ey)) / d, std::min(std::abs(ex), std::abs(ey)) / d).share(g.half - d) : 1;
        }
        blendShare(line[x], int(std::clamp(share, 0.0, 1.0) * 255 + 0.5), g.colour);
    }
}

// The sums of layNarrow for eight columns at a time, in floats. The last group may compute columns
// past `to`, but these are not written.
__attribute__((target("avx2"))) void layWide(uint *line, int from, int to, double py, const Segment &g)
{
    const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 ux = _mm256_set1_ps(float(g.ux)), uy = _mm256_set1_ps(float(g.uy)), y = _mm256_set1_ps(float(py));
    const __m256 length = _mm256_set1_ps(float(g.length)), half = _mm256_set1_ps(float(g.half));
    const __m256 endX = _mm256_set1_ps(float(g.length * g.ux)), endY = _mm256_set1_ps(float(g.length * g.uy));
    const EdgeWide side = edgeWide(_mm256_set1_ps(float(std::max(std::abs(g.ux), std::abs(g.uy)))),
                                   _mm256_set1_ps(float(std::min(std::abs(g.ux), std::abs(g.uy)))));
    const bool opaque = g.colour >> 24 == 255;
    const __m256i solid = _mm256_set1_epi32(int(g.colour));
    alignas(32) int levels[8];
    for (int x = from; x <= to; x += 8) {
        // The end is subtracted in double and only the difference becomes a float, so a line far
        // from the picture's origin loses no precision here.
        const __m256 px = _mm256_add_ps(_mm256_set1_ps(float(x + 0.5 - g.ax)), steps);
        const __m256 along = _mm256_add_ps(_mm256_mul_ps(px, ux), _mm256_mul_ps(y, uy));
        const __m256 across = _mm256_sub_ps(_mm256_mul_ps(y, ux), _mm256_mul_ps(px, uy));
        const __m256 strip = _mm256_sub_ps(_mm256_add_ps(shareWide(_mm256_sub_ps(half, across), side.w, side.linear, side.overA, side.overTwoAB),
                                                         shareWide(_mm256_add_ps(half, across), side.w, side.linear, side.overA, side.overTwoAB)),
                                           one);
        const __m256 before = _mm256_cmp_ps(along, zero, _CMP_LT_OQ);
        const __m256 within = _mm256_andnot_ps(before, _mm256_cmp_ps(along, length, _CMP_LE_OQ));
        __m256 share = strip;
        // The square root and divisions of the caps are skipped for groups lying wholly between
        // the ends.
        if (_mm256_movemask_ps(within) != 0xFF) {
            // Past an end: a disc about it.
            const __m256 ex = _mm256_blendv_ps(_mm256_sub_ps(px, endX), px, before), ey = _mm256_blendv_ps(_mm256_sub_ps(y, endY), y, before);
            const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)));
            const __m256 over = _mm256_div_ps(one, _mm256_max_ps(d, _mm256_set1_ps(1e-3f)));
            const __m256 nx = _mm256_mul_ps(_mm256_andnot_ps(sign, ex), over), ny = _mm256_mul_ps(_mm256_andnot_ps(sign, ey), over);
            // Within a thousandth of a pixel of the end the normal is replaced by (1, 0), since
            // the floored distance above would not give a unit one.
            const __m256 centre = _mm256_cmp_ps(d, _mm256_set1_ps(1e-3f), _CMP_LT_OQ);
            const EdgeWide radial = edgeWide(_mm256_blendv_ps(_mm256_max_ps(nx, ny), one, centre), _mm256_blendv_ps(_mm256_min_ps(nx, ny), zero, centre));
            const __m256 cap = shareWide(_mm256_sub_ps(half, d), radial.w, radial.linear, radial.overA, radial.overTwoAB);
            share = _mm256_blendv_ps(cap, strip, within);
        }
        share = _mm256_min_ps(_mm256_max_ps(share, zero), one);
        const int n = std::min(8, to - x + 1);
        // Eight pixels wholly inside an opaque line: one store.
        if (opaque && n == 8 && _mm256_movemask_ps(_mm256_cmp_ps(share, _mm256_set1_ps(254.5f / 255), _CMP_GE_OQ)) == 0xFF) {
            // The blend would give the same: a share of 254.5 / 255 already rounds to level 255.
            // It needs all eight columns, or it would write past `to`.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + x), solid);
            continue;
        }
        // Adding a half and truncating rounds as layNarrow does.
        _mm256_store_si256(reinterpret_cast<__m256i *>(levels),
                           _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(share, _mm256_set1_ps(255)), _mm256_set1_ps(0.5f))));
        for (int i = 0; i < n; ++i)
            blendShare(line[x + i], levels[i], g.colour);
    }
}

// layWide is built for AVX2 whatever the rest is built for, so it may run only where wideLanes()
// allows it.
void lay(uint *line, int from, int to, double py, const Segment &g)
{
    const bool wide = wideLanes();
    if (wide)
        layWide(line, from, to, py, g);
    else
        layNarrow(line, from, to, py, g);
}

} // namespace

// Returns false before any pixel is touched if the line cannot be laid here, and true once it is
// handled, even if the clip leaves nothing to lay.
bool strokeLine(QPainter &painter, const QPointF &from, const QPointF &to, double width, const QColor &colour)
{
    if (literalDrawing() || colour.alpha() == 0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || !(width > 0))
        return false;
    // A turn, a shift and an even scale keep a round-capped line one.
    const QTransform t = painter.deviceTransform();
    const double scale = deviceScale(t);
    const double slack = 1e-9 * std::max(1.0, scale);
    // A mirror is turned away as well: with m11 = 1 and m22 = -1 the difference is 2, far above
    // the slack.
    if (t.type() > QTransform::TxRotate || !(scale > 0) || std::abs(t.m11() - t.m22()) > slack || std::abs(t.m12() + t.m21()) > slack)
        return false;
    const QPointF a = t.map(from), b = t.map(to);
    const double half = width * scale / 2, length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // The direction is divided by length, so a near-point is refused, and the limit on coordinates
    // keeps the int conversions below in range. The negated comparisons also refuse NaN.
    if (!(half > 1.5) || !(length > 1e-3) || !(std::max({std::abs(a.x()), std::abs(a.y()), std::abs(b.x()), std::abs(b.y())}) + half < 1e6))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const Segment g{a.x(), a.y(), (b.x() - a.x()) / length, (b.y() - a.y()) / length, length, half, qPremultiply(colour.rgba())};
    // Beyond half a pixel's diagonal from the stroke, a pixel's centre has no share of it.
    const double reach = half + 0.75;
    const QRect clip = target.clip & target.image->rect();
    const int top = std::max(clip.top(), int(std::floor(std::min(a.y(), b.y()) - reach)));
    const int bottom = std::min(clip.bottom(), int(std::ceil(std::max(a.y(), b.y()) + reach)));
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = top; y <= bottom; ++y) {
        // The columns whose centres lie within `reach` of the line's centre line and of its span
        // between the ends: beyond, a pixel has no share of it.
        const double py = y + 0.5 - a.y();
        // Limits on px, the distance from the first end's column; each call of narrow can only
        // tighten them.
        double left = -1e9, right = 1e9;
        const auto narrow = [&](double u, double from, double to) {
            if (std::abs(u) < 1e-9) {
                // With u near zero the bound does not depend on the column: the row meets it
                // everywhere or nowhere, and nowhere is marked by an empty span.
                if (from > 0 || to < 0)
                    right = left - 1;
                return;
            }
            // A negative u swaps the bounds: u = -0.5 with -2 to 2 gives 4 and -4, hence the min
            // and max.
            left = std::max(left, std::min(from / u, to / u));
            right = std::min(right, std::max(from / u, to / u));
        };
        // across = py ux - px uy within ±reach; along = px ux + py uy within [-reach, length + reach].
        narrow(-g.uy, -reach - py * g.ux, reach - py * g.ux);
        narrow(g.ux, -reach - py * g.uy, g.length + reach - py * g.uy);
        // Column x has its centre at x + 0.5. With a.x() = 10 and limits of ±2.25, the columns are
        // ceil(7.25) = 8 to floor(11.75) = 11.
        const int first = std::max(clip.left(), int(std::ceil(a.x() + left - 0.5))), last = std::min(clip.right(), int(std::floor(a.x() + right - 0.5)));
        if (first > last)
            continue;
        // The rows of a large picture lie pages apart, where the processor does not fetch ahead:
        // about the same columns a few rows down are asked for now, so they have arrived when laid.
        if (y + kAhead <= bottom) {
            const char *ahead = reinterpret_cast<const char *>(bits + (y + kAhead) * stride);
            const int shift = int(std::round(kAhead * g.ux / (std::abs(g.uy) > 1e-9 ? g.uy : 1e-9)));
            const int from = std::clamp(first + (std::abs(shift) < 64 ? shift : 0), clip.left(), clip.right());
            const int to = std::clamp(last + (std::abs(shift) < 64 ? shift : 0), clip.left(), clip.right());
            // Sixteen pixels of four bytes make 64 bytes, a usual cache line.
            for (int x = from; x <= to; x += 16)
                _mm_prefetch(ahead + 4 * qsizetype(x), _MM_HINT_T0);
            // The steps may stop short of the last cache line: from 8 to 50 they ask at 8, 24 and
            // 40, and 50 can lie in the next one.
            _mm_prefetch(ahead + 4 * qsizetype(to), _MM_HINT_T0);
        }
        lay(reinterpret_cast<uint *>(bits + y * stride), first, last, py, g);
    }
    return true;
}

} // namespace zq
