#pragma once

// A premultiplied pixel times a level out of 255, rounded as Qt's raster engine rounds it: what
// writes pixels itself must land on the levels Qt's own drawing gives.

#include <QtGlobal>

#include <emmintrin.h>

namespace zq {

inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Qt's SourceOver of a premultiplied `source` (already times its coverage) on one pixel.
inline uint sourceOver(uint source, uint dst)
{
    return source + byteMul(dst, 255 - (source >> 24));
}

// One value into a run of pixels, sixteen bytes a store: GCC at -O2 stores a fill of 32-bit
// values one by one.
inline void storeRun(uint *dst, int length, uint value)
{
    int i = 0;
    const __m128i four = _mm_set1_epi32(int(value));
    for (; i + 4 <= length; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), four);
    for (; i < length; ++i)
        dst[i] = value;
}

} // namespace zq
