#include "zq_raster/lanes/added_row_p.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <algorithm>
#include <immintrin.h>

namespace zq {
namespace {

// dst + src · level / 255 for each byte, the product rounded as Qt rounds it and the sum stopping at
// 255: Qt's Plus of the full-strength picture at `level`.
void addNarrow(uint *dst, const uint *src, int length, uint level, int i)
{
    for (; i < length; ++i) {
        const uint d = dst[i], s = level == 255 ? src[i] : byteMul(src[i], level);
        uint sum = 0;
        for (int shift = 0; shift < 32; shift += 8)
            sum |= uint(std::min(255u, ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF))) << shift;
        dst[i] = sum;
    }
}

__attribute__((target("avx2"))) __m256i sumWide(__m256i d, __m256i s, uint level)
{
    if (level != 255) {
        const __m256i zero = _mm256_setzero_si256(), by = _mm256_set1_epi16(short(level));
        // Unpacking and packing both work within each 128-bit half, so the pixels keep their places.
        s = _mm256_packus_epi16(mulLanes(_mm256_unpacklo_epi8(s, zero), by), mulLanes(_mm256_unpackhi_epi8(s, zero), by));
    }
    return _mm256_adds_epu8(d, s);
}

__attribute__((target("avx2"))) void addWide(uint *dst, const uint *src, int length, uint level)
{
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        auto *at = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(at, sumWide(_mm256_loadu_si256(at), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i)), level));
    }
    if (i < length) {
        // The last few pixels of a row under a mask: a row of a glow ends anywhere, and a tail
        // taken pixel by pixel cost as much as the rest of the row.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(length - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        auto *at = reinterpret_cast<int *>(dst + i);
        const __m256i sum = sumWide(_mm256_maskload_epi32(at, mask), _mm256_maskload_epi32(reinterpret_cast<const int *>(src + i), mask), level);
        _mm256_maskstore_epi32(at, mask, sum);
    }
}

} // namespace

void addRow(uint *dst, const uint *src, int length, uint level)
{
    const bool wide = wideLanes();
    if (wide)
        addWide(dst, src, length, level);
    else
        addNarrow(dst, src, length, level, 0);
}

} // namespace zq
