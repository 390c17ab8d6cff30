/*
 * Runs timers on the Qt event loop, keeping one QTimer per id in a map that owns it. Both public
 * starters go through start, whose timeout handler calls the callback. A timer leaves the map when
 * its single shot fires or when it is cancelled.
 */
#include "zq_core/timers.h"

#include <QTimer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace zq {

struct QtTimers::Impl {
    Id nextId = 1;
    std::unordered_map<Id, std::unique_ptr<QTimer>> timers;
};

QtTimers::QtTimers() : _impl(new Impl) {}

QtTimers::~QtTimers() { delete _impl; }

Timers::Id QtTimers::singleShot(double seconds, std::function<void()> fn) { return start(seconds, false, std::move(fn)); }

Timers::Id QtTimers::periodic(double seconds, std::function<void()> fn) { return start(seconds, true, std::move(fn)); }

Timers::Id QtTimers::start(double seconds, bool repeat, std::function<void()> fn)
{
    const Id id = _impl->nextId++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    // Seconds become whole milliseconds: 0.25 gives 250, while 0.0004 and negative values give 0.
    timer->setInterval(static_cast<int>(std::max(0.0, std::round(seconds * 1000.0))));
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, repeat, fn = std::move(fn)] {
        if (!repeat) {
            // Drop the timer first: the callback may start or cancel others.
            auto it = _impl->timers.find(id);
            if (it != _impl->timers.end()) {
                // The handler is running inside this timer's own signal, and the timer's
                // connection holds fn, so deletion has to wait for the event loop.
                it->second.release()->deleteLater();
                _impl->timers.erase(it);
            }
        }
        fn();
    });
    timer->start();
    _impl->timers.emplace(id, std::move(timer));
    return id;
}

void QtTimers::cancel(Id id)
{
    auto it = _impl->timers.find(id);
    if (it == _impl->timers.end())
        return;
    // Stopped at once, since the object lives on until the deferred deletion and could otherwise
    // still fire.
    it->second->stop();
    it->second.release()->deleteLater();
    _impl->timers.erase(it);
}

} // namespace zq
