#pragma once

// How much of a pixel lies on the inner side of a straight edge, for the shapes laid straight into
// the picture (rings, discs, lines), and how such a share is laid.

#include "zq_raster/lanes/byte_mul_p.h"

#include <cmath>
#include <immintrin.h>

namespace zq::laid {

// The share of a pixel on the inner side of a straight edge `s` pixels from its centre, the edge's
// normal having the larger and smaller components `a` and `b`: the box filter of a half-plane.
// Two rims of a pixel often share their normal, so what depends on it alone is worked out once.
struct Edge {
    double w, linear, overA, overTwoAB;

    Edge(double a, double b) : w((a + b) / 2), linear((a - b) / 2), overA(1 / a), overTwoAB(b > 0 ? 0.5 / (a * b) : 0) {}

    double share(double s) const
    {
        if (s <= -w)
            return 0;
        if (s >= w)
            return 1;
        if (std::abs(s) <= linear)
            return 0.5 + s * overA;
        const double rest = w - std::abs(s);
        const double corner = rest * rest * overTwoAB;
        return s > 0 ? 1 - corner : corner;
    }
};

// Edge::share of eight pixels at once, in floats: a shape lies within a few thousand pixels of its
// centre or end, where a float's distance is good to a ten-thousandth of a pixel.
__attribute__((target("avx2"))) inline __m256 shareWide(__m256 s, __m256 w, __m256 linear, __m256 overA, __m256 overTwoAB)
{
    const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m256 magnitude = _mm256_andnot_ps(sign, s);
    const __m256 along = _mm256_add_ps(_mm256_set1_ps(0.5f), _mm256_mul_ps(s, overA));
    const __m256 rest = _mm256_max_ps(_mm256_sub_ps(w, magnitude), zero);
    const __m256 corner = _mm256_mul_ps(_mm256_mul_ps(rest, rest), overTwoAB);
    const __m256 beyond = _mm256_blendv_ps(corner, _mm256_sub_ps(one, corner), _mm256_cmp_ps(s, zero, _CMP_GT_OQ));
    return _mm256_blendv_ps(beyond, along, _mm256_cmp_ps(magnitude, linear, _CMP_LE_OQ));
}

// What a normal of components a ≥ b (eight of them) gives shareWide.
struct EdgeWide {
    __m256 w, linear, overA, overTwoAB;
};

__attribute__((target("avx2"))) inline EdgeWide edgeWide(__m256 a, __m256 b)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return {_mm256_mul_ps(_mm256_add_ps(a, b), half), _mm256_mul_ps(_mm256_sub_ps(a, b), half), _mm256_div_ps(_mm256_set1_ps(1), a),
            _mm256_and_ps(_mm256_div_ps(half, _mm256_max_ps(_mm256_mul_ps(a, b), _mm256_set1_ps(1e-30f))),
                          _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_GT_OQ))};
}

// `solid` (premultiplied) laid over a pixel at `level` of 255.
inline void blendShare(uint &pixel, int level, uint solid)
{
    if (level <= 0)
        return;
    const uint source = level >= 255 ? solid : byteMul(solid, uint(level));
    pixel = source + byteMul(pixel, 255 - (source >> 24));
}

} // namespace zq::laid
