#include "app/state/sync_loop.h"

#include "zq_api/failure.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {

SyncLoop::SyncLoop(Clock &clock, Sleeper &sleeper, Hooks hooks)
    : _clock(clock), _sleeper(sleeper), _hooks(std::move(hooks))
{
}

void SyncLoop::stop()
{
    _period.renew();
    _looping = false;
    _sleeper.wake();
}

QCoro::Task<void> SyncLoop::run(std::weak_ptr<RelayClient> client)
{
    if (_looping)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const LifetimeGuard::Token period = _period.token();
    _looping = true;
    ++_running;
    struct Count {
        LifetimeGuard::Token alive;
        int &running;
        ~Count()
        {
            if (alive.alive())
                --running;
        }
    } count{alive, _running};

    double interval = 1;
    // Each pass belongs to the period it started in: after a sign-out (and perhaps a new sign-in)
    // during a long poll, the late reply is dropped and this run ends, whatever it was.
    auto current = [&] { return period.alive() && _looping; };
    while (current()) {
        const std::shared_ptr<RelayClient> relay = client.lock();
        if (!relay)
            break;
        const double started = _clock.now();
        std::optional<Snapshot> reply;
        bool ended = false;
        try {
            reply = co_await relay->sync();
        } catch (const ZqFailure &failure) {
            ended = failure.endsSession();
        } catch (...) {
            // A reply that does not read backs off like any other failure.
        }
        if (!current())
            co_return;
        if (reply) {
            _hooks.took(std::move(*reply));
            interval = 1;
        } else if (ended) {
            co_await _hooks.sessionEnded();
            co_return;
        } else {
            interval = std::min(30.0, 2 * std::floor(interval));
        }
        const double elapsed = _clock.now() - started;
        if (elapsed < interval) {
            co_await _sleeper.sleep(interval - elapsed);
            if (!alive.alive())
                co_return;
        }
    }
    if (period.alive())
        _looping = false;
}

} // namespace zq
