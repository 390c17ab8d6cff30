// The friends' walks and peeks on the desktop, and carrying them, on virtual time.

#include "app/companion/character_drag.h"
#include "app/companion/character_motion.h"
#include "zq_core/virtual_time.h"
#include "zq_paint/easing.h"

#include <QList>
#include <QPair>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Sixty frames to the second: the 0.6 s walk below spans 36 of them and the 0.38 s peek 22.8, so a
// peek ends on its 23rd frame.
constexpr double kFrame = 1.0 / 60;
constexpr double kMove = 0.6;
constexpr double kPeek = 0.38;
const QString kBo = QStringLiteral("BO");

// Blends the size as well as the position, since a walk may end in a smaller box. Halfway from
// {300, 40, 100, 120} to {0, 0, 80, 96} it gives {150, 20, 90, 108}.
QRectF between(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t));
}

struct Walk {
    const char *name;
    QRectF from;
    QRectF to;
    double at; // seconds into the walk
};

class CharacterWalks : public ::testing::TestWithParam<Walk> {};

// The first aim only places the friend, because an id the motion has not met has nowhere to walk
// from; the second aim starts the walk. The expected box is worked out here from the same inOut
// curve, so a change of curve in the motion has to be made here too.
TEST_P(CharacterWalks, ShowsWhereTheCurveHasItAtEachMoment)
{
    const Walk walk = GetParam();
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    motion.aim(kBo, walk.from, 0, false, false);
    motion.aim(kBo, walk.to, 0, false, false);
    time.advance(walk.at);
    // The curve is only asked for fractions below 1: at 0.5 s it gets 0.5 / 0.6, about 0.83, while
    // 0.7 s is past the end and must show the target itself.
    const QRectF expected = walk.at >= kMove ? walk.to : between(walk.from, walk.to, inOut(walk.at / kMove));
    const QRectF shown = motion.box(kBo);
    EXPECT_NEAR(shown.x(), expected.x(), 1e-3);
    EXPECT_NEAR(shown.y(), expected.y(), 1e-3);
    EXPECT_NEAR(shown.width(), expected.width(), 1e-3);
    EXPECT_NEAR(shown.height(), expected.height(), 1e-3);
    // A walk counts as running from the moment it is aimed, so the row at 0 s expects true
    // although the box has not left its start.
    EXPECT_EQ(motion.running(), walk.at < kMove);
}

// The last two rows walk back to the left and shrink from 100x120 to 80x96, which checks the width
// and height as well. The lambda turns each row's name into the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CharacterWalks,
                         ::testing::Values(Walk{"start", {0, 0, 100, 120}, {300, 40, 100, 120}, 0},
                                           Walk{"early", {0, 0, 100, 120}, {300, 40, 100, 120}, 0.1},
                                           Walk{"midway", {0, 0, 100, 120}, {300, 40, 100, 120}, 0.3},
                                           Walk{"late", {300, 40, 100, 120}, {0, 0, 80, 96}, 0.5},
                                           Walk{"arrived", {300, 40, 100, 120}, {0, 0, 80, 96}, 0.7}),
                         [](const ::testing::TestParamInfo<Walk> &info) { return std::string(info.param.name); });

// A first aim takes both the box and the peek as they are, without a frame timer. Asking for an id
// that was never aimed gives an empty rectangle and is not an error.
TEST(CharacterMotion, ANewFriendStandsWhereItBelongsAtOnce)
{
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    motion.aim(kBo, QRectF(10, 20, 100, 120), 0.4, false, false);
    EXPECT_EQ(motion.box(kBo), QRectF(10, 20, 100, 120));
    EXPECT_EQ(motion.peek(kBo), 0.4);
    EXPECT_FALSE(motion.running());
    EXPECT_EQ(time.pending(), 0);
    EXPECT_EQ(motion.box(QStringLiteral("NOBODY")), QRectF());
}

TEST(CharacterMotion, ACarriedFriendFollowsAtOnceWithoutFrames)
{
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
    // The fourth argument is what differs from an ordinary walk: with it set, the box jumps to the
    // new place and no frames are started, so the friend does not trail behind the hand.
    motion.aim(kBo, QRectF(50, 60, 100, 120), 0, true, false);
    EXPECT_EQ(motion.box(kBo), QRectF(50, 60, 100, 120));
    EXPECT_FALSE(motion.running());
}

TEST(CharacterMotion, APeekSpringsPastItsMarkAndSettlesOnIt)
{
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    int frames = 0;
    motion.onFrame = [&] { ++frames; };
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
    // The box stays the same and only the peek changes, so every frame counted below belongs to
    // the peek.
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0.5, false, false);
    double highest = 0;
    // Steps one frame at a time, because a single long advance would land on the settled value and
    // miss the overshoot that the highest value has to catch.
    while (motion.running()) {
        time.advance(kFrame);
        highest = std::max(highest, motion.peek(kBo));
    }
    EXPECT_GT(highest, 0.5);
    // Compared exactly: the last frame must set the mark itself, not a value near it left over
    // from the spring.
    EXPECT_EQ(motion.peek(kBo), 0.5);
    // 0.38 s at 60 frames a second is 22.8, rounded up to 23: the last frame falls just after the
    // nominal end.
    EXPECT_EQ(frames, int(std::ceil(kPeek / kFrame)));
    EXPECT_EQ(time.pending(), 0);
}

TEST(CharacterMotion, ATurnMidwayWalksOnFromWhereTheFriendShows)
{
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
    motion.aim(kBo, QRectF(600, 0, 100, 120), 0, false, false);
    time.advance(0.3);
    const QRectF midway = motion.box(kBo);
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
    // Turning round must not make the friend jump: at the instant of the new aim the box is still
    // the one shown before it.
    EXPECT_EQ(motion.box(kBo), midway);
    // The walk back gets the full 0.6 s from the turn, although only part of the way is left to
    // cover.
    time.advance(kMove);
    EXPECT_EQ(motion.box(kBo), QRectF(0, 0, 100, 120));
}

TEST(CharacterMotion, UnderReducedMotionNothingMoves)
{
    VirtualTime time;
    CharacterMotion motion(time, time, kFrame, kMove, kPeek);
    motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
    // With the last two arguments both set, the box and the peek each take their new value within
    // the call, so nothing is left running.
    motion.aim(kBo, QRectF(200, 0, 100, 120), 0.5, true, true);
    EXPECT_EQ(motion.box(kBo), QRectF(200, 0, 100, 120));
    EXPECT_EQ(motion.peek(kBo), 0.5);
    EXPECT_FALSE(motion.running());
}

TEST(CharacterMotion, GoingAwayMidWalkLeavesNoTimerBehind)
{
    // The clock is declared outside the block so that it outlives the motion. Only then can the
    // test see whether the motion took its timer along when it was destroyed.
    VirtualTime time;
    {
        CharacterMotion motion(time, time, kFrame, kMove, kPeek);
        motion.onFrame = [] { FAIL() << "a frame after the motion went away"; };
        motion.aim(kBo, QRectF(0, 0, 100, 120), 0, false, false);
        motion.aim(kBo, QRectF(200, 0, 100, 120), 0, false, false);
        EXPECT_EQ(time.pending(), 1);
    }
    EXPECT_EQ(time.pending(), 0);
    // Runs the clock past the whole walk: a callback still queued would reach onFrame here and
    // fail the test.
    time.advance(1);
}

// ---- carrying a friend -------------------------------------------------------------------------

struct Desk {
    // Declared before the drag, which holds on to it: members are destroyed in reverse order, so
    // the clock is still there when the drag goes away.
    VirtualTime time;
    QPointF origin;
    bool atOnce = false;
    QList<QPair<QString, QPointF>> settled;
    int changes = 0;
    // The hooks are, in order, the overlay's origin, whether a drop at a point settles at once,
    // the settled drop, and a change to show. They capture this, so a Desk must stay where it was
    // made and not be copied or moved.
    CharacterDrag drag{time, 2.0,
                       CharacterDrag::Hooks{[this] { return origin; }, [this](QPointF) { return atOnce; },
                                            [this](const QString &id, QPointF pos) { settled.append({id, pos}); },
                                            [this] { ++changes; }}};
};

TEST(CharacterDrag, FollowsThePointerAndTheOverlaysOwnShift)
{
    Desk desk;
    desk.drag.start(kBo, QPointF(100, 200));
    ASSERT_EQ(desk.drag.carried(), kBo);
    desk.drag.moveBy(QPointF(5, 5));
    EXPECT_EQ(desk.drag.position(), QPointF(105, 205));
    desk.origin = QPointF(10, -4); // the overlay moved on the desktop under the pointer
    desk.drag.moveBy(QPointF(1, 1));
    // The shift of the origin is added to the pointer's step: 105 + 1 + 10 = 116 and 205 + 1 - 4 =
    // 202.
    EXPECT_EQ(desk.drag.position(), QPointF(116, 202));
    EXPECT_EQ(desk.changes, 2);
}

TEST(CharacterDrag, ADropSettlesAfterThePauseOnce)
{
    Desk desk;
    desk.drag.start(kBo, QPointF(100, 200));
    desk.drag.moveBy(QPointF(40, 0));
    desk.drag.drop(kBo);
    EXPECT_FALSE(desk.drag.carried());
    // Until it settles, a dropped friend is no longer carried but its place is kept here: 100 + 40
    // = 140.
    EXPECT_EQ(desk.drag.dropped().value(kBo), QPointF(140, 200));
    desk.time.advance(1.9);
    EXPECT_TRUE(desk.settled.isEmpty());
    // 1.9 + 0.2 = 2.1 s since the drop, just past the pause of 2 s.
    desk.time.advance(0.2);
    ASSERT_EQ(desk.settled.size(), 1);
    EXPECT_EQ(desk.settled[0], qMakePair(kBo, QPointF(140, 200)));
    EXPECT_FALSE(desk.drag.dropped().contains(kBo));
    desk.time.advance(5);
    EXPECT_EQ(desk.settled.size(), 1);
    EXPECT_EQ(desk.time.pending(), 0);
}

TEST(CharacterDrag, ADropWhereItBelongsSettlesAtOnce)
{
    Desk desk;
    desk.atOnce = true;
    desk.drag.start(kBo, QPointF(0, 0));
    desk.drag.drop(kBo);
    ASSERT_EQ(desk.settled.size(), 1);
    // The settled hook has already run inside drop, so no timer may have been started for it.
    EXPECT_EQ(desk.time.pending(), 0);
}

TEST(CharacterDrag, PickedUpAgainBeforeThePauseItStaysInHand)
{
    Desk desk;
    desk.drag.start(kBo, QPointF(0, 0));
    desk.drag.moveBy(QPointF(30, 0));
    desk.drag.drop(kBo);
    desk.time.advance(1);
    // One second into the pause of two. Picking the friend up must cancel the settle that was due,
    // and the position is still known after the drop, so the carry goes on from (30, 0).
    desk.drag.start(kBo, desk.drag.position());
    desk.time.advance(5);
    EXPECT_TRUE(desk.settled.isEmpty());
    desk.drag.moveBy(QPointF(10, 0));
    desk.drag.drop(kBo);
    // Exactly the length of the pause is enough. The one settle reports the second drop at 30 + 10
    // = 40, and nothing of the first.
    desk.time.advance(2);
    ASSERT_EQ(desk.settled.size(), 1);
    EXPECT_EQ(desk.settled[0].second, QPointF(40, 0));
}

// A move with nobody carried is ignored: no change is reported, and the position stays at the
// default point.
TEST(CharacterDrag, NothingMovesWithoutAFriendInHand)
{
    Desk desk;
    desk.drag.moveBy(QPointF(10, 10));
    EXPECT_EQ(desk.changes, 0);
    EXPECT_EQ(desk.drag.position(), QPointF());
}

TEST(CharacterDrag, GoingAwayWithASettlePendingLeavesNoTimerBehind)
{
    VirtualTime time;
    // Lives outside the block like the clock, because the hook writes to it by reference and a
    // late settle would do so after the drag is gone.
    bool settled = false;
    {
        CharacterDrag drag(time, 2.0,
                           CharacterDrag::Hooks{[] { return QPointF(); }, [](QPointF) { return false; },
                                                [&](const QString &, QPointF) { settled = true; }, [] {}});
        drag.start(kBo, QPointF());
        drag.drop(kBo);
        EXPECT_EQ(time.pending(), 1);
    }
    EXPECT_EQ(time.pending(), 0);
    time.advance(3);
    EXPECT_FALSE(settled);
}

} // namespace
