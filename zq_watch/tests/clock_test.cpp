// The server clock: an offset from the quickest of a few timed exchanges.

#include "zq_watch/clock.h"

#include "zq_core/virtual_time.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

// The lambda keeps the pointer, not the value, so the clock sees later changes to the caller's
// variable, which must outlive it.
ServerClock clockAt(qint64 *local)
{
    return ServerClock([local] { return *local; });
}

} // namespace

TEST(ServerClock, TakesTheQuickestExchangeAndHalvesItsRoundTrip)
{
    qint64 local = 10000;
    ServerClock clock = clockAt(&local);
    // Each sample reads sent, server, received. The round trips are 200 and 50, so the second
    // decides; the first alone would give 5000 - 1000 - 100 = 3900.
    clock.calibrate({{1000, 5000, 1200}, {2000, 6050, 2050}});
    EXPECT_EQ(clock.offset(), 6050 - 2000 - 25);
    EXPECT_EQ(clock.now(), 10000 + 4025);
}

TEST(ServerClock, EdgeCases)
{
    struct Case {
        const char *name;
        QList<ClockSample> samples;
        qint64 offset;
    };
    // The skipped sample has a round trip of -100, which would win as the shortest if it were not
    // dropped before the comparison.
    const Case cases[] = {
        {"equal round trips: the first decides", {{1000, 9000, 1100}, {2000, 2000, 2100}}, 9000 - 1000 - 50},
        {"an odd round trip is halved toward zero", {{1000, 5000, 1101}}, 5000 - 1000 - 50},
        {"a sample that came back before it left is skipped", {{1000, 0, 900}, {2000, 2500, 2100}}, 2500 - 2000 - 50},
        {"no samples", {}, 0},
        {"only samples from the future", {{1000, 5000, 999}}, 0},
        {"the server behind the local clock", {{1000, 400, 1040}}, 400 - 1000 - 20},
    };
    for (const Case &c : cases) {
        qint64 local = 50000;
        ServerClock clock = clockAt(&local);
        clock.calibrate(c.samples);
        EXPECT_EQ(clock.offset(), c.offset) << c.name;
        EXPECT_EQ(clock.now(), local + c.offset) << c.name;
    }
}

TEST(ServerClock, ASecondCalibrationWithoutUsableSamplesKeepsTheOffset)
{
    qint64 local = 0;
    ServerClock clock = clockAt(&local);
    // A round trip of zero still counts: 5000 - 1000 - 0 = 4000. The next sample has -990, and
    // dropping it must not reset the offset to 0.
    clock.calibrate({{1000, 5000, 1000}});
    clock.calibrate({{1000, 0, 10}});
    EXPECT_EQ(clock.offset(), 4000);
}

TEST(ServerClock, ReadsTheInjectedClockInWholeMilliseconds)
{
    // The fraction of a millisecond is cut, as rounding 123.9 would give 124. The .125 below is
    // exact in binary, so cutting loses nothing there.
    VirtualTime time(1800000000.1239);
    const ServerClock clock(time);
    EXPECT_EQ(clock.local(), 1800000000123);
    time.setNow(1800000000.125);
    EXPECT_EQ(clock.local(), 1800000000125);
}

TEST(ClockSample, ComesFromAnAnsweredIceCall)
{
    WatchIceReply reply;
    reply.ice.now = QDateTime::fromMSecsSinceEpoch(1800000004000);
    // In seconds: 37.9 ms is cut to 37, which puts the sending at 1800000000463.
    reply.roundTrip = 0.0379;
    const ClockSample sample = ClockSample::fromIce(reply, 1800000000500);
    EXPECT_EQ(sample.received, 1800000000500);
    EXPECT_EQ(sample.sent, 1800000000500 - 37);
    EXPECT_EQ(sample.server, 1800000004000);
}
