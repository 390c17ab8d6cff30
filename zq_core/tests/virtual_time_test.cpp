/*
 * Checks the order, repetition, cancelling and awaiting of timers on a clock that moves only when
 * told to. The plain tests register callbacks, call advance and compare what was recorded with the
 * clock or the number of timers left. The coroutine tests hand a task and its clock to runTask,
 * which gives back the result or rethrows the exception.
 */
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using zq::VirtualTime;

TEST(VirtualTime, FiresDueTimersInOrderOfDueTimeThenCreation)
{
    VirtualTime t(100);
    QStringList fired;
    t.singleShot(2, [&] { fired << "b@" + QString::number(t.now()); });
    t.singleShot(1, [&] { fired << "a@" + QString::number(t.now()); });
    t.singleShot(2, [&] { fired << "c@" + QString::number(t.now()); });
    t.singleShot(5, [&] { fired << "late"; });
    t.advance(2);
    // The timer for b was created before a but is due later, so a comes first; b and c are both
    // due at 102 and keep their creation order.
    EXPECT_EQ(fired, (QStringList{"a@101", "b@102", "c@102"}));
    EXPECT_DOUBLE_EQ(t.now(), 102);
    EXPECT_EQ(t.pending(), 1);
}

TEST(VirtualTime, PeriodicRepeatsUntilCancelledFromItsOwnCallback)
{
    VirtualTime t(0);
    int count = 0;
    zq::Timers::Id id = 0;
    // The callback captures id by reference because periodic returns the value only after the
    // lambda exists; it is read later, inside advance.
    id = t.periodic(1, [&] {
        if (++count == 3)
            t.cancel(id);
    });
    t.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t.pending(), 0);
}

TEST(VirtualTime, TimersStartedByCallbacksFireWithinTheSameAdvance)
{
    VirtualTime t(0);
    QList<double> at;
    t.singleShot(1, [&] {
        at << t.now();
        t.singleShot(1, [&] { at << t.now(); });
    });
    t.advance(5);
    // Started at time 1 for one second, the inner timer is due at 2, still within the target of 5.
    EXPECT_EQ(at, (QList<double>{1, 2}));
    EXPECT_DOUBLE_EQ(t.now(), 5);
}

TEST(VirtualTime, CancelledTimerNeverFires)
{
    VirtualTime t(0);
    bool fired = false;
    const auto id = t.singleShot(1, [&] { fired = true; });
    t.cancel(id);
    t.cancel(id); // twice is harmless
    t.advance(2);
    EXPECT_FALSE(fired);
}

static QCoro::Task<double> waitThirty(VirtualTime &t)
{
    const double start = t.now();
    co_await t.sleep(10);
    co_await t.sleep(20);
    co_return t.now() - start;
}

TEST(VirtualTime, ThirtyVirtualSecondsOfSleepRunInMilliseconds)
{
    VirtualTime t;
    QElapsedTimer real;
    real.start();
    const double waited = zq::testing::runTask(waitThirty(t), &t);
    EXPECT_DOUBLE_EQ(waited, 30);
    EXPECT_LT(real.elapsed(), 2000);
}

static QCoro::Task<int> failAfterSleep(VirtualTime &t)
{
    co_await t.sleep(1);
    throw std::runtime_error("boom");
}

TEST(VirtualTime, RunTaskRethrowsTheTasksFailure)
{
    VirtualTime t;
    EXPECT_THROW(zq::testing::runTask(failAfterSleep(t), &t), std::runtime_error);
}
