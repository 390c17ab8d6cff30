// The one tween the views animate with, on virtual time.

#include "app/ui/tween.h"
#include "zq_core/virtual_time.h"
#include "zq_paint/easing.h"

#include <QList>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace zq;

namespace {

// At 30 frames a second a move takes its seconds times 30 steps, rounded up: 0.6 s ends on step
// 18, while 0.25 s is 7.5 frames and ends on step 8.
constexpr double kFrame = 1.0 / 30;

// A row for either table below. Rows of the stepped suite leave `at` out, since its test never
// reads it.
struct Move {
    const char *name;
    double from;
    double to;
    double seconds;
    Tween::Easing easing;
    int frames; // steps until it stands at `to`; for a clocked one, steps heard by `at`
    double at = 0; // a clocked one's look between frames, seconds after its start
};

// GoogleTest makes this part of the test's name, so names must be unique within a table and keep
// to letters, digits and underscores.
std::string nameOf(const ::testing::TestParamInfo<Move> &info)
{
    return info.param.name;
}

class TweenMoves : public ::testing::TestWithParam<Move> {};

// Collects what `onStep` hears and compares it with the curve worked out here from the frame
// number alone. The step count is asserted first, because the checks after it index the list and
// read its last entry.
TEST_P(TweenMoves, StepsAlongItsCurveFrameByFrameAndEndsExactlyOnTheTarget)
{
    const Move move = GetParam();
    VirtualTime time;
    Tween tween(time, kFrame);
    QList<double> steps;
    tween.onStep = [&](double value) { steps.append(value); };
    tween.start(move.from, move.to, move.seconds, move.easing);
    EXPECT_DOUBLE_EQ(tween.value(), move.from);
    // Five frames more than the move needs, so that a step after the end would show up in the
    // count.
    for (int i = 0; i < move.frames + 5; ++i)
        time.advance(kFrame);

    ASSERT_EQ(steps.size(), move.frames);
    // The last step is left to the exact check below: a move need not end on a frame, and
    // "scrolling" would give a progress of 8 / 30 / 0.25 = 1.07 there.
    for (int i = 0; i + 1 < steps.size(); ++i) {
        const double progress = (i + 1) * kFrame / move.seconds;
        EXPECT_NEAR(steps[i], lerp(move.from, move.to, move.easing(progress)), 1e-9) << "frame " << i + 1;
    }
    EXPECT_EQ(steps.last(), move.to);
    EXPECT_EQ(tween.value(), move.to);
    EXPECT_FALSE(tween.running());
    EXPECT_EQ(time.pending(), 0);
}

// "shorterThanAFrame" lasts 0.3 of a frame and still takes one step; "nowhere" has equal ends and
// still takes its 3 steps.
INSTANTIATE_TEST_SUITE_P(Table, TweenMoves,
                         ::testing::Values(Move{"opening", 0.08, 0.5, 0.6, inOut, 18},
                                           Move{"closing", 0.5, 0.08, 0.6, inOut, 18},
                                           Move{"scrolling", 120, 860, 0.25, outCubic, 8},
                                           Move{"fading", 0, 1, 0.3, clamp01, 9},
                                           Move{"overshooting", 0, 10, 0.2, outBack, 6},
                                           Move{"shorterThanAFrame", 3, 4, 0.01, inOut, 1},
                                           Move{"nowhere", 2, 2, 0.1, inOut, 3}),
                         nameOf);

// Time never advances here, so the single step has to come from within `start()`. That is why the
// listener is set before it.
TEST(Tween, AMoveOfNoTimeEndsAtOnceWithOneStep)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    QList<double> steps;
    tween.onStep = [&](double value) { steps.append(value); };
    tween.start(0, 7, 0, inOut);
    EXPECT_EQ(steps, QList<double>{7});
    EXPECT_FALSE(tween.running());
    EXPECT_EQ(time.pending(), 0);
}

// The second `start()` comes while the first move is still running and must replace it, leaving no
// timer of the old one.
TEST(Tween, StartingAgainMidwayCarriesOnFromWhereItStands)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    QList<double> steps;
    tween.onStep = [&](double value) { steps.append(value); };
    tween.start(0, 1, 0.3, clamp01);
    // Four of the nine frames: 4 / 30 / 0.3 = 0.444, inside the bounds asserted below.
    for (int i = 0; i < 4; ++i)
        time.advance(kFrame);
    const double midway = tween.value();
    ASSERT_GT(midway, 0.3);
    ASSERT_LT(midway, 0.5);
    steps.clear();
    tween.start(tween.value(), 0, 0.3, clamp01);
    time.advance(kFrame);
    ASSERT_EQ(steps.size(), 1);
    // One frame back from where it stood, not a jump from either end.
    EXPECT_NEAR(steps[0], midway * (1 - kFrame / 0.3), 1e-9);
    // The way back takes nine frames, so twenty leave room for a stray timer to show itself.
    for (int i = 0; i < 20; ++i)
        time.advance(kFrame);
    EXPECT_EQ(tween.value(), 0);
    EXPECT_EQ(time.pending(), 0);
}

// The move would last 30 frames and is stopped after two, far from its target, so a held value
// cannot be mistaken for a finished one.
TEST(Tween, StoppingHoldsTheValueAndEndsTheTicks)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    int steps = 0;
    tween.onStep = [&](double) { ++steps; };
    tween.start(0, 1, 1, inOut);
    time.advance(kFrame);
    time.advance(kFrame);
    const double held = tween.value();
    tween.stop();
    EXPECT_FALSE(tween.running());
    EXPECT_EQ(time.pending(), 0);
    // Long enough for the rest of the move to have played, had a tick survived.
    time.advance(1);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(tween.value(), held);
}

// `running()` is already false when the last step is heard, which is how a listener recognises the
// end. It may call `start()` from inside that callback without the old move's ending undoing the
// new one.
TEST(Tween, AListenerMayStartTheNextMoveFromTheLastStep)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    QList<double> ends;
    tween.onStep = [&](double value) {
        if (!tween.running()) {
            ends.append(value);
            // Only the first end starts another move; without this test each end would start the
            // next and timers would stay pending.
            if (ends.size() == 1)
                tween.start(value, 0, 0.1, inOut);
        }
    };
    tween.start(0, 1, 0.1, inOut);
    // Two moves of three frames each fit into ten.
    for (int i = 0; i < 10; ++i)
        time.advance(kFrame);
    EXPECT_EQ(ends, (QList<double>{1, 0}));
    EXPECT_EQ(time.pending(), 0);
}

// The one step counted is the frame before the jump; neither the jump nor the second after it adds
// any.
TEST(Tween, AJumpStandsAtOnceWithoutAStepAndEndsAMove)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    int steps = 0;
    tween.onStep = [&](double) { ++steps; };
    tween.start(0, 1, 1, inOut);
    time.advance(kFrame);
    tween.jump(0.25);
    time.advance(1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(tween.value(), 0.25);
    EXPECT_FALSE(tween.running());
}

// The inner scope destroys the tween while its timer is pending. The listener fails the test if it
// is ever called, so the later advance proves the timer went with it.
TEST(Tween, GoingAwayMidMoveLeavesNoTimerBehind)
{
    VirtualTime time;
    {
        Tween tween(time, kFrame);
        tween.onStep = [](double) { FAIL() << "a step after the tween went away"; };
        tween.start(0, 1, 1, inOut);
        EXPECT_EQ(time.pending(), 1);
    }
    EXPECT_EQ(time.pending(), 0);
    time.advance(1);
}

} // namespace

namespace {

// A loop adds frame / period to the value at each step and wraps at 1. It has no end of its own,
// so only `stop()` clears its timer.
TEST(Tween, ALoopGoesRoundFromWhereItStandsUntilStopped)
{
    VirtualTime time;
    Tween tween(time, kFrame);
    QList<double> steps;
    tween.onStep = [&](double value) { steps.append(value); };
    // Starting near the top makes the wrap come soon: 0.9, 0.967, then 1.033 becomes 0.033, and
    // the sixth step stands at 0.3.
    tween.jump(0.9);
    tween.loop(0.5);
    for (int i = 0; i < 6; ++i)
        time.advance(kFrame);
    ASSERT_EQ(steps.size(), 6);
    double expected = 0.9;
    for (int i = 0; i < steps.size(); ++i) {
        expected = std::fmod(expected + kFrame / 0.5, 1.0);
        EXPECT_DOUBLE_EQ(steps[i], expected) << "frame " << i + 1;
    }
    EXPECT_LT(steps.last(), 0.9); // it went round
    EXPECT_TRUE(tween.running());

    tween.stop();
    const double held = tween.value();
    time.advance(1);
    EXPECT_EQ(steps.size(), 6);
    EXPECT_EQ(time.pending(), 0);
    // Going on again starts from where it was held.
    tween.loop(0.5);
    time.advance(kFrame);
    EXPECT_DOUBLE_EQ(tween.value(), std::fmod(held + kFrame / 0.5, 1.0));
}

// A fixture of its own, so that the clocked rows are not run through the stepped test.
class ClockedTweens : public ::testing::TestWithParam<Move> {};

// A clocked tween works out `value()` when asked, while `onStep` is still heard only on frames.
// "shrinking" at 0.05 s has heard one step, yet its value is that of 0.05 / 0.2 = 0.25 of the way:
// 0.875.
TEST_P(ClockedTweens, StandWhereTheClockSaysBetweenFramesAndEndOnTheTarget)
{
    const Move move = GetParam();
    VirtualTime time;
    Tween tween(time, time, kFrame);
    int steps = 0;
    tween.onStep = [&](double) { ++steps; };
    tween.start(move.from, move.to, move.seconds, move.easing);
    EXPECT_DOUBLE_EQ(tween.value(), move.from);
    time.advance(move.at);
    EXPECT_EQ(steps, move.frames);
    // The clock has moved on past the last frame, and so has the value.
    EXPECT_NEAR(tween.value(), lerp(move.from, move.to, move.easing(move.at / move.seconds)), 1e-5);
    // Counted from the start this is `at` plus the whole length, so the end is passed in every
    // row.
    time.advance(move.seconds);
    EXPECT_EQ(tween.value(), move.to);
    EXPECT_FALSE(tween.running());
    EXPECT_EQ(time.pending(), 0);
}

// Each `at` falls between two frames: 0.25 s is 7.5 frames, so 7 steps, and 0.39 s is 11.7, so 11.
INSTANTIATE_TEST_SUITE_P(Table, ClockedTweens,
                         ::testing::Values(Move{"fading", 0, 1, 0.15, clamp01, 2, 0.07},
                                           Move{"growing", 140, 270, 0.3, outBack, 7, 0.25},
                                           Move{"shrinking", 1, 0.5, 0.2, clamp01, 1, 0.05},
                                           Move{"popping", 0, 1, 0.42, inOut, 11, 0.39}),
                         nameOf);

// Restarting must neither shift the pending frame nor add a second timer; only the move's own time
// goes back to zero.
TEST(Tween, AClockedTweenStartedAgainKeepsItsFramesAndStartsItsTimeAfresh)
{
    VirtualTime time;
    Tween tween(time, time, kFrame);
    tween.start(0, 1, 0.3, clamp01);
    time.advance(kFrame * 1.5);
    const std::optional<double> nextFrame = time.nextDue();
    tween.start(tween.value(), 0, 0.3, clamp01);
    EXPECT_EQ(time.nextDue(), nextFrame);
    EXPECT_EQ(time.pending(), 1);
    time.advance(0.1);
    // The restart came at 0.05 s, at the value 0.05 / 0.3 = 0.167. A third of the way back to 0
    // leaves 0.111.
    EXPECT_NEAR(tween.value(), 0.05 / 0.3 * (1 - 0.1 / 0.3), 1e-5);
    time.advance(0.3);
    EXPECT_EQ(tween.value(), 0);
    EXPECT_EQ(time.pending(), 0);
}

// Two tweens on the same clock wait on one timer, whichever moment each was started at.
TEST(Tween, ClockedTweensShareTheirFrames)
{
    VirtualTime time;
    Tween a(time, time, kFrame), b(time, time, kFrame);
    int stepsA = 0, stepsB = 0;
    a.onStep = [&](double) { ++stepsA; };
    b.onStep = [&](double) { ++stepsB; };
    a.start(0, 1, 1, clamp01);
    time.advance(kFrame / 2);
    b.loop(1.4);
    EXPECT_EQ(time.pending(), 1);
    // This ends one and a half frames after `a` started. A single shared frame lies in between, so
    // both hear one step though `b` began half a frame later.
    time.advance(kFrame);
    EXPECT_EQ(stepsA, 1);
    EXPECT_EQ(stepsB, 1);
    // A clocked loop counts from its start, between frames too.
    time.advance(2.0);
    // `b` has run 2.033 s of a 1.4 s round: 1.452 rounds, so it stands at 0.452. By now `a` has
    // finished its one second, and `b` goes on without it.
    EXPECT_NEAR(b.value(), std::fmod((2.0 + kFrame) / 1.4, 1.0), 1e-5);
    a.stop();
    b.stop();
    EXPECT_EQ(time.pending(), 0);
}

} // namespace
