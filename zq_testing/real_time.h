#pragma once

// The system clock and real timers, one of each for a whole test program: for tests that talk to
// a real server, where virtual time cannot run the other side.

#include "zq_core/clock.h"
#include "zq_core/timers.h"

namespace zq::testing {

inline SystemClock &realClock()
{
    static SystemClock clock;
    return clock;
}

inline QtTimers &realTimers()
{
    static QtTimers timers;
    return timers;
}

} // namespace zq::testing
