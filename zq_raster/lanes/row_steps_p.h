#pragma once

// Where a row of device pixels, stepped through a picture in 16.16 fixed point, lies within a
// band of its texels.

#include <QtGlobal>

#include <algorithm>

namespace zq {

// floor(a / b) and ceil(a / b) for b of either sign.
inline qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return q - ((a % b != 0) && ((a < 0) != (b < 0)));
}
inline qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

// Narrows [lo, hi] to the steps k at which (f + k d) >> 16 lies within [from, to]; lo > hi when
// there are none.
inline void narrowSteps(qint64 f, qint64 d, int from, int to, qint64 &lo, qint64 &hi)
{
    const qint64 low = qint64(from) * 65536, high = qint64(to) * 65536 + 65535;
    if (d == 0) {
        if (f < low || f > high)
            hi = lo - 1;
    } else if (d > 0) {
        lo = std::max(lo, ceilDiv(low - f, d));
        hi = std::min(hi, floorDiv(high - f, d));
    } else {
        lo = std::max(lo, ceilDiv(high - f, d));
        hi = std::min(hi, floorDiv(low - f, d));
    }
}

} // namespace zq
