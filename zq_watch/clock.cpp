#include "zq_watch/clock.h"

#include <cmath>

namespace zq {

ClockSample ClockSample::fromIce(const WatchIceReply &reply, qint64 received)
{
    ClockSample sample;
    sample.received = received;
    sample.sent = received - static_cast<qint64>(std::trunc(reply.roundTrip * 1000.0));
    sample.server = reply.ice.now.toMSecsSinceEpoch();
    return sample;
}

ServerClock::ServerClock(std::function<qint64()> local)
    : _local(std::move(local))
{
}

ServerClock::ServerClock(const Clock &clock)
    : _local([&clock] { return millisOf(clock); })
{
}

qint64 ServerClock::millisOf(const Clock &clock)
{
    // The clock counts seconds as a double; a microsecond of tolerance keeps an exact millisecond from
    // reading as the one before it.
    return static_cast<qint64>(std::floor(clock.now() * 1000.0 + 1e-3));
}

void ServerClock::calibrate(const QList<ClockSample> &samples)
{
    const ClockSample *best = nullptr;
    for (const ClockSample &sample : samples) {
        if (sample.received < sample.sent)
            continue;
        if (!best || sample.received - sample.sent < best->received - best->sent)
            best = &sample;
    }
    if (!best)
        return;
    const qint64 roundTrip = best->received - best->sent;
    _offset = best->server - best->sent - roundTrip / 2;
}

} // namespace zq
