#pragma once

#include "app/ui/tween.h"
#include "zq_core/timers.h"

#include <QWidget>

class QLabel;

namespace zq {

// A bouncing popcorn over a caption, shown while something is on its way: the emoji jumps every
// 0.9 s, squashed near the ground and stretched in the air. Under reduced motion it rests,
// squashed, on the ground.
class Popcorn : public QWidget {
    Q_OBJECT
public:
    Popcorn(const QString &caption, Timers &timers, bool reduced, QWidget *parent = nullptr);
    ~Popcorn() override;

    // The jump at `phase` (0..1 of one bounce): how high the emoji stands and how it is squashed.
    struct Pose {
        double lift = 0; // px above the ground
        double across = 1;
        double up = 1;
    };
    static Pose poseAt(double phase);

    double phase() const { return _bounceMove.value(); }

private:
    class Bounce;

    Tween _bounceMove;
    Bounce *_bounce;
    QLabel *_caption;
};

} // namespace zq
