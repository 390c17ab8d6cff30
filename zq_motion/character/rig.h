#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

namespace zq {

// The pose of a drawn character for one frame, in character-box units (400 × 460, y down).
// Made anew for every frame by Rig::sample.
struct Rig {
    QPointF leftHand{134, 311};
    QPointF rightHand{266, 311};
    QPointF leftElbow{122, 282};
    QPointF rightElbow{278, 282};
    double tilt = 0;   // head turn about its pivot, radians, clockwise on screen
    double bob = 0;    // vertical shift of the whole body, down positive
    double lean = 0;   // body turn about (200, 400), radians, clockwise on screen
    double eyes = 1;   // openness 0 … 1
    double effect = 0; // strength or progress of the floating effect
    QString hand;      // "thumb" or empty
    QString mouth = QStringLiteral("smile");
    QString prop;
    bool openHands = false;
    bool claspedHands = false;
    // The table gesture blended in and its blend weight; empty and 0 at rest. Decisions that hold
    // for a whole gesture (an animal's held item kept out of sight) are made from these.
    QString gesture;
    double blend = 0;

    // A gesture lasts this long from its start.
    static constexpr double kGestureSeconds = 5.5;

    // The rig of `gesture` at `t` seconds since it began ("idle": any running clock). Unknown
    // gestures sample like "idle". Reduced motion shows a gesture at 2.5 s and "idle" at bare rest.
    static Rig sample(const QString &gesture, double t, bool reduced = false);
    // The blend weight of a gesture at time t: eased in over 0.65 s and out over the last 0.65 s.
    static double weight(double t);

    // The identifiers of the gesture table, in the order they are matched.
    static const QStringList &gestures();
};

} // namespace zq
