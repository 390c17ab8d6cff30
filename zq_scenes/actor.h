#pragma once

namespace zq {

// Where the fallback scene stands the avatar: its anchor in stage units, a rotation in radians and a
// vertical bob in stage units added to y.
class Actor {
public:
    Actor(double x, double y, double rot = 0, double bob = 0)
        : x(x)
        , y(y)
        , rot(rot)
        , bob(bob)
    {
    }

    double x;
    double y;
    double rot;
    double bob;
};

} // namespace zq
