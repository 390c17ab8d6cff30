#pragma once

namespace zq {

// Timing and easing: a clock turned into progress values. Every curve clamps its input to 0..1
// first, and NaN reads as 0, so a bad input never poisons a frame.

// Clamped to 0..1.
double clamp01(double x);
// Progress of t through the window a..b, 0..1. A window that does not open (b ≤ a) is a step at a.
double span(double t, double a, double b);
// a + (b − a) t, t not clamped.
double lerp(double a, double b, double t);
// 3x² − 2x³.
double smoothstep(double x);
// 4x³ below 0.5, then 1 − (2 − 2x)³ / 2.
double inOut(double x);
double outCubic(double x);
double inCubic(double x);
// Overshoots 1 (by about 0.1) and settles.
double outBack(double x);
// Three bounces.
double outBounce(double x);

} // namespace zq
