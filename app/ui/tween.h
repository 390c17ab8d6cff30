#pragma once

#include "zq_core/clock.h"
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

    // Each frame moves the tween on by one frame's length.
    Tween(Timers &timers, double frameSeconds);
    // Timed by `clock`: value() is where the clock says, between frames too, and the frames
    // (shared with every clocked tween and motion on these timers) only bring the listener a step.
    Tween(Clock &clock, Timers &timers, double frameSeconds);
    ~Tween();
    Tween(const Tween &) = delete;
    Tween &operator=(const Tween &) = delete;

    // Moves from `from` to `to` over `seconds`; a move of no time ends at once. `onStep` hears each
    // frame's value, the last one exactly `to`. A clocked tween started again keeps its frames.
    void start(double from, double to, double seconds, Easing easing);
    // Runs round 0..1 once every `seconds` until stopped, from where it stands (a clocked tween
    // from 0 at the moment it starts).
    void loop(double seconds);
    // Ends a move where it stands.
    void stop();
    // Stands at `value` at once, without a step.
    void jump(double value);
    bool running() const { return _tick != 0; }
    double value() const;

    std::function<void(double)> onStep;

private:
    void _listen();
    void _step();
    double _at(double progress) const;
    double _clockProgress() const;

    Clock *_clock = nullptr;
    Timers &_timers;
    double _frame;
    quint64 _tick = 0;
    bool _looping = false;
    Easing _easing = nullptr;
    double _from = 0;
    double _to = 0;
    double _seconds = 0;
    double _elapsed = 0;
    double _startedAt = 0;
    double _value = 0;
};

} // namespace zq
