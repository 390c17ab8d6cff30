#pragma once

#include "zq_core/timers.h"

#include <functional>

namespace zq {

// A number moving from one value to another over a time, a step each frame on the given timers,
// along an easing curve of zq_paint/easing.h: what QVariantAnimation with an easing curve is to Qt,
// on timers that tests run in virtual time. Starting again drops the move in progress; start from
// value() to carry on from where it stands.
class Tween {
public:
    using Easing = double (*)(double);

    Tween(Timers &timers, double frameSeconds);
    ~Tween();
    Tween(const Tween &) = delete;
    Tween &operator=(const Tween &) = delete;

    // Moves from `from` to `to` over `seconds`; a move of no time ends at once. `onStep` hears each
    // frame's value, the last one exactly `to`.
    void start(double from, double to, double seconds, Easing easing);
    // Ends a move where it stands.
    void stop();
    // Stands at `value` at once, without a step.
    void jump(double value);
    bool running() const { return _tick != 0; }
    double value() const { return _value; }

    std::function<void(double)> onStep;

private:
    void _step();

    Timers &_timers;
    double _frame;
    Timers::Id _tick = 0;
    Easing _easing = nullptr;
    double _from = 0;
    double _to = 0;
    double _seconds = 0;
    double _elapsed = 0;
    double _value = 0;
};

} // namespace zq
