#pragma once

// A premultiplied pixel times a level out of 255, rounded as Qt's raster engine rounds it: what
// writes pixels itself must land on the levels Qt's own drawing gives.

#include <QtGlobal>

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

} // namespace zq
