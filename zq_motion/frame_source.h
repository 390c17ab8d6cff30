#pragma once

#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <functional>
#include <map>

namespace zq {

class MotionBudget;

// Display frames for the animated views: `start` calls `frame` once per displayed frame until
// `cancel`. Id 0 is never handed out, so it can stand for "not running".
class FrameSource {
public:
    using Id = quint64;
    virtual ~FrameSource() = default;
    virtual Id start(std::function<void()> frame) = 0;
    // Cancelling an unknown or cancelled id is harmless.
    virtual void cancel(Id id) = 0;
};

// Frames from periodic timers: the Qt event loop's in the app, virtual time in tests.
class TimerFrameSource final : public FrameSource {
public:
    explicit TimerFrameSource(Timers &timers, double framesPerSecond = 60);
    Id start(std::function<void()> frame) override;
    void cancel(Id id) override;
    double framesPerSecond() const { return _fps; }

    // Sixty frames a second on the Qt event loop; made on first use.
    static TimerFrameSource &instance();

private:
    Timers &_timers;
    double _fps;
};

// A resting phase for the next animated view, 0.00 … 6.99 s in steps of 0.01 s: views made one after
// another get phases far apart, so resting characters side by side do not breathe and blink in step.
// A sequence rather than an address, so that a program (and a test) runs the same every time.
double nextRestingOffset();

// One periodic timer shared by everything that ticks at the same period on the same timers: twenty
// resting views wake the process twelve times a second, not twenty times twelve. A subscriber gets
// its first tick at the next shared tick (at most one period away). Ids are never 0; unsubscribing
// an unknown id is harmless, also from inside a tick. UI thread only.
class SharedTicks {
public:
    using Id = quint64;
    static Id subscribe(Timers &timers, double period, std::function<void()> tick);
    static void unsubscribe(Timers &timers, Id id);
    // Subscribers of the timers (all periods), for tests.
    static int subscribers(Timers &timers);
};

// What an animated character view runs on: its clock (the view's stopwatch), its timers (the
// idle timer and the first-frame call), its frames and the shared motion budget.
struct MotionServices {
    Clock &clock;
    Timers &timers;
    FrameSource &frames;
    MotionBudget &budget;

    // The system clock, the Qt event loop's timers and frames, and MotionBudget::instance().
    static MotionServices system();
};

} // namespace zq
