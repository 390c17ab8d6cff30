/*
 * Computes the body transform of a picture avatar as a pure function of motion name, time and
 * size, so the same inputs give the same pose. Shifts scale with the size while rotations and
 * stretches do not. Small helpers supply the waves from which the motions are put together. A
 * separate lookup maps a gesture to the name of an uploaded picture.
 */
#include "zq_motion/pose.h"

#include "zq_motion/character/gesture_table.h"
#include "zq_paint/easing.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

double frac(double x)
{
    return x - std::floor(x);
}

// fmod keeps the sign of x, so a negative remainder is moved up by m: -1 with m = 9 gives 8.
double positiveMod(double x, double m)
{
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

// Cutting off the negative half and raising to the sixth power leaves one narrow peak per unit of
// u, at u = 0.25.
double pulse6(double u)
{
    return std::pow(std::max(0.0, std::sin(2 * M_PI * u)), 6);
}

} // namespace

Pose poseFor(const QString &motion, double t, double size, bool reduced)
{
    if (reduced)
        return {};
    if (!std::isfinite(t))
        t = 0;
    if (!std::isfinite(size))
        size = 0;
    // Shifts are written for a 200-pixel avatar; at size 100 the 28-pixel hop becomes 14.
    const double k = size / 200;
    auto w = [t](double period) { return std::sin(2 * M_PI * t / period); };
    // The arch runs from 0 up to 1 and back within each period without going negative, which suits
    // hops: w would also push the body below its ground line.
    auto arch = [t](double period) { return std::sin(M_PI * frac(t / period)); };
    auto is = [&motion](const char *name) { return motion == QLatin1String(name); };
    // On the ground (h = 0) the body is squashed to 1.04 by 0.95; at the top (h = 1) it is
    // stretched to 0.98 by 1.04. The cube confines most of the squash to the moments near the
    // ground.
    auto hopScale = [](double h, Pose &p) {
        p.scaleX = 1 - 0.02 * h + 0.04 * std::pow(1 - h, 3);
        p.scaleY = 1 + 0.04 * h - 0.05 * std::pow(1 - h, 3);
    };
    Pose p;
    if (is("sway")) {
        p.rotation = 0.07 * w(1.6);
    } else if (is("swaySlow")) {
        p.rotation = 0.045 * w(2.6);
    } else if (is("hop")) {
        const double h = arch(0.7);
        p.dy = -28 * k * h;
        hopScale(h, p);
    } else if (is("hopBig")) {
        const double h = arch(0.8);
        p.dy = -52 * k * h;
        p.rotation = 0.05 * w(1.6);
        hopScale(h, p);
    } else if (is("nod")) {
        p.dy = 4 * k * w(0.55);
        p.rotation = 0.03 * w(1.1);
    } else if (is("nodSlow")) {
        p.dy = 3 * k * w(1.4);
        p.rotation = 0.04 * w(2.8);
    } else if (is("lean")) {
        p.dx = 8 * k * w(2);
        p.rotation = 0.05 + 0.07 * w(2);
    } else if (is("shake")) {
        p.dx = 7 * k * w(0.22);
    } else if (is("shakeSlow")) {
        p.dx = 5 * k * w(0.35);
        p.rotation = 0.03 * w(0.7);
    } else if (is("droop")) {
        p.rotation = -0.1 + 0.015 * w(1.5);
        p.scaleY = 0.97;
    } else if (is("breathe")) {
        p.scaleX = 1 + 0.025 * w(3);
        p.scaleY = 1 + 0.04 * w(3);
    } else if (is("squash")) {
        p.scaleX = 1 + 0.06 * w(0.9);
        p.scaleY = 1 - 0.06 * w(0.9);
    } else if (is("float")) {
        // In each 9 s cycle c stays 0 until 6.5 s, then runs to 1.5 at 8 s and holds. f is
        // therefore zero outside that stretch and peaks at 7.25 s, so the sideways drift and turn
        // fade in and out while the vertical float goes on.
        const double c = std::clamp(positiveMod(t, 9) - 6.5, 0.0, 1.5);
        const double f = std::pow(std::sin(M_PI * c / 1.5), 2);
        p.dx = 6 * k * f * w(1.4);
        p.dy = -10 * k * (0.5 + 0.5 * w(2.4));
        p.rotation = 0.07 * f * w(0.9);
    } else if (is("jab")) {
        // Only the positive half of the wave counts, so the body thrusts forward in the first half
        // of each second, furthest at 0.25 s, and rests in the second half.
        const double j = std::pow(std::max(0.0, w(1)), 3);
        p.dx = 16 * k * j;
        p.rotation = -0.05 * j;
    } else if (is("clap")) {
        const double h = arch(0.28);
        p.dy = -8 * k * h;
        p.rotation = 0.02 * w(0.56);
        p.scaleX = 1 - 0.03 * h;
        p.scaleY = 1 + 0.04 * h;
    } else if (is("bow") || is("peek")) {
        const double b = std::pow(std::sin(M_PI * positiveMod(t, 2.4) / 2.4), 2);
        if (is("bow")) {
            p.dy = 6 * k * b;
            p.rotation = 0.22 * b;
            p.scaleY = 1 - 0.03 * b;
        } else {
            p.dy = 18 * k * b;
            p.rotation = 0.1 * b * w(0.7);
            p.scaleY = 1 - 0.04 * b;
        }
    } else if (is("giggle")) {
        p.dy = -5 * k * arch(0.2);
        p.rotation = 0.06 * w(0.3);
    } else if (is("wiggle")) {
        p.dx = 3 * k * w(0.7);
        p.rotation = 0.12 * w(0.35);
    } else if (is("swing")) {
        p.dx = -10 * k * w(1.8);
        p.rotation = 0.1 * w(1.8);
    } else if (is("dance")) {
        p.dx = 8 * k * w(1);
        p.dy = -10 * k * arch(0.5);
        p.rotation = 0.1 * w(1);
    } else if (is("lookAround")) {
        p.dx = 12 * k * w(3.2);
        p.rotation = 0.08 * w(3.2);
        p.scaleX = 1 + 0.03 * w(1.6);
    } else if (is("jig")) {
        p.dy = -14 * k * arch(0.45);
        p.rotation = 0.1 * w(0.9);
    } else if (is("pulse")) {
        // The second pulse comes a quarter of a second after the first at 0.6 of its strength: the
        // scale peaks near 1.06 at 0.25 s and 1.036 at 0.5 s.
        const double beat = pulse6(t) + 0.6 * pulse6(t - 0.25);
        p.dy = -3 * k * beat;
        p.scaleX = p.scaleY = 1 + 0.06 * beat;
    } else if (is("salute")) {
        p.rotation = 0.012 * w(0.15);
        p.scaleY = 1.03;
    } else if (is("wave")) {
        p.dx = 4 * k * w(0.5);
        p.rotation = 0.12 * w(0.5);
    } else if (is("tilt")) {
        p.rotation = 0.18 + 0.02 * w(1.2);
    } else if (is("nudge")) {
        p.dx = 18 * k * std::pow(std::max(0.0, w(1.2)), 2);
    } else if (is("sink")) {
        const double s = smoothstep(t / 2);
        p.dy = 14 * k * s;
        p.rotation = -0.06 * s;
        p.scaleY = 1 - 0.05 * s;
    } else if (is("stretch")) {
        const double r = std::sin(M_PI * smoothstep(t / 1.5));
        p.scaleX = 1 - 0.03 * r;
        p.scaleY = 1 + 0.07 * r + 0.015 * w(3);
    } else {
        // An unknown motion name still moves, with a gentle sway.
        p.rotation = 0.05 * w(2);
    }
    return p;
}

QString uploadedPoseFor(const QString &gesture)
{
    // The length is passed along, so the table's text needs no terminating zero.
    if (const GestureDefinition *definition = findGesture(gesture))
        return QString::fromLatin1(definition->uploadedPose.data(), qsizetype(definition->uploadedPose.size()));
    return QStringLiteral("main");
}

} // namespace zq
