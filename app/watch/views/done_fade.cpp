#include "app/watch/views/done_fade.h"

#include "app/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace zq {

DoneFade::DoneFade(Timers &timers, bool reduced, bool done, std::function<void()> repaint)
    : _timers(timers), _reduced(reduced), _done(done), _progress(done ? 1.0 : 0.0), _repaint(std::move(repaint))
{
}

DoneFade::~DoneFade()
{
    _timers.cancel(_tick);
}

void DoneFade::setDone(bool done)
{
    if (done == _done)
        return;
    _done = done;
    _timers.cancel(_tick);
    _tick = 0;
    const double goal = done ? 1.0 : 0.0;
    if (_reduced) {
        _progress = goal;
        _repaint();
        return;
    }
    const double frame = theme().motion.frame;
    _tick = _timers.periodic(frame, [this, goal, frame] {
        const double step = frame / seconds;
        _progress = goal > _progress ? std::min(goal, _progress + step) : std::max(goal, _progress - step);
        // Sums of steps fall a hair short of the end; a hair counts as there.
        if (std::abs(_progress - goal) < 1e-6) {
            _progress = goal;
            _timers.cancel(_tick);
            _tick = 0;
        }
        _repaint();
    });
}

} // namespace zq
