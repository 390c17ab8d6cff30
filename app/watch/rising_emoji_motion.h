#pragma once

#include <QtGlobal>

namespace zq {

// The path of a reaction emoji rising from its sender's seat over its 2.4 s: up and away with a
// wobble and a drift of its own, popping to full size and fading out over the last stretch.
class RisingEmojiMotion {
public:
    RisingEmojiMotion() = delete;

    static constexpr double seconds = 2.4;
    static constexpr double startHeight = 110; // px above the layer's bottom

    // The sideways drift of the reaction with this serial, −25 to 25 px, the same on every build.
    static double drift(qint64 serial);

    struct Frame {
        double left = 0;   // px, the emoji's left edge
        double bottom = 0; // px above the layer's bottom
        double scale = 1;
        double opacity = 1;
    };
    // Where the emoji stands at `progress` (0..1) when it rises from `centre` by `rise` px; under
    // reduced motion it rises straight up.
    static Frame at(double progress, double centre, double rise, double drift, bool reduced);

    // Fast at first and slowing to a stop.
    static double easeOut(double t);
    // Overshoots with a few shrinking swings before it settles at 1.
    static double elasticOut(double t);
};

} // namespace zq
