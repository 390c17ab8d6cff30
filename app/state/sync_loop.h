#pragma once

#include "app/state/sleeper.h"
#include "zq_api/relay_client.h"
#include "zq_api/snapshot.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zq {

// The long poll that keeps the relay's snapshot current. Each pass syncs and hands the reply over;
// the starts of two passes lie at least 1 s apart after a success and 2, 4, 8, 16, then 30 s apart
// after failures in a row, and a pass that took longer than that is followed at once.
class SyncLoop {
public:
    struct Hooks {
        std::function<void(Snapshot)> took;              // a pass's reply, while the run is current
        std::function<QCoro::Task<void>()> sessionEnded; // the relay or the sign-in service ended the session
    };

    // `clock` and `sleeper` must outlive the loop.
    SyncLoop(Clock &clock, Sleeper &sleeper, Hooks hooks);
    SyncLoop(const SyncLoop &) = delete;
    SyncLoop &operator=(const SyncLoop &) = delete;

    // Runs passes on that client until stopped or the client is dropped; only one runs, so a call
    // while the loop is looping returns at once.
    QCoro::Task<void> run(std::weak_ptr<RelayClient> relay);
    // Clears looping and wakes the sleeper. A run begun earlier drops any late reply and ends at its
    // next check, whatever runs after it.
    void stop();

    bool looping() const { return _looping; }
    // Runs still out, stopping ones included.
    int running() const { return _running; }

private:
    Clock &_clock;
    Sleeper &_sleeper;
    Hooks _hooks;
    bool _looping = false;
    int _running = 0;
    // Renewed by every stop: a run holds a token of the period it started in.
    LifetimeGuard _period;
    LifetimeGuard _lifetime;
};

} // namespace zq
