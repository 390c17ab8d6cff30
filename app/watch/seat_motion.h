#pragma once

#include <QPointF>
#include <QString>

namespace zq {

// How a seat moves: the gesture its character plays for a reaction, its sway and the hop of the
// waiting dots of an empty seat.
class SeatMotion {
public:
    SeatMotion() = delete;

    // The catalogue gesture a character plays for its member's latest reaction.
    static QString gestureFor(const QString &emoji);

    // One sway lasts longer for each seat further along the row, so seats never sway in step.
    static double swayPeriod(int seatIndex);
    struct Sway {
        double down = 0; // px
        double turn = 0; // radians about the character's centre
    };
    // The sway at `phase` (0..1 through one period); still under reduced motion.
    static Sway sway(double phase, bool playing, bool reduced);

    // How far waiting dot `dot` (0, 1, 2) stands above the cushion at `phase` of its 1.4 s cycle.
    static double dotRise(double phase, int dot, bool reduced);
};

} // namespace zq
