/*
 * Checks the timing rules behind the animation: which rig a gesture gives at a time, which pose a
 * picture motion gives, and when the motion budget is awake and tells its listeners. The rig and
 * pose functions are compared by time and name alone, with reduced motion as a fixed frame. The
 * budget runs on virtual time, so its thirty-second window can be stepped through exactly and its
 * timers counted.
 */
#include "zq_motion/animated_avatar.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/motion_budget.h"
#include "zq_motion/pose.h"

#include "zq_core/virtual_time.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

// Compares two rigs field by field, so that a failure names the field that differs. A field added
// to Rig has to be added here as well, or a difference in it goes unnoticed.
void expectSame(const Rig &a, const Rig &b, const std::string &what)
{
    EXPECT_EQ(a.leftHand, b.leftHand) << what;
    EXPECT_EQ(a.rightHand, b.rightHand) << what;
    EXPECT_EQ(a.leftElbow, b.leftElbow) << what;
    EXPECT_EQ(a.rightElbow, b.rightElbow) << what;
    EXPECT_DOUBLE_EQ(a.tilt, b.tilt) << what;
    EXPECT_DOUBLE_EQ(a.bob, b.bob) << what;
    EXPECT_DOUBLE_EQ(a.lean, b.lean) << what;
    EXPECT_DOUBLE_EQ(a.eyes, b.eyes) << what;
    EXPECT_DOUBLE_EQ(a.effect, b.effect) << what;
    EXPECT_EQ(a.hand, b.hand) << what;
    EXPECT_EQ(a.mouth, b.mouth) << what;
    EXPECT_EQ(a.prop, b.prop) << what;
    EXPECT_EQ(a.openHands, b.openHands) << what;
    EXPECT_EQ(a.claspedHands, b.claspedHands) << what;
}

} // namespace

TEST(Rig, WorkedValues)
{
    EXPECT_DOUBLE_EQ(Rig::weight(0.325), 0.5);
    EXPECT_EQ(Rig::weight(0), 0);
    EXPECT_DOUBLE_EQ(Rig::weight(2.5), 1);

    // At 0.325 s the weight is exactly one half, which is not enough for a prop, while the
    // gesture's mouth already shows.
    const Rig early = Rig::sample(QStringLiteral("sorry"), 0.325);
    EXPECT_EQ(early.prop, QString()); // a prop needs a weight above 0.5
    EXPECT_EQ(early.mouth, QStringLiteral("soft"));

    // A time before the start counts as weight zero: hands, bob and eyes are at rest, yet the
    // hand's shape is already chosen.
    const Rig start = Rig::sample(QStringLiteral("thumbsup"), -3);
    EXPECT_EQ(start.leftHand, Rig().leftHand);
    EXPECT_EQ(start.bob, 0);
    EXPECT_EQ(start.eyes, 1);
    EXPECT_EQ(start.hand, QStringLiteral("thumb")); // shows from the first frame

    // Reduced motion ignores the given time and takes the pose at 2.5 s, where the weight is full.
    // The bob there is 2 sin 4.5, about -1.955.
    const Rig reducedWave = Rig::sample(QStringLiteral("wave"), 0.7, true);
    expectSame(reducedWave, Rig::sample(QStringLiteral("wave"), 2.5), "reduced wave");
    EXPECT_NEAR(reducedWave.bob, 2 * std::sin(4.5), 1e-12);
    expectSame(Rig::sample(QStringLiteral("idle"), 3, true), Rig(), "reduced idle");

    // The times cover the start, the ramp, full weight, a blink at 4.47 and the time after a
    // gesture's end, so an unknown name must follow idle throughout.
    for (double t : {0.0, 0.4, 1.3, 2.5, 4.47, 5.2, 7.0})
        expectSame(Rig::sample(QStringLiteral("no-such-gesture"), t), Rig::sample(QStringLiteral("idle"), t),
                   "unknown at " + std::to_string(t));
    expectSame(Rig::sample(QStringLiteral("wave"), 5.5), Rig::sample(QStringLiteral("idle"), 5.5), "after the window");

    // The idle blink is deepest at 4.475 s, with the eyes 0.05 open, and has not begun at 4.35 s.
    // It repeats after 4.6 s, so 9.075 s shows the same eyes.
    EXPECT_NEAR(Rig::sample(QStringLiteral("idle"), 4.475).eyes, 0.05, 1e-9);
    EXPECT_EQ(Rig::sample(QStringLiteral("idle"), 4.35).eyes, 1);
    EXPECT_NEAR(Rig::sample(QStringLiteral("idle"), 4.6 + 4.475).eyes, 0.05, 1e-6);

    const Rig miss = Rig::sample(QStringLiteral("missyou"), 2.5);
    EXPECT_DOUBLE_EQ(miss.effect, 1);
    EXPECT_TRUE(miss.openHands);
    EXPECT_EQ(miss.mouth, QStringLiteral("kiss"));

    // The waiting mouth changes during the gesture: 0.2 s apart it goes from "oh" to "smile".
    EXPECT_EQ(Rig::sample(QStringLiteral("waiting"), 2.7).mouth, QStringLiteral("oh"));
    EXPECT_EQ(Rig::sample(QStringLiteral("waiting"), 2.9).mouth, QStringLiteral("smile"));
    const Rig love = Rig::sample(QStringLiteral("loveyou"), 2.5);
    EXPECT_TRUE(love.claspedHands);
}

TEST(PictureMotion, PosesAndStyles)
{
    // Under reduced motion a pose is the neutral one whatever the time. A hop starts squashed,
    // wider by 0.04 and lower by 0.05, while sink and stretch start from neutral.
    struct Case {
        const char *motion;
        double t;
        bool reduced;
        Pose pose;
    } cases[] = {
        {"hop", 0, false, {0, 0, 0, 1.04, 0.95}},
        {"hop", 3, true, {}},
        {"float", 2, true, {}},
        {"tilt", 0, false, {0, 0, 0.18, 1, 1}},
        {"droop", 0, false, {0, 0, -0.1, 1, 0.97}},
        {"sink", 0, false, {}},
        {"stretch", 0, false, {}},
    };
    for (const auto &c : cases) {
        const Pose p = poseFor(QLatin1String(c.motion), c.t, 200, c.reduced);
        EXPECT_NEAR(p.dx, c.pose.dx, 1e-9) << c.motion;
        EXPECT_NEAR(p.dy, c.pose.dy, 1e-9) << c.motion;
        EXPECT_NEAR(p.rotation, c.pose.rotation, 1e-9) << c.motion;
        EXPECT_NEAR(p.scaleX, c.pose.scaleX, 1e-9) << c.motion;
        EXPECT_NEAR(p.scaleY, c.pose.scaleY, 1e-9) << c.motion;
    }
    // A sink ends and holds: after 2 s the pose is the same as after a minute.
    EXPECT_EQ(poseFor(QStringLiteral("sink"), 2, 120, false), poseFor(QStringLiteral("sink"), 60, 120, false));
    // Names are case-sensitive, so "Hop" is an unknown motion and gets a plain sway: a rotation of
    // 0.05 at 0.5 s and no vertical movement.
    const Pose other = poseFor(QStringLiteral("Hop"), 0.5, 200, false);
    EXPECT_NEAR(other.rotation, 0.05 * std::sin(M_PI * 0.5), 1e-12);
    EXPECT_EQ(other.dy, 0);
    // Shifts scale with the picture's size and vanish at size zero; the rotation does not depend
    // on it.
    const Pose noSize = poseFor(QStringLiteral("dance"), 0.3, 0, false);
    EXPECT_EQ(noSize.dx, 0);
    EXPECT_NE(noSize.rotation, 0);
    // A float is calm at 3 s and drifts sideways at 7.1 s, so both moments are needed to see the
    // two parts.
    const Pose calm = poseFor(QStringLiteral("float"), 3, 200, false);
    EXPECT_EQ(calm.dx, 0);
    EXPECT_EQ(calm.rotation, 0);
    EXPECT_NE(poseFor(QStringLiteral("float"), 7.1, 200, false).dx, 0);

    EXPECT_EQ(uploadedPoseFor(QStringLiteral("sorry")), QStringLiteral("main"));
    EXPECT_EQ(uploadedPoseFor(QStringLiteral("Wave")), QStringLiteral("main"));
    EXPECT_EQ(uploadedPoseFor(QStringLiteral("cuddle")), QStringLiteral("hug"));
    EXPECT_EQ(uploadedPoseFor(QStringLiteral("fistbump")), QStringLiteral("cheer"));

    // A text with several emoji gets one style: sparkles before a party popper rise, while two
    // party emoji burst. An empty text gives "burst".
    struct Symbol {
        const char *text;
        const char *style;
    } symbols[] = {{"\U0001F31F", "burst"}, {"\U0001F319", "fall"}, {"\U0001F496", "rise"},
                   {"\u2728\U0001F389", "rise"}, {"\u2601", "fall"},  {"\U0001F389\U0001F38A", "burst"},
                   {"", "burst"}};
    for (const auto &s : symbols)
        EXPECT_EQ(AnimatedAvatarSymbols::styleOf(QString::fromUtf8(s.text)), QLatin1String(s.style)) << s.text;
}

TEST(MotionBudget, NotificationSequenceUnderVirtualTime)
{
    VirtualTime time;
    MotionBudget budget(time);
    int told = 0;
    EXPECT_TRUE(budget.awake());
    EXPECT_EQ(time.pending(), 0);

    budget.wake(); // no listeners: only sets awake
    EXPECT_EQ(time.pending(), 0);

    const auto id = budget.addListener([&] { ++told; });
    EXPECT_EQ(told, 0); // the first listener opens the window without a notification
    EXPECT_EQ(time.pending(), 1);
    // The wake at 20 s moves the window's end from 30 s to 50 s, so the budget is still awake at
    // 49.9 s and asleep at 50.1 s.
    time.advance(20);
    budget.wake(); // while awake: a new window, nobody told
    EXPECT_EQ(told, 0);
    time.advance(29.9);
    EXPECT_TRUE(budget.awake());
    time.advance(0.2);
    EXPECT_FALSE(budget.awake());
    EXPECT_EQ(told, 1);
    budget.wake();
    EXPECT_TRUE(budget.awake());
    EXPECT_EQ(told, 2);

    budget.setPaused(false); // unchanged: nothing
    EXPECT_EQ(told, 2);
    budget.setPaused(true);
    EXPECT_EQ(told, 3);
    time.advance(10);
    budget.setPaused(false); // inside the window: a new window and one notification
    EXPECT_EQ(told, 4);
    // The wake came at 50.1 s and the unpause at 60.1 s. At 85.1 s the first window would be over,
    // but the restarted one runs to 90.1 s.
    time.advance(25);
    EXPECT_TRUE(budget.awake()); // the window restarted at the unpause
    time.advance(6);
    EXPECT_EQ(told, 5);
    // The pause tells once and the unpause once, which takes the count from 5 to 7.
    budget.setPaused(true);
    budget.setPaused(false); // after the window: the wake notifies, and only once
    EXPECT_EQ(told, 7);

    // The second call changes nothing and so tells nobody.
    budget.setLowPower(true);
    budget.setLowPower(true);
    EXPECT_EQ(told, 8);

    budget.removeListener(id); // the window's timer goes; awake stays
    EXPECT_EQ(time.pending(), 0);
    EXPECT_TRUE(budget.awake());
}
