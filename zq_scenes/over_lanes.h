#pragma once

// SourceOver with a pixel's channels in 16-bit lanes (two pixels a register), rounded as byteMul
// rounds: for our own blends of four pixels at a time.

#include <emmintrin.h>

namespace zq {

// x a / 255 in each lane.
inline __m128i mulLanes(__m128i x, __m128i a)
{
    const __m128i v = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(0x80)), 8);
}

// Premultiplied sources over pixels.
inline __m128i overLanes(__m128i source, __m128i pixels)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(source, mulLanes(pixels, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}

} // namespace zq
