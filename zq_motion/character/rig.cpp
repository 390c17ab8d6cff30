/*
 * Computes a character's pose for one frame from the gesture and time alone, keeping no pose
 * between calls. The sampler starts at rest, adds a sway and a blink, lets the gesture's table
 * entry pose a copy, then mixes the two by the blend weight. Idle, unknown and finished gestures
 * return before the mixing, with the gesture name empty and the blend 0.
 */
#include "zq_motion/character/rig.h"

#include "zq_motion/character/gesture_table.h"
#include "zq_paint/easing.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

QPointF towards(QPointF a, QPointF b, double w)
{
    return a + (b - a) * w;
}

} // namespace

const QStringList &Rig::gestures()
{
    static const QStringList ids = [] {
        QStringList out;
        for (const GestureDefinition &gesture : gestureTable())
            out << QString::fromLatin1(gesture.id.data(), qsizetype(gesture.id.size()));
        return out;
    }();
    return ids;
}

double Rig::weight(double t)
{
    return smoothstep(std::min(t / 0.65, 1.0)) * smoothstep(std::min((kGestureSeconds - t) / 0.65, 1.0));
}

Rig Rig::sample(const QString &gesture, double t, bool reduced)
{
    Rig rig;
    if (!std::isfinite(t))
        t = 0;
    t = std::max(t, 0.0);
    const bool idle = gesture == QLatin1String("idle");
    if (reduced)
        return idle ? rig : sample(gesture, 2.5, false);

    rig.bob = 2 * std::sin(1.8 * t);
    rig.tilt = 0.025 * std::sin(0.85 * t);
    const double p = std::fmod(t, 4.6);
    // The last quarter second of each 4.6 s cycle is a blink: openness falls from 1 at 4.35 to the
    // 0.05 floor around 4.475 and is back at 1 by 4.6.
    if (p > 4.35)
        rig.eyes = std::max(0.05, std::abs(p - 4.475) / 0.125);

    if (idle || t >= kGestureSeconds)
        return rig;
    // An identifier outside the table samples like "idle": its target would be the idle rig.
    const GestureDefinition *definition = findGesture(gesture);
    if (!definition)
        return rig;

    const double w = weight(t);
    // The copy keeps the sway and blink, so fields the pose leaves alone blend to themselves.
    Rig target = rig;
    if (!definition->prop.empty())
        target.prop = QString::fromLatin1(definition->prop.data(), qsizetype(definition->prop.size()));
    definition->pose(target, t, w);

    rig.leftHand = towards(rig.leftHand, target.leftHand, w);
    rig.rightHand = towards(rig.rightHand, target.rightHand, w);
    rig.leftElbow = towards(rig.leftElbow, target.leftElbow, w);
    rig.rightElbow = towards(rig.rightElbow, target.rightElbow, w);
    rig.tilt = lerp(rig.tilt, target.tilt, w);
    rig.bob = lerp(rig.bob, target.bob, w);
    rig.eyes = lerp(rig.eyes, target.eyes, w);
    rig.lean = target.lean * w;
    rig.hand = target.hand;
    rig.mouth = target.mouth;
    rig.effect = target.effect;
    rig.prop = w > 0.5 ? target.prop : QString();
    rig.openHands = w > 0.6 && target.openHands;
    rig.claspedHands = w > 0.8 && target.claspedHands;
    rig.gesture = gesture;
    rig.blend = w;
    return rig;
}

} // namespace zq
