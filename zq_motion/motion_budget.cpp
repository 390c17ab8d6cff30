/*
 * Keeps the awake window and tells listeners when the awake, paused or low-power state changes.
 * Each wake cancels the running single-shot timer and starts a new one, whose expiry clears the
 * awake flag and notifies. Without listeners no timer runs.
 */
#include "zq_motion/motion_budget.h"

#include <vector>

namespace zq {

MotionBudget::MotionBudget(Timers &timers, QObject *parent)
    : QObject(parent)
    , _timers(timers)
{
}

MotionBudget::~MotionBudget()
{
    // The timer's callback captures this object, so it must not outlive it.
    _cancelTimer();
}

MotionBudget &MotionBudget::instance()
{
    static QtTimers timers;
    static MotionBudget budget(timers);
    return budget;
}

void MotionBudget::_cancelTimer()
{
    if (_timer) {
        _timers.cancel(_timer);
        _timer = 0;
    }
}

void MotionBudget::wake()
{
    _wakeAndTell();
}

bool MotionBudget::_wakeAndTell()
{
    _cancelTimer();
    if (_listeners.empty()) {
        // Awake is set without a timer here; the window starts counting when the first listener
        // arrives.
        _awake = true;
        return false;
    }
    _timer = _timers.singleShot(kAwakeSeconds, [this] {
        _timer = 0;
        _awake = false;
        _notify();
    });
    // A wake during an open window only extends it, so listeners hear nothing.
    if (!_awake) {
        _awake = true;
        _notify();
        return true;
    }
    return false;
}

MotionBudget::ListenerId MotionBudget::addListener(std::function<void()> callback)
{
    const bool first = _listeners.empty();
    const ListenerId id = _nextId++;
    // The listener must be stored before the wake, which starts no timer while the map is empty.
    _listeners.emplace(id, std::move(callback));
    if (first)
        wake();
    return id;
}

void MotionBudget::removeListener(ListenerId id)
{
    _listeners.erase(id);
    if (_listeners.empty())
        _cancelTimer();
}

void MotionBudget::setPaused(bool paused)
{
    if (paused == _paused)
        return;
    _paused = paused;
    if (paused) {
        _notify();
        return;
    }
    // Resuming notifies exactly once: either the wake has done it, or it is done here.
    if (!_wakeAndTell())
        _notify();
}

void MotionBudget::setLowPower(bool lowPower)
{
    if (lowPower == _lowPower)
        return;
    _lowPower = lowPower;
    _notify();
}

void MotionBudget::_notify()
{
    // A listener may add or remove listeners while being told; call a snapshot of those present now.
    std::vector<ListenerId> ids;
    ids.reserve(_listeners.size());
    for (const auto &entry : _listeners)
        ids.push_back(entry.first);
    for (ListenerId id : ids) {
        auto it = _listeners.find(id);
        if (it != _listeners.end()) {
            auto callback = it->second;
            callback();
        }
    }
    emit changed();
}

} // namespace zq
