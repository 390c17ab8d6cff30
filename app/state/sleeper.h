#pragma once

#include "app/state/one_shot.h"
#include "zq_core/timers.h"

#include <QCoroTask>

#include <memory>

namespace zq {

// The central state's one sleep that a wake-up cuts short, shared by the sync loop's pauses and the
// gaps between replayed missed moments. A new sleep takes the place of the current one, which is not
// cancelled and ends by its own timer; `wake` ends the current one at once.
class Sleeper {
public:
    // `timers` must outlive the sleeper and every sleep still out.
    explicit Sleeper(Timers &timers) : _timers(timers) {}
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;

    QCoro::Task<void> sleep(double seconds);
    void wake();
    // The current sleep is still open.
    bool sleeping() const { return _current && _current->open(); }

private:
    Timers &_timers;
    Timers::Id _timer = 0;
    std::shared_ptr<OneShot> _current;
};

} // namespace zq
