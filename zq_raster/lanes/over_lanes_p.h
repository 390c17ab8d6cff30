#pragma once

// SourceOver with a pixel's channels in 16-bit lanes (two pixels a register, four with AVX2),
// rounded as byteMul rounds: for our own blends of several pixels at a time.

#include <emmintrin.h>
#include <immintrin.h>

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

// x a / 255 in each lane, four pixels a register.
__attribute__((target("avx2"))) inline __m256i mulLanes(__m256i x, __m256i a)
{
    const __m256i v = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Premultiplied sources over pixels, four pixels a register.
__attribute__((target("avx2"))) inline __m256i overLanes(__m256i source, __m256i pixels)
{
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(source, 0xFF), 0xFF);
    return _mm256_add_epi16(source, mulLanes(pixels, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
}

// Eight premultiplied pixels over eight pixels, a byte a channel.
__attribute__((target("avx2"))) inline __m256i overEight(__m256i source, __m256i pixels)
{
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's 255 − alpha in the four 16-bit lanes of its channels; unpacking works within
    // each 128-bit half, as packing does, so the pixels keep their places.
    const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
    const __m256i pairs = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
    const __m256i restLo = _mm256_unpacklo_epi32(pairs, pairs), restHi = _mm256_unpackhi_epi32(pairs, pairs);
    const __m256i kept = _mm256_packus_epi16(mulLanes(_mm256_unpacklo_epi8(pixels, zero), restLo),
                                             mulLanes(_mm256_unpackhi_epi8(pixels, zero), restHi));
    return _mm256_add_epi8(kept, source);
}

} // namespace zq
