#pragma once

#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <functional>

namespace zq {

// Turns a stream of pointer movements into at most one "moved" per 1/30 s, plus one trailing
// "moved" after the last movement of a burst, so the App always sees where the pointer came to rest.
class PointerThrottle {
public:
    static constexpr double kInterval = 1.0 / 30.0;

    PointerThrottle(const Clock &clock, Timers &timers, std::function<void()> send);
    ~PointerThrottle();

    // One pointer movement.
    void ping();
    // Drops a pending trailing call (the watcher stopped or the window is going away).
    void reset();

private:
    const Clock &_clock;
    Timers &_timers;
    std::function<void()> _send;
    double _lastPing = 0;
    bool _trailing = false;
    Timers::Id _trailingTimer = 0;
};

} // namespace zq
