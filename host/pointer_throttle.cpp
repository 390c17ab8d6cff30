#include "host/pointer_throttle.h"

namespace zq {

PointerThrottle::PointerThrottle(const Clock &clock, Timers &timers, std::function<void()> send)
    : _clock(clock), _timers(timers), _send(std::move(send))
{
}

PointerThrottle::~PointerThrottle() { reset(); }

void PointerThrottle::ping()
{
    // While a trailing call is pending it will report this movement; sending now as well would
    // double the rate under steady movement.
    if (_trailing)
        return;
    const double now = _clock.now();
    if (now - _lastPing >= kInterval) {
        _lastPing = now;
        _send();
        return;
    }
    _trailing = true;
    _trailingTimer = _timers.singleShot(kInterval, [this] {
        _trailing = false;
        _trailingTimer = 0;
        _lastPing = _clock.now();
        _send();
    });
}

void PointerThrottle::reset()
{
    if (_trailingTimer)
        _timers.cancel(_trailingTimer);
    _trailingTimer = 0;
    _trailing = false;
}

} // namespace zq
