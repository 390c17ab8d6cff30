#pragma once

#include "app/ui/tween.h"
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
    double progress() const { return _turn.value(); }
    bool turning() const { return _turn.running(); }

private:
    bool _reduced;
    bool _done;
    std::function<void()> _repaint;
    Tween _turn;
};

} // namespace zq
