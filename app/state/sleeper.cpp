#include "app/state/sleeper.h"

#include <utility>

namespace zq {

QCoro::Task<void> Sleeper::sleep(double seconds)
{
    auto shot = std::make_shared<OneShot>();
    // An earlier sleep is not cancelled: it ends by its own timer.
    _timer = _timers.singleShot(seconds, [shot] { shot->complete(); });
    _current = shot;
    OneShot::Waiting waiting = shot->wait();
    co_await waiting;
}

void Sleeper::wake()
{
    if (_timer)
        _timers.cancel(std::exchange(_timer, 0));
    if (auto shot = std::exchange(_current, nullptr))
        shot->complete();
}

} // namespace zq
