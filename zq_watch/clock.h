#pragma once

#include "zq_api/relay_client.h"
#include "zq_core/clock.h"

#include <QList>
#include <QtGlobal>

#include <functional>

namespace zq {

// One timed exchange with the backend: local send and receive times, and the server's own time
// from the reply, each in milliseconds since the epoch.
struct ClockSample {
    qint64 sent = 0;
    qint64 server = 0;
    qint64 received = 0;

    // The sample of one answered `v2/watch/ice` call, read at local time `received`.
    static ClockSample fromIce(const WatchIceReply &reply, qint64 received);
};

// A member's estimate of the backend's clock: the local clock plus an offset measured once, when
// the member enters a party. Every playback record is anchored to it.
class ServerClock {
public:
    // Reads the local clock through `local` (whole milliseconds since the epoch).
    explicit ServerClock(std::function<qint64()> local);
    // Reads the injected clock, rounded down to whole milliseconds.
    explicit ServerClock(const Clock &clock);

    qint64 now() const { return _local() + _offset; }
    qint64 local() const { return _local(); }
    qint64 offset() const { return _offset; }

    // Takes the offset from the sample with the smallest round trip (the earlier of equals); samples
    // that came back before they left are skipped, and without any usable one the offset stays.
    void calibrate(const QList<ClockSample> &samples);

    // Whole milliseconds of a clock's epoch seconds, rounded down.
    static qint64 millisOf(const Clock &clock);

private:
    std::function<qint64()> _local;
    qint64 _offset = 0;
};

} // namespace zq
