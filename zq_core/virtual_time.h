#pragma once

#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <map>
#include <optional>

namespace zq {

// A clock and timers in virtual time for tests: nothing happens until advance() moves the time,
// and then every due timer fires in order of its due time (ties in order of creation).
class VirtualTime final : public Clock, public Timers {
public:
    explicit VirtualTime(double start = 1'800'000'000.0);

    double now() const override { return _now; }
    Id singleShot(double seconds, std::function<void()> fn) override;
    Id periodic(double seconds, std::function<void()> fn) override;
    void cancel(Id id) override;

    // Moves time forward by `seconds`, firing what falls due on the way.
    void advance(double seconds);
    // Moves time to the next due timer and fires it; false when nothing is pending.
    bool advanceToNext();
    // Sets the clock without firing anything (a wall-clock jump).
    void setNow(double epochSeconds) { _now = epochSeconds; }

    int pending() const { return static_cast<int>(_timers.size()); }
    std::optional<double> nextDue() const;

private:
    struct Entry {
        double due;
        double interval; // 0 for single-shot
        std::function<void()> fn;
    };
    Id add(double seconds, double interval, std::function<void()> fn);
    bool fireNextUpTo(double limit);

    double _now;
    Id _nextId = 1;
    std::map<Id, Entry> _timers;
};

} // namespace zq
