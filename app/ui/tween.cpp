#include "app/ui/tween.h"

#include "zq_paint/easing.h"

namespace zq {

Tween::Tween(Timers &timers, double frameSeconds) : _timers(timers), _frame(frameSeconds) {}

Tween::~Tween()
{
    _timers.cancel(_tick);
}

void Tween::start(double from, double to, double seconds, Easing easing)
{
    stop();
    _from = from;
    _to = to;
    _seconds = seconds;
    _easing = easing;
    _elapsed = 0;
    _value = from;
    if (seconds <= 0) {
        _value = to;
        if (onStep)
            onStep(_value);
        return;
    }
    _tick = _timers.periodic(_frame, [this] { _step(); });
}

void Tween::stop()
{
    _timers.cancel(_tick);
    _tick = 0;
}

void Tween::jump(double value)
{
    stop();
    _value = value;
}

void Tween::_step()
{
    _elapsed += _frame;
    // Sums of frames fall a hair short of the end; a hair counts as there, not as one frame more.
    const double progress = _elapsed / _seconds > 1 - 1e-9 ? 1.0 : _elapsed / _seconds;
    // The last step lands on the target itself, not a rounding away from it.
    _value = progress >= 1 ? _to : lerp(_from, _to, _easing(progress));
    if (progress >= 1)
        stop();
    // Last: the listener may start a new move or stop this one.
    if (onStep)
        onStep(_value);
}

} // namespace zq
