#pragma once

#include "zq_core/timers.h"

#include <functional>

namespace zq {

// How far a mark has turned from "not done" (0) to "done" (1). A change turns it over 300 ms on the
// given timers, from wherever it stands, so a mark that flips back midway turns back from there;
// with reduced motion it stands at its end at once.
class DoneFade {
public:
    static constexpr double seconds = 0.3;

    // Starts at rest on `done`; `repaint` is called on every step of a turn.
    DoneFade(Timers &timers, bool reduced, bool done, std::function<void()> repaint);
    ~DoneFade();
    DoneFade(const DoneFade &) = delete;
    DoneFade &operator=(const DoneFade &) = delete;

    void setDone(bool done);
    bool done() const { return _done; }
    double progress() const { return _progress; }
    bool turning() const { return _tick != 0; }

private:
    Timers &_timers;
    bool _reduced;
    bool _done;
    double _progress;
    std::function<void()> _repaint;
    Timers::Id _tick = 0;
};

} // namespace zq
