/*
 * Shows how a coroutine finds out that its object was destroyed while it waited. The guard hands
 * out tokens, the coroutine keeps one across its wait, and virtual time decides when it resumes.
 * The second test covers ending tokens by hand.
 */
#include "zq_core/lifetime_guard.h"
#include "zq_core/virtual_time.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>

using zq::LifetimeGuard;
using zq::VirtualTime;

namespace {

// An object whose coroutine waits on a timer and then records what it finds.
struct Owner {
    explicit Owner(VirtualTime &time) : time(time) {}

    QCoro::Task<void> waitThenCount(int *resumedAlive, int *resumedDead)
    {
        // Taken before the wait and kept in the coroutine frame, so it can still be asked once the
        // owner is gone. Taking it after the wait would read a destroyed member.
        const LifetimeGuard::Token alive = lifetime.token();
        co_await time.sleep(1);
        if (!alive.alive()) {
            ++*resumedDead;
            co_return;
        }
        ++*resumedAlive;
        ++count; // only reached while the owner stands
    }

    VirtualTime &time;
    int count = 0;
    // Declared last and so destroyed first, before the other members.
    LifetimeGuard lifetime;
};

} // namespace

TEST(LifetimeGuard, ACoroutineResumedAfterItsOwnerWentSeesItGone)
{
    VirtualTime time(0);
    int alive = 0;
    int dead = 0;
    auto owner = std::make_unique<Owner>(time);
    auto first = owner->waitThenCount(&alive, &dead);
    auto second = owner->waitThenCount(&alive, &dead);
    time.advance(1);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owner->count, 2);

    // A QCoro task runs at once up to its first wait, so the token exists before the reset.
    auto late = owner->waitThenCount(&alive, &dead);
    owner.reset();
    time.advance(1);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(dead, 1);
}

TEST(LifetimeGuard, RenewEndsEarlierTokensOnly)
{
    LifetimeGuard guard;
    const LifetimeGuard::Token before = guard.token();
    EXPECT_TRUE(before.alive());
    guard.renew();
    const LifetimeGuard::Token after = guard.token();
    EXPECT_FALSE(before.alive());
    EXPECT_TRUE(after.alive());

    guard.end();
    EXPECT_FALSE(after.alive());
    EXPECT_FALSE(guard.token().alive()) << "a token taken after the end is never alive";
    EXPECT_FALSE(LifetimeGuard::Token().alive());
}
