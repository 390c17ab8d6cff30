/*
 * Simulates a clock with timers by keeping entries in a map by id and firing them one at a time.
 * Both advance and advanceToNext go through fireNextUpTo, which searches the map afresh for each
 * firing, so callbacks may add or cancel timers in between.
 */
#include "zq_core/virtual_time.h"

#include <algorithm>

namespace zq {

// Periodic timers below this interval would spin forever inside advance().
static constexpr double kMinPeriod = 0.001;

VirtualTime::VirtualTime(double start) : _now(start) {}

Timers::Id VirtualTime::add(double seconds, double interval, std::function<void()> fn)
{
    const Id id = _nextId++;
    _timers.emplace(id, Entry{_now + std::max(0.0, seconds), interval, std::move(fn)});
    return id;
}

Timers::Id VirtualTime::singleShot(double seconds, std::function<void()> fn) { return add(seconds, 0, std::move(fn)); }

Timers::Id VirtualTime::periodic(double seconds, std::function<void()> fn)
{
    const double interval = std::max(kMinPeriod, seconds);
    return add(interval, interval, std::move(fn));
}

void VirtualTime::cancel(Id id) { _timers.erase(id); }

std::optional<double> VirtualTime::nextDue() const
{
    std::optional<double> best;
    for (const auto &[id, entry] : _timers)
        if (!best || entry.due < *best)
            best = entry.due;
    return best;
}

bool VirtualTime::fireNextUpTo(double limit)
{
    auto next = _timers.end();
    for (auto it = _timers.begin(); it != _timers.end(); ++it)
        if (it->second.due <= limit && (next == _timers.end() || it->second.due < next->second.due))
            next = it; // std::map iterates in id order, so ties keep creation order
    if (next == _timers.end())
        return false;
    // After a forward setNow a timer can be overdue; max keeps the clock from going back to its
    // due time. Due at 5 with the clock at 8, it fires at 8.
    _now = std::max(_now, next->second.due);
    std::function<void()> fn;
    if (next->second.interval > 0) {
        // The next due time counts from the last due time, not from the clock, so missed periods
        // are caught up one by one.
        next->second.due += next->second.interval;
        fn = next->second.fn; // copy: the callback may cancel its own timer
    } else {
        // Removed before the call, so a callback that cancels its own id does nothing.
        fn = std::move(next->second.fn);
        _timers.erase(next);
    }
    fn();
    return true;
}

void VirtualTime::advance(double seconds)
{
    const double target = _now + std::max(0.0, seconds);
    while (fireNextUpTo(target)) {
    }
    _now = std::max(_now, target);
}

bool VirtualTime::advanceToNext()
{
    const auto due = nextDue();
    if (!due)
        return false;
    // With the earliest due time as the limit, this fires one timer; others due at the same moment
    // wait for the next call.
    return fireNextUpTo(*due);
}

} // namespace zq
