#include "app/ui/tween.h"

#include "zq_motion/frame_source.h"
#include "zq_paint/easing.h"

#include <algorithm>
#include <cmath>

namespace zq {

Tween::Tween(Timers &timers, double frameSeconds) : _timers(timers), _frame(frameSeconds) {}

Tween::Tween(Clock &clock, Timers &timers, double frameSeconds) : _clock(&clock), _timers(timers), _frame(frameSeconds) {}

Tween::~Tween()
{
    stop();
}

void Tween::start(double from, double to, double seconds, Easing easing)
{
    // A clocked tween keeps its frames, so a change in mid-move does not shift them.
    if (!_clock || seconds <= 0)
        stop();
    _looping = false;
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
    if (_clock)
        _startedAt = _clock->now();
    _listen();
}

void Tween::loop(double seconds)
{
    stop();
    _looping = true;
    _seconds = seconds;
    if (_clock) {
        _value = 0;
        _startedAt = _clock->now();
    }
    _listen();
}

void Tween::stop()
{
    if (!_tick)
        return;
    _value = value();
    if (_clock)
        SharedTicks::unsubscribe(_timers, _tick);
    else
        _timers.cancel(_tick);
    _tick = 0;
}

void Tween::jump(double value)
{
    stop();
    _value = value;
}

double Tween::value() const
{
    if (!_clock || !_tick)
        return _value;
    if (_looping)
        return std::fmod(std::max(0.0, _clock->now() - _startedAt) / _seconds, 1.0);
    return _at(_clockProgress());
}

void Tween::_listen()
{
    if (_tick)
        return;
    if (_clock)
        _tick = SharedTicks::subscribe(_timers, _frame, [this] { _step(); });
    else
        _tick = _timers.periodic(_frame, [this] { _step(); });
}

double Tween::_clockProgress() const
{
    return std::clamp((_clock->now() - _startedAt) / _seconds, 0.0, 1.0);
}

double Tween::_at(double progress) const
{
    // Sums of frames fall a hair short of the end; a hair counts as there, not as one frame more.
    // The last step lands on the target itself, not a rounding away from it.
    return progress > 1 - 1e-9 ? _to : lerp(_from, _to, _easing(progress));
}

void Tween::_step()
{
    if (_looping) {
        if (!_clock)
            _value = std::fmod(_value + _frame / _seconds, 1.0);
    } else {
        _elapsed += _frame;
        const double progress = _clock ? _clockProgress() : _elapsed / _seconds;
        _value = _at(progress);
        if (progress > 1 - 1e-9)
            stop();
    }
    // Last: the listener may start a new move or stop this one.
    if (onStep)
        onStep(value());
}

} // namespace zq
