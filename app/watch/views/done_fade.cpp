#include "app/watch/views/done_fade.h"

#include "app/ui/theme.h"
#include "zq_paint/easing.h"

#include <cmath>

namespace zq {

DoneFade::DoneFade(Timers &timers, bool reduced, bool done, std::function<void()> repaint)
    : _reduced(reduced), _done(done), _repaint(std::move(repaint)), _turn(timers, theme().motion.frame)
{
    _turn.jump(done ? 1.0 : 0.0);
    _turn.onStep = [this](double) { _repaint(); };
}

DoneFade::~DoneFade() = default;

void DoneFade::setDone(bool done)
{
    if (done == _done)
        return;
    _done = done;
    const double goal = done ? 1.0 : 0.0;
    if (_reduced) {
        _turn.jump(goal);
        _repaint();
        return;
    }
    // At one speed from wherever it stands: a turn back from midway takes the time of its part.
    const double from = _turn.value();
    _turn.start(from, goal, seconds * std::abs(goal - from), clamp01);
}

} // namespace zq
