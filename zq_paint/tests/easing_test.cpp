/*
 * Checks the easing functions against worked values, then against windows that do not open and
 * input that is not finite. The first test goes through a table, the second through the shared
 * edge cases. Results must end up at 0 or 1 outside the normal range, apart from lerp, which
 * extrapolates.
 */
#include "zq_paint/easing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zq;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Value {
    const char *what;
    double got;
    double want;
};

} // namespace

TEST(Easing, Values)
{
    // Two traces: smoothstep(0.25) is 3 × 0.0625 − 2 × 0.015625 = 0.15625, and inOut(0.25) is 4 ×
    // 0.25³ = 0.0625. outBack passes 1 on its way, so its result must not be clamped.
    const Value table[] = {
        {"span(1, 2, 4)", span(1, 2, 4), 0},
        {"span(3, 2, 4)", span(3, 2, 4), 0.5},
        {"span(5, 2, 4)", span(5, 2, 4), 1},
        {"lerp(0, 10, 1.5)", lerp(0, 10, 1.5), 15},
        {"smoothstep(0.25)", smoothstep(0.25), 0.15625},
        {"smoothstep(0.5)", smoothstep(0.5), 0.5},
        {"smoothstep(-1)", smoothstep(-1), 0},
        {"smoothstep(2)", smoothstep(2), 1},
        {"inOut(0.25)", inOut(0.25), 0.0625},
        {"inOut(0.5)", inOut(0.5), 0.5},
        {"inOut(0.75)", inOut(0.75), 0.9375},
        {"inOut(-3)", inOut(-3), 0},
        {"inOut(7)", inOut(7), 1},
        {"outCubic(0.5)", outCubic(0.5), 0.875},
        {"inCubic(0.5)", inCubic(0.5), 0.125},
        {"outBack(0)", outBack(0), 0},
        {"outBack(0.5)", outBack(0.5), 1.0875},
        {"outBack(1)", outBack(1), 1},
        {"outBack(2)", outBack(2), 1},
        {"outBounce(0.5)", outBounce(0.5), 0.765625},
        {"outBounce(0.8)", outBounce(0.8), 0.94},
        {"outBounce(1)", outBounce(1), 1},
    };
    for (const Value &v : table)
        EXPECT_NEAR(v.got, v.want, 1e-9) << v.what;
}

// A window that does not open, and NaN, give ordinary values instead of poisoning a frame.
TEST(Easing, DegenerateWindowsAndNaNGiveValidValues)
{
    EXPECT_EQ(span(1, 2, 2), 0);
    EXPECT_EQ(span(2, 2, 2), 1);
    EXPECT_EQ(span(3, 2, 2), 1);
    EXPECT_EQ(span(3, 4, 2), 0); // reversed: nothing before the start
    // Plain division would give (5 − 4) / (2 − 4) = −0.5, clamped to 0; a reversed window acts as
    // a step at its start instead.
    EXPECT_EQ(span(5, 4, 2), 1);
    EXPECT_EQ(span(kNaN, 0, 1), 0);
    EXPECT_EQ(span(0.5, kNaN, 1), 0);
    // The list only compiles while these functions share one signature and have no overloads.
    for (auto ease : {inOut, outCubic, inCubic, outBack, outBounce, smoothstep, clamp01}) {
        EXPECT_NEAR(ease(kNaN), 0, 1e-12);
        // Input has to be clamped before the polynomial: smoothstep of raw infinity would come out
        // as minus infinity.
        EXPECT_NEAR(ease(kInf), 1, 1e-12);
        EXPECT_NEAR(ease(-kInf), 0, 1e-12);
    }
}
