#include "host/pointer_throttle.h"
#include "zq_core/virtual_time.h"

#include <gtest/gtest.h>

using zq::PointerThrottle;
using zq::VirtualTime;

TEST(PointerThrottle, ABurstGivesOneImmediateAndOneTrailingMove)
{
    VirtualTime t(1000);
    QList<double> sent;
    PointerThrottle throttle(t, t, [&] { sent << t.now(); });
    // Ten movements within 10 ms, after more than 1/30 s of quiet.
    const double start = t.now();
    for (int i = 0; i < 10; ++i) {
        throttle.ping();
        t.advance(0.001);
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_DOUBLE_EQ(sent[0], start);
    t.advance(1);
    ASSERT_EQ(sent.size(), 2);
    // The trailing call comes 1/30 s after the second movement, the first one to be held back.
    EXPECT_NEAR(sent[1], start + 0.001 + PointerThrottle::kInterval, 1e-9);
}

TEST(PointerThrottle, SteadyMovementIsCappedAtThirtyASecond)
{
    VirtualTime t(1000);
    int sent = 0;
    PointerThrottle throttle(t, t, [&] { ++sent; });
    for (int i = 0; i < 1000; ++i) { // one second of movement every millisecond
        throttle.ping();
        t.advance(0.001);
    }
    t.advance(1);
    EXPECT_GE(sent, 29);
    EXPECT_LE(sent, 31);
}

TEST(PointerThrottle, ResetDropsThePendingTrailingMove)
{
    VirtualTime t(1000);
    int sent = 0;
    PointerThrottle throttle(t, t, [&] { ++sent; });
    throttle.ping();
    throttle.ping();
    throttle.reset();
    t.advance(1);
    EXPECT_EQ(sent, 1);
}
