#pragma once

#include <QString>

namespace zq {

// A whole-body transform of a picture avatar: applied as translate, rotate, scale about the
// picture's bottom centre. Shifts in logical pixels; rotation in radians, clockwise on screen.
struct Pose {
    double dx = 0;
    double dy = 0;
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;
    bool operator==(const Pose &) const = default;
};

// The pose of a catalogue motion `t` seconds in, for an avatar of `size` pixels.
Pose poseFor(const QString &motion, double t, double size, bool reduced);
// Which of a friend's uploaded pictures a gesture shows.
QString uploadedPoseFor(const QString &gesture);

} // namespace zq
