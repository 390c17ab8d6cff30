/*
 * Works out place, size and opacity of a rising emoji from its progress alone, keeping no state
 * between frames. at() joins the two easing curves with the drift its caller passes in.
 */
#include "app/watch/rising_emoji_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zq {

namespace {

double clamped(double t)
{
    return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
}

// The cubic Bézier from (0, 0) to (1, 1) with the given inner control points, solved for x = t.
double bezier(double x1, double y1, double x2, double y2, double t)
{
    auto at = [](double a, double b, double u) { return 3 * a * u * (1 - u) * (1 - u) + 3 * b * u * u * (1 - u) + u * u * u; };
    double low = 0, high = 1;
    // Halves the range of u forty times. This needs x to grow with u, which holds for x1 and x2
    // within 0 to 1.
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (at(x1, x2, middle) < t ? low : high) = middle;
    }
    return at(y1, y2, (low + high) / 2);
}

} // namespace

double RisingEmojiMotion::drift(qint64 serial)
{
    std::mt19937_64 generator(static_cast<quint64>(serial));
    // The top 53 bits become a fraction from 0 to just under 1. The standard fixes the engine's
    // numbers, but not those of its distributions.
    const double uniform = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    return (uniform - 0.5) * 50;
}

double RisingEmojiMotion::easeOut(double t)
{
    t = clamped(t);
    return t <= 0 || t >= 1 ? t : bezier(0.0, 0.0, 0.58, 1.0, t);
}

double RisingEmojiMotion::elasticOut(double t)
{
    t = clamped(t);
    if (t <= 0 || t >= 1)
        return t;
    constexpr double period = 0.4;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * std::numbers::pi / period) + 1.0;
}

RisingEmojiMotion::Frame RisingEmojiMotion::at(double progress, double centre, double rise, double drift, bool reduced)
{
    const double v = clamped(progress);
    const double away = easeOut(v);
    const double sideways = reduced ? 0.0 : 12 * std::sin(3 * std::numbers::pi * v) + drift * away;
    Frame frame;
    frame.left = centre - 20 + sideways;
    frame.bottom = startHeight + away * rise;
    // At v = 0.03 elasticOut(0.2) is 1.25, so the scale reaches 1.4 before it settles at 1.2.
    frame.scale = v < 0.15 ? 0.4 + 0.8 * elasticOut(v / 0.15) : 1.2;
    frame.opacity = v <= 0.7 ? 1.0 : std::clamp(1 - (v - 0.7) / 0.3, 0.0, 1.0);
    return frame;
}

} // namespace zq
