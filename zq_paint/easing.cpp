/*
 * Pure functions that shape progress values. The curves pass their input through clamp01 first,
 * while lerp takes t as it is and can run past either end.
 */
#include "zq_paint/easing.h"

namespace zq {

double clamp01(double x)
{
    // NaN fails the first comparison and so comes out as 0.
    return x > 0 ? (x < 1 ? x : 1) : 0;
}

double span(double t, double a, double b)
{
    if (!(b > a))
        return t >= a ? 1 : 0;
    return clamp01((t - a) / (b - a));
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

double smoothstep(double x)
{
    x = clamp01(x);
    return x * x * (3 - 2 * x);
}

double inOut(double x)
{
    x = clamp01(x);
    if (x < 0.5)
        return 4 * x * x * x;
    const double u = 2 - 2 * x;
    return 1 - u * u * u / 2;
}

double outCubic(double x)
{
    const double u = 1 - clamp01(x);
    return 1 - u * u * u;
}

double inCubic(double x)
{
    x = clamp01(x);
    return x * x * x;
}

double outBack(double x)
{
    const double u = clamp01(x) - 1;
    return 1 + 2.7 * u * u * u + 1.7 * u * u;
}

double outBounce(double x)
{
    x = clamp01(x);
    // The parabolas meet at height 1: at x = 1 / 2.75 the first gives 1 and the second 0.25 +
    // 0.75.
    constexpr double n = 7.5625, d = 2.75;
    if (x < 1 / d)
        return n * x * x;
    if (x < 2 / d) {
        x -= 1.5 / d;
        return n * x * x + 0.75;
    }
    if (x < 2.5 / d) {
        x -= 2.25 / d;
        return n * x * x + 0.9375;
    }
    x -= 2.625 / d;
    return n * x * x + 0.984375;
}

} // namespace zq
