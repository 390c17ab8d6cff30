/*
 * Strokes a thin translucent oval straight into the picture behind the painter, eight pixels at a
 * time. All of thinOvalWide's checks come before the first write, so a false return leaves the
 * picture untouched for the caller's own stroke. Row by row, stretchesOf then finds the columns
 * between an outer and an inner oval, fetch prepares them a few rows ahead, and layStretch covers
 * them in eights. pixels8 turns each pixel's distance from the curve into a share, the difference
 * of two halfPlane8 areas, and the colour at that share is blended over the picture.
 */
#include "zq_raster/strokes/thin_oval_p.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq::kit {
namespace {

struct Oval {
    double cx, cy, invA, invB;
    float halfPen, edge;
    float channel[4]; // blue, green, red, alpha of the premultiplied colour
};

// The share of eight pixels (centred on 0) on the side n·p ≤ s of a straight edge, a ≥ b ≥ 0 the
// normal's parts.
__attribute__((target("avx2,fma"))) inline __m256 halfPlane8(__m256 s, __m256 a, __m256 b, __m256 invLong, __m256 invAB)
{
    const __m256 one = _mm256_set1_ps(1), zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    // The share is a corner triangle up to s = -low, linear up to low, and all but a corner
    // triangle beyond; past ±high it is 0 or 1. With a = 0.8 and b = 0.6, high is 0.7 and low 0.1:
    // at s = -0.1 the triangle gives 0.6² · 0.5 / 0.48 = 0.375 and the linear form 0.5 - 0.1 /
    // 0.8, the same, so the pieces join.
    const __m256 high = _mm256_mul_ps(half, _mm256_add_ps(a, b)), low = _mm256_mul_ps(half, _mm256_sub_ps(a, b));
    const __m256 t0 = _mm256_max_ps(zero, _mm256_add_ps(s, high)), t1 = _mm256_max_ps(zero, _mm256_sub_ps(high, s));
    const __m256 corner = _mm256_mul_ps(_mm256_mul_ps(t0, t0), invAB);
    const __m256 linear = _mm256_add_ps(half, _mm256_mul_ps(s, invLong));
    const __m256 far = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(t1, t1), invAB));
    const __m256 lowSide = _mm256_cmp_ps(s, _mm256_sub_ps(zero, low), _CMP_LE_OQ), highSide = _mm256_cmp_ps(s, low, _CMP_GE_OQ);
    __m256 v = _mm256_blendv_ps(linear, corner, lowSide);
    v = _mm256_blendv_ps(v, far, highSide);
    return _mm256_min_ps(one, _mm256_max_ps(zero, v));
}

// A channel of the colour at each pixel's share, rounded as thinOval rounds it (no fused step).
__attribute__((target("avx2,fma"))) inline __m256i channelOf(float c, __m256 cover)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(c), cover), _mm256_set1_ps(0.5f)));
}

// Eight pixels of row y from column x on, as thinOval works out four: the premultiplied colour at
// each one's share.
__attribute__((target("avx2,fma"))) inline __m256i pixels8(const Oval &o, int x, int y)
{
    const __m256 one = _mm256_set1_ps(1), zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const float qy = float((y + 0.5 - o.cy) * o.invB);
    const float gy = float(qy * o.invB);
    // The curve's stray, taken once for each four pixels as thinOval takes it.
    auto bendAt = [&](int x4) {
        const double mid = (x4 + 2 - o.cx) * o.invA;
        const double midR2 = mid * mid + double(qy) * qy;
        const double c2 = midR2 > 0 ? (mid * mid - double(qy) * qy) / midR2 : 0;
        return float(1 + ovalStray(c2 * c2));
    };
    const float bendLow = bendAt(x), bendHigh = bendAt(x + 4);
    const __m256 bend = _mm256_setr_ps(bendLow, bendLow, bendLow, bendLow, bendHigh, bendHigh, bendHigh, bendHigh);
    const __m256 qx = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(float(x - o.cx)), _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f)),
                                    _mm256_set1_ps(float(o.invA)));
    const __m256 qyv = _mm256_set1_ps(qy), gyv = _mm256_set1_ps(gy);
    const __m256 r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(qx, qx), _mm256_mul_ps(qyv, qyv)));
    const __m256 gx = _mm256_mul_ps(qx, _mm256_set1_ps(float(o.invA)));
    const __m256 invG = _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gyv, gyv))));
    // Distance from the curve in pixels, positive outside: r - bend over the length of r's
    // gradient, which is |g| / r. On a circle of radius 100 with bend 1, qx = 1.01 and qy = 0 give
    // 0.01 · 1.01 / 0.0101 = 1.
    const __m256 d = _mm256_mul_ps(_mm256_sub_ps(r, bend), _mm256_mul_ps(r, invG));
    const __m256 nx = _mm256_mul_ps(_mm256_and_ps(gx, absMask), invG), ny = _mm256_mul_ps(_mm256_and_ps(gyv, absMask), invG);
    // Mirroring or swapping the axes leaves a centred pixel's share unchanged, so the absolute
    // parts can be sorted into the order halfPlane8 needs.
    const __m256 a = _mm256_max_ps(nx, ny), b = _mm256_min_ps(nx, ny);
    const __m256 invLong = _mm256_div_ps(one, a), invAB = _mm256_div_ps(half, _mm256_max_ps(_mm256_mul_ps(a, b), _mm256_set1_ps(1e-12f)));
    const __m256 h = _mm256_set1_ps(o.halfPen);
    // What lies up to h outside the curve, less what lies deeper than h inside it. With h = 1 and
    // an upright edge, d = 0 gives 1 - 0 and d = 1 gives 0.5 - 0.
    __m256 cover = _mm256_sub_ps(halfPlane8(_mm256_sub_ps(h, d), a, b, invLong, invAB),
                                 halfPlane8(_mm256_sub_ps(_mm256_sub_ps(zero, h), d), a, b, invLong, invAB));
    // A pixel's corner is 0.71 from its centre, so beyond halfPen + 0.75 the pen cannot touch it;
    // rounding residue there becomes an exact zero that layStretch can skip.
    cover = _mm256_and_ps(cover, _mm256_cmp_ps(_mm256_and_ps(d, absMask), _mm256_set1_ps(o.edge), _CMP_LT_OQ));
    // At the oval's very centre r and g are both zero and d is not a number; the mask turns that
    // into no cover.
    cover = _mm256_and_ps(cover, _mm256_cmp_ps(r, zero, _CMP_GT_OQ));
    return _mm256_or_si256(_mm256_or_si256(channelOf(o.channel[0], cover), _mm256_slli_epi32(channelOf(o.channel[1], cover), 8)),
                           _mm256_or_si256(_mm256_slli_epi32(channelOf(o.channel[2], cover), 16),
                                           _mm256_slli_epi32(channelOf(o.channel[3], cover), 24)));
}

// Columns from..to (inclusive) of one row, eight at a time from `from`, laid within [left, right].
__attribute__((target("avx2,fma"))) void layStretch(const Oval &o, uint *line, int y, int from, int to, int left, int right)
{
    for (int x = from; x <= to; x += 8) {
        const __m256i colour = pixels8(o, x, y);
        if (_mm256_testz_si256(colour, colour))
            continue;
        // Eight go in one write only if all belong to this stretch: past its end they could blend
        // a pixel of the row's other stretch twice, or leave the clip. From 10 to 20, columns 10
        // to 17 go whole and 18 to 20 singly.
        if (x >= left && x + 7 <= std::min(to, right)) {
            auto *at = reinterpret_cast<__m256i *>(line + x);
            _mm256_storeu_si256(at, overEight(colour, _mm256_loadu_si256(at)));
            continue;
        }
        alignas(32) uint lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), colour);
        for (int k = 0; k < 8; ++k)
            if (x + k >= left && x + k <= std::min(to, right) && lanes[k] != 0)
                line[x + k] = sourceOver(lanes[k], line[x + k]);
    }
}

} // namespace

bool thinOvalWide(QPainter &painter, const QRectF &oval, const QColor &colour, double width)
{
    const bool wide = wideLanes(true);
    const QTransform device = painter.deviceTransform();
    if (!wide || literalDrawing() || device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)
        || std::abs(device.m11() / device.m22() - 1) > 1e-9 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || colour.alpha() == 255)
        return false;
    const double scale = device.m11();
    const double half = 0.5 * width * scale;
    const double cx = device.m11() * oval.center().x() + device.dx(), cy = device.m22() * oval.center().y() + device.dy();
    const double A = 0.5 * oval.width() * scale, B = 0.5 * oval.height() * scale;
    // The curve's tightest radius: half-axes 200 and 100 give min(400, 50) = 50. It must be large
    // against the pen for edges to pass as straight, above 16 at half = 1. An oval without width
    // or height fails here too.
    const double bend = std::min(A * A / B, B * B / A);
    if (!(half > 0.75) || !(half < 8) || !(bend > 4 * (half + 1) * (half + 1)) || !std::isfinite(A + B + cx + cy)
        || !(std::abs(cx) + A < 1e5) || !(std::abs(cy) + B < 1e5))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (colour.alpha() == 0)
        return true;
    const QRect reach = target.clip & target.image->rect();
    if (reach.isEmpty())
        return true;

    // Rows and columns near the curve, as thinOval finds them.
    const double m = (half + 0.75) * (A + B) / (2 * std::sqrt(A * B)) + 0.5 + 3e-4 * std::max(A, B);
    // Growing both half-axes by m moves the side by as little as m · 2√(AB) / (A + B) along its
    // normal, so m carries the inverse of that factor. A circle of radius 100 with half = 1 gets m
    // = 2.28, hence ovals of 102.28 and 97.72.
    const double Ao = A + m, Bo = B + m, Ai = A - m, Bi = B - m;
    const int top = std::max(reach.top(), int(std::floor(cy - Bo))), bottom = std::min(reach.bottom(), int(std::ceil(cy + Bo)));
    const QRgb premultiplied = qPremultiply(colour.rgba());
    const Oval o{cx,
                 cy,
                 1 / A,
                 1 / B,
                 float(half),
                 float(half + 0.75),
                 {float(qBlue(premultiplied)), float(qGreen(premultiplied)), float(qRed(premultiplied)), float(qAlpha(premultiplied))}};
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    // Each row's one or two stretches near the curve, within reach; empty where from > to.
    struct Stretches {
        int from[2] = {1, 1}, to[2] = {0, 0};
    };
    const auto stretchesOf = [&](int y) {
        Stretches out;
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= Bo)
            return out;
        const double xo = Ao * std::sqrt(1 - (dy / Bo) * (dy / Bo));
        // -1 marks a row that misses the inner oval and so has one unbroken stretch.
        const double xi = Bi > 0 && Ai > 0 && std::abs(dy) < Bi ? Ai * std::sqrt(1 - (dy / Bi) * (dy / Bi)) : -1;
        // Column x has its centre at x + 0.5, hence the shift. For a circle of radius 100 with
        // half = 1 and cx = 150, a row through the centre gets 47 to 52 and 247 to 252.
        int lFrom = int(std::floor(cx - xo - 0.5)), lTo = xi < 0 ? int(std::ceil(cx + xo - 0.5)) : int(std::ceil(cx - xi - 0.5));
        int rFrom = xi < 0 ? 1 : int(std::floor(cx + xi - 0.5)), rTo = xi < 0 ? 0 : int(std::ceil(cx + xo - 0.5));
        // Stretches that touch or overlap become one, since a translucent pixel laid twice would
        // come out too strong.
        if (rTo >= rFrom && rFrom <= lTo + 1) {
            lTo = std::max(lTo, rTo);
            rFrom = 1;
            rTo = 0;
        }
        out.from[0] = std::max(lFrom, reach.left());
        out.to[0] = std::min(lTo, reach.right());
        out.from[1] = std::max(rFrom, reach.left());
        out.to[1] = std::min(rTo, reach.right());
        return out;
    };
    // The rows lie pages apart, where the processor does not fetch ahead, and each stretch is a few
    // lines of the picture that an earlier layer wrote long ago: those a few rows down are asked for
    // before they are laid.
    constexpr int kAhead = 4;
    Stretches ahead[kAhead];
    const auto fetch = [&](int y) {
        Stretches &s = ahead[(y - top) % kAhead];
        s = stretchesOf(y);
        const char *line = reinterpret_cast<const char *>(bits + y * stride);
        for (int k = 0; k < 2; ++k)
            for (int x = s.from[k]; x <= s.to[k]; x += 16)
                _mm_prefetch(line + 4 * qsizetype(x), _MM_HINT_T0);
    };
    for (int y = top; y < std::min(bottom + 1, top + kAhead); ++y)
        fetch(y);
    for (int y = top; y <= bottom; ++y) {
        // Copied before the fetch below, which puts row y + 4 into this same slot. fetch also
        // works out a row's stretches, so each row must pass through it before it is laid; the
        // loop above does that for the first four.
        const Stretches s = ahead[(y - top) % kAhead];
        if (y + kAhead <= bottom)
            fetch(y + kAhead);
        auto *line = reinterpret_cast<uint *>(bits + y * stride);
        for (int k = 0; k < 2; ++k)
            if (s.from[k] <= s.to[k])
                layStretch(o, line, y, s.from[k], s.to[k], reach.left(), reach.right());
    }
    return true;
}

} // namespace zq::kit
