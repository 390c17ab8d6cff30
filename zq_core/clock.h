#pragma once

#include <QDateTime>

namespace zq {

// Where the code reads the time. Production uses the system clock; tests use VirtualTime.
class Clock {
public:
    virtual ~Clock() = default;
    // Epoch seconds, fractions included.
    virtual double now() const = 0;
    // The same moment as a local date-time.
    QDateTime localNow() const;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

} // namespace zq
