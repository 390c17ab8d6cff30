/*
 * Runs the two animated views and the cache of resting frames in virtual time, and compares what
 * they draw. A view takes its clock, timers, frames and budget from outside: a gesture runs on the
 * frame source, a resting view on a slower shared timer, and a sleeping budget stops the latter.
 * The tests step the time, then look at which of the two sources runs, what the view's own clock
 * says and which pixels a grab gives. The idle cache is shared by the whole process, so tests that
 * count its entries clear it first. The last tests compare the shipped pictures with fresh
 * drawings and keep floating emoji off the faces.
 */
#include "zq_motion/animated_avatar.h"
#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/idle_images.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/test_paths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace zq;

namespace {

// A view's world in virtual time: clock, timers, sixty frames a second and its own budget.
struct World {
    // Has to stay the first member: the frames and the budget are built from it, and members are
    // destroyed in reverse order. A test likewise declares its World before its views, so that
    // they go first.
    VirtualTime time;
    TimerFrameSource frames{time, 60};
    MotionBudget budget{time};
    MotionServices services() { return {time, time, frames, budget}; }
};

// A width of 240 gives a frame of 240 × 276, the 400 × 460 drawing scaled by 0.6.
DrawnCharacter::Config drawn(const QString &gesture, const QString &id = QStringLiteral("fox"))
{
    DrawnCharacter::Config c;
    c.look = CharacterLook(id);
    c.gesture = gesture;
    c.width = 240;
    return c;
}

// The place within the 4.6 s blink cycle. The eyes are open until 4.35 and nearly shut at 4.475.
double phase(double t)
{
    return std::fmod(t, 4.6);
}

// Images of different sizes count as entirely different, with the largest possible value, rather
// than being read out of range. Pixels are read one by one, so the two formats may differ.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            sum += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb))
                   + std::abs(qAlpha(pa) - qAlpha(pb));
        }
    return sum / (4.0 * a.width() * a.height());
}

} // namespace

// --- The idle-frame cache ---

TEST(IdleImages, RepeatsHitAndTheLeastRecentlyUsedGoesFirst)
{
    IdleImages::clear();
    const CharacterLook fox(QStringLiteral("fox"));
    // The cache returns the same shared pixel data on a hit, so equal cache keys prove that
    // nothing was drawn again.
    const QImage first = IdleImages::of(fox, QSizeF(40, 46), false, false, 1);
    EXPECT_EQ(IdleImages::of(fox, QSizeF(40, 46), false, false, 1).cacheKey(), first.cacheKey());
    EXPECT_EQ(IdleImages::count(), 1);

    // 39 more keys fill the cache; then the first is used again, so the 41st key evicts the second.
    for (int w = 41; w < 80; ++w)
        IdleImages::of(fox, QSizeF(w, 46), false, false, 1);
    EXPECT_EQ(IdleImages::count(), IdleImages::kCapacity);
    // This use moves width 40 to the fresh end, which leaves width 41 as the oldest when width 80
    // comes in.
    IdleImages::of(fox, QSizeF(40, 46), false, false, 1);
    IdleImages::of(fox, QSizeF(80, 46), false, false, 1);
    EXPECT_EQ(IdleImages::count(), IdleImages::kCapacity);
    EXPECT_TRUE(IdleImages::contains(fox, QSizeF(40, 46), false, false, 1));
    EXPECT_FALSE(IdleImages::contains(fox, QSizeF(41, 46), false, false, 1));
    // Still the image of the first call, not one drawn again after an eviction.
    EXPECT_EQ(IdleImages::of(fox, QSizeF(40, 46), false, false, 1).cacheKey(), first.cacheKey());
    // An evicted key is drawn anew.
    const QImage again = IdleImages::of(fox, QSizeF(41, 46), false, false, 1);
    EXPECT_TRUE(IdleImages::contains(fox, QSizeF(41, 46), false, false, 1));
    EXPECT_EQ(again.size(), QSize(41, 46));
}

TEST(IdleImages, KeysAndSizes)
{
    IdleImages::clear();
    // The same traits in another order must share an entry, so the key cannot depend on the order
    // in which they were given.
    const CharacterLook ab(QStringLiteral("human-1"), PaintStyle::speckled, {{"mood", "happy"}, {"birthday", "no"}});
    const CharacterLook ba(QStringLiteral("human-1"), PaintStyle::speckled, {{"birthday", "no"}, {"mood", "happy"}});
    EXPECT_EQ(IdleImages::of(ab, QSizeF(100, 115), false, false, 2).cacheKey(), IdleImages::of(ba, QSizeF(100, 115), false, false, 2).cacheKey());
    EXPECT_EQ(IdleImages::count(), 1);
    // Sizes count as whole numbers, halves away from zero.
    IdleImages::of(ab, QSizeF(99.5, 115.4), false, false, 2);
    EXPECT_TRUE(IdleImages::contains(ab, QSizeF(100.4, 114.6), false, false, 2));

    // Every other argument is an entry of its own.
    IdleImages::of(ab, QSizeF(100, 115), false, false, 2);
    EXPECT_FALSE(IdleImages::contains(ab, QSizeF(100, 115), true, false, 2));
    EXPECT_FALSE(IdleImages::contains(ab, QSizeF(100, 115), false, true, 2));
    EXPECT_FALSE(IdleImages::contains(ab, QSizeF(100, 115), false, false, 1));
    EXPECT_FALSE(IdleImages::contains(ab, QSizeF(101, 115), false, false, 2));
    EXPECT_FALSE(IdleImages::contains(CharacterLook(QStringLiteral("human-1"), PaintStyle::stitched, ab.traits()), QSizeF(100, 115), false, false, 2));
    EXPECT_FALSE(IdleImages::contains(ab.withTrait(QStringLiteral("mood"), QStringLiteral("sad")), QSizeF(100, 115), false, false, 2));
    // A trait text holding the key's separators cannot pose as other traits.
    const CharacterLook one(QStringLiteral("fox"), PaintStyle::plain, {{"a", "1,b=2"}});
    const CharacterLook two(QStringLiteral("fox"), PaintStyle::plain, {{"a", "1"}, {"b", "2"}});
    IdleImages::of(one, QSizeF(10, 10), false, false, 1);
    EXPECT_TRUE(IdleImages::contains(one, QSizeF(10, 10), false, false, 1));
    EXPECT_FALSE(IdleImages::contains(two, QSizeF(10, 10), false, false, 1));

    // The key uses rounded sizes, but the image has enough pixels to hold the whole frame: 240.4 ×
    // 2 = 480.8 gives 481, and 276.46 × 2 = 552.92 gives 553. At ratio 1 the sides round up to 241
    // and 277.
    const QImage big = IdleImages::of(ab, QSizeF(240.4, 276.46), false, false, 2);
    EXPECT_EQ(big.size(), QSize(481, 553));
    EXPECT_EQ(IdleImages::of(ab, QSizeF(240.4, 276.46), false, false, 1).size(), QSize(241, 277));
    // An empty size or a ratio that is not a number gives a null image, so a caller has to be
    // ready for one.
    EXPECT_TRUE(IdleImages::of(ab, QSizeF(0, 0), false, false, 2).isNull());
    EXPECT_TRUE(IdleImages::of(ab, QSizeF(100, 100), false, false, std::nan("")).isNull());
}

TEST(IdleImages, StillFrameIsTheRestPoseWithEyesOpenOrClosed)
{
    IdleImages::clear();
    const CharacterLook fox(QStringLiteral("fox"));
    const QImage open = IdleImages::of(fox, QSizeF(400, 460), false, false, 1);
    QImage direct(400, 460, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter p(&direct);
        DrawOptions o;
        o.time = 0; // the rest pose
        CharacterRenderer::draw(p, QSizeF(400, 460), fox, o);
    }
    // The exact comparison needs both images in the same pixel format, so the cached one is
    // brought to the format of the direct drawing.
    QImage plain = open;
    plain.setDevicePixelRatio(1);
    EXPECT_EQ(plain.convertToFormat(QImage::Format_ARGB32_Premultiplied), direct);
    // The third argument closes the eyes. The eye pixel must change and the belly must not, so
    // nothing but the face differs between the two stills.
    const QImage closed = IdleImages::of(fox, QSizeF(400, 460), true, false, 1);
    EXPECT_NE(closed.pixel(160, 170), open.pixel(160, 170)); // the left eye
    EXPECT_EQ(closed.pixel(200, 330), open.pixel(200, 330)); // the belly
}

// --- The drawn-character view ---

TEST(DrawnCharacter, GesturePlaysFramesThenTheIdleTimer)
{
    World w;
    DrawnCharacter view(drawn(QStringLiteral("wave")), w.services());
    EXPECT_FALSE(view.ticking()); // frames start after the first frame, not at once
    // Advancing by zero runs what is already due, here the view's first frame, and the clock does
    // not move.
    w.time.advance(0);
    EXPECT_TRUE(view.ticking());
    EXPECT_FALSE(view.idleTimerActive());

    int repaints = 0;
    QObject::connect(&view, &DrawnCharacter::changed, [&] { ++repaints; });
    w.time.advance(1);
    EXPECT_NEAR(repaints, 60, 1);
    EXPECT_NEAR(view.time(), 1, 1.0 / 60);
    // At 5.45 s the gesture still runs on frames; 0.1 s later it is over and the idle timer has
    // taken its place. The two are not active together.
    w.time.advance(4.45);
    EXPECT_TRUE(view.ticking());
    w.time.advance(0.1);
    EXPECT_FALSE(view.ticking());
    EXPECT_TRUE(view.idleTimerActive());
    EXPECT_GE(view.time(), 5.5);

    repaints = 0;
    w.time.advance(1);
    // At rest the view repaints about twelve times a second instead of sixty.
    EXPECT_NEAR(repaints, 12, 1);

    // Resting views share one idle timer; the last one to go stops it.
    auto other = std::make_unique<DrawnCharacter>(drawn(QStringLiteral("idle")), w.services());
    w.time.advance(0.2);
    EXPECT_EQ(SharedTicks::subscribers(w.time), 2);
    // The number of waiting timers must not change when the second view goes, as the one shared
    // timer still serves the first.
    const int pending = w.time.pending();
    other.reset();
    EXPECT_EQ(SharedTicks::subscribers(w.time), 1);
    EXPECT_EQ(w.time.pending(), pending);
}

TEST(DrawnCharacter, BudgetExpiryMidBlinkStopsOnOpenEyes)
{
    World w;
    DrawnCharacter view(drawn(QStringLiteral("idle")), w.services());
    // The view adds this offset to its time before it looks up the blink, so the phase has to be
    // worked out with it.
    const double o = view.offset();
    // Wake the budget so that its 30 s window ends in the middle of a blink (phase 4.45).
    double wakeAt = std::fmod(4.45 - 30 - o, 4.6);
    if (wakeAt < 0)
        wakeAt += 4.6;
    w.time.advance(wakeAt);
    w.budget.wake();
    w.time.advance(30 - 0.01);
    EXPECT_TRUE(w.budget.awake());
    w.time.advance(0.02);
    EXPECT_FALSE(w.budget.awake());
    // The budget is asleep but the eyes are half shut, so the view runs on for a moment in this
    // state instead of stopping at once.
    EXPECT_TRUE(view.draining());
    EXPECT_TRUE(view.idleTimerActive()); // still finishing the blink
    w.time.advance(1);
    EXPECT_FALSE(view.idleTimerActive());
    // The clock stopped in the part of the cycle before the next blink, so the frame that stays on
    // screen has open eyes.
    EXPECT_LT(phase(view.time() + o), 4.3);
    EXPECT_GE(Rig::sample(QStringLiteral("idle"), view.time() + o).eyes, 0.5);

    // A rebuild long after, in the middle of another blink, does not freeze the eyes shut.
    const double now = view.time();
    double toBlink = std::fmod(4.45 - (now + o), 4.6);
    if (toBlink < 0)
        toBlink += 4.6;
    // The extra cycle makes the gap longer than one whole blink period, and the time again falls
    // in the middle of a blink.
    w.time.advance(toBlink + 4.6);
    // Setting the same configuration again brings the view's time up to date. The timer stays off,
    // so the view itself has to pick a moment with open eyes, and it takes one that is not earlier
    // than now.
    view.setConfig(view.config());
    EXPECT_FALSE(view.idleTimerActive());
    EXPECT_GE(Rig::sample(QStringLiteral("idle"), view.time() + o).eyes, 0.5);
    EXPECT_GE(view.time(), now + toBlink + 4.6); // it did not go back in time
}

TEST(DrawnCharacter, PausedReducedAndMutedRunNothing)
{
    World w;
    w.budget.setPaused(true);
    DrawnCharacter paused(drawn(QStringLiteral("wave")), w.services());
    w.time.advance(2);
    EXPECT_FALSE(paused.ticking());
    EXPECT_FALSE(paused.idleTimerActive());
    // The clock did not run during the pause, so the gesture has not been used up and plays from
    // its start afterwards.
    EXPECT_EQ(paused.time(), 0);
    // The budget's notification starts the frames within this call; no time has to pass.
    w.budget.setPaused(false);
    EXPECT_TRUE(paused.ticking());

    // A person: nothing of a person sways with the frame time, so the frame is the 2.5 s pose.
    DrawnCharacter::Config reducedConfig = drawn(QStringLiteral("wave"), QStringLiteral("human-1"));
    reducedConfig.reduced = true;
    DrawnCharacter reduced(reducedConfig, w.services());
    w.time.advance(1);
    EXPECT_FALSE(reduced.ticking());
    EXPECT_FALSE(reduced.idleTimerActive());
    // The view's clock stays at zero although the picture shows a later pose: reduced motion fixes
    // the pose, not the time.
    EXPECT_EQ(reduced.time(), 0);
    // The frame shows the wave's pose at 2.5 s.
    QImage expected(480, 552, QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(2);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        // The comparison below is exact, so the hint has to match the one the view draws with.
        p.setRenderHint(QPainter::Antialiasing);
        DrawOptions o;
        o.gesture = QStringLiteral("wave");
        o.time = 2.5;
        CharacterRenderer::draw(p, QSizeF(240, 276), reducedConfig.look, o);
    }
    EXPECT_EQ(reduced.grab(2), expected);

    DrawnCharacter muted(drawn(QStringLiteral("wave")), w.services());
    w.time.advance(0);
    EXPECT_TRUE(muted.ticking());
    // Muting stops the frames of a running gesture at once, and unmuting within the gesture takes
    // them up again.
    muted.setMuted(true);
    EXPECT_FALSE(muted.ticking());
    muted.setMuted(false);
    EXPECT_TRUE(muted.ticking());
}

TEST(DrawnCharacter, ReplayRestartsAndWakesTheBudget)
{
    World w;
    DrawnCharacter view(drawn(QStringLiteral("wave")), w.services());
    // After 40 s both the gesture and the 30 s window are over, so nothing runs and the next step
    // has to start everything itself.
    w.time.advance(40);
    EXPECT_FALSE(w.budget.awake());
    EXPECT_FALSE(view.ticking());
    EXPECT_FALSE(view.idleTimerActive());

    DrawnCharacter::Config again = view.config();
    // The gesture is the same as before; the changed replay number is what makes it start over and
    // wake the budget.
    again.replay = 1;
    view.setConfig(again);
    EXPECT_TRUE(w.budget.awake());
    EXPECT_EQ(view.time(), 0);
    EXPECT_TRUE(view.ticking());
    w.time.advance(0.5);
    EXPECT_NEAR(view.time(), 0.5, 1.0 / 60);

    // A new look alone keeps the clock.
    DrawnCharacter::Config dressed = view.config();
    dressed.look = CharacterLook(QStringLiteral("cat"));
    view.setConfig(dressed);
    // The clock continues from where it was, so changing clothes in the middle of a wave does not
    // start the wave again.
    EXPECT_NEAR(view.time(), 0.5, 1.0 / 60);

    // Turning to "idle" restarts the clock without waking the budget.
    w.time.advance(40);
    DrawnCharacter::Config resting = view.config();
    resting.gesture = QStringLiteral("idle");
    view.setConfig(resting);
    EXPECT_EQ(view.time(), 0);
    EXPECT_FALSE(w.budget.awake());
}

TEST(DrawnCharacter, MirroredGrabIsTheFlippedGrab)
{
    World w;
    for (const char *gesture : {"idle", "wave"}) {
        DrawnCharacter::Config config = drawn(QString::fromLatin1(gesture), QStringLiteral("kitty"));
        DrawnCharacter view(config, w.services());
        w.time.advance(1.3);
        // The time of a view moves on with its timer steps and may lag behind the clock. Without
        // this call the two grabs would show slightly different moments.
        view.setConfig(config); // brings the time to the clock's, as the mirrored one will
        const QImage flipped = view.grab(2).mirrored(true, false);
        config.mirrored = true;
        view.setConfig(config); // mirroring alone keeps the clock
        // The resting still is copied pixel for pixel either way round; a gesture frame differs only
        // in how edges are resampled, nothing moves.
        const QImage grabbed = view.grab(2);
        if (QLatin1String(gesture) == QLatin1String("idle")) {
            EXPECT_EQ(grabbed, flipped);
        } else {
            EXPECT_LT(meanDifference(grabbed, flipped), 0.25) << gesture;
            // A mean can hide a small part that moved, so the pixels with a channel off by more
            // than 48 are counted too.
            int far = 0;
            for (int y = 0; y < grabbed.height(); ++y)
                for (int x = 0; x < grabbed.width(); ++x) {
                    const QRgb a = grabbed.pixel(x, y), b = flipped.pixel(x, y);
                    far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                     std::abs(qAlpha(a) - qAlpha(b))}) > 48;
                }
            // The grab has 480 × 552 pixels, so fewer than 264 of them may differ that much.
            EXPECT_LT(far, grabbed.width() * grabbed.height() / 1000) << gesture;
        }
    }
}

TEST(DrawnCharacter, RestingFrameIsTheCachedStillThatBreathes)
{
    World w;
    IdleImages::clear();
    DrawnCharacter view(drawn(QStringLiteral("idle"), QStringLiteral("owl")), w.services());
    w.time.advance(0.5);
    const QImage a = view.grab(2);
    // The grab went through the cache, which was empty at the start of the test.
    EXPECT_GE(IdleImages::count(), 1);
    // The offset spreads resting views over 0.00 … 6.99 s.
    EXPECT_GE(view.offset(), 0);
    EXPECT_LT(view.offset(), 7);
    // Built from the same configuration, so the difference in offset comes from the view and not
    // from its settings.
    DrawnCharacter neighbour(view.config(), w.services());
    EXPECT_GT(std::abs(neighbour.offset() - view.offset()), 0.5); // side by side, out of step
    // A sleeping view draws vectors with its letters, not the cached still.
    DrawnCharacter::Config sleeping = view.config();
    sleeping.sleeping = true;
    view.setConfig(sleeping);
    // No time passed between the two grabs, so the sleeping state alone makes them differ.
    EXPECT_NE(view.grab(2), a);
}

TEST(DrawnCharacter, ReducedSymbolsStandStill)
{
    World w;
    DrawnCharacter::Config config = drawn(QStringLiteral("loveyou"));
    config.reduced = true;
    config.symbol = QString::fromUtf8("\U0001F496");
    DrawnCharacter withSymbol(config, w.services());
    config.symbol.clear();
    DrawnCharacter without(config, w.services());
    w.time.advance(1);
    const QImage a = withSymbol.grab(1), b = without.grab(1);
    // The symbol is still shown under reduced motion. Without this check the one below would also
    // pass if it were left out.
    EXPECT_NE(a, b);
    w.time.advance(1);
    // A second later the picture is the same to the pixel, so neither the character nor the symbol
    // follows the clock.
    EXPECT_EQ(withSymbol.grab(1), a);
}

// --- The animated picture avatar ---

TEST(AnimatedAvatar, FramePolicy)
{
    // Reduced motion, muting or a pause stops both sources. Otherwise a gesture or a symbol runs
    // on the ticker, even when the budget is asleep or power is low. A plain float uses the slow
    // timer, and only while the budget is awake and power is not low.
    struct Case {
        const char *name;
        bool reduced, muted, paused, lowPower, awake;
        const char *motion;
        const char *symbol;
        bool ticker, timer;
    } cases[] = {
        {"reduced", true, false, false, false, true, "hop", "", false, false},
        {"muted", false, true, false, false, true, "hop", "", false, false},
        {"paused", false, false, true, false, true, "float", "", false, false},
        {"gesture", false, false, false, false, true, "hop", "", true, false},
        {"gesture asleep", false, false, false, false, false, "hop", "", true, false},
        {"gesture low power", false, false, false, true, true, "hop", "", true, false},
        {"float with symbol", false, false, false, false, false, "float", "\xE2\x9C\xA8", true, false},
        {"float awake", false, false, false, false, true, "float", "", false, true},
        {"float asleep", false, false, false, false, false, "float", "", false, false},
        {"float low power", false, false, false, true, true, "float", "", false, false},
    };
    for (const Case &c : cases) {
        World w;
        AnimatedAvatar::Config config;
        config.image = QImage(10, 10, QImage::Format_ARGB32);
        config.reduced = c.reduced;
        config.motion = QString::fromLatin1(c.motion);
        config.symbol = QString::fromUtf8(c.symbol);
        AnimatedAvatar avatar(config, w.services());
        // These are set after the avatar is built, so it has to react to changes and not just read
        // them once at the start.
        avatar.setMuted(c.muted);
        w.budget.setPaused(c.paused);
        w.budget.setLowPower(c.lowPower);
        // 31 s is just past the 30 s window, so the budget is asleep by then.
        w.time.advance(c.awake ? 1 : 31);
        EXPECT_EQ(avatar.ticking(), c.ticker) << c.name;
        EXPECT_EQ(avatar.idleTimerActive(), c.timer) << c.name;
    }
}

TEST(AnimatedAvatar, RestartsOnlyForMotionOrSymbol)
{
    World w;
    AnimatedAvatar::Config config;
    config.image = QImage(10, 10, QImage::Format_ARGB32);
    AnimatedAvatar avatar(config, w.services());
    w.time.advance(2);
    // The picture floats on the slow timer, so its time may lag by one step. At twelve steps a
    // second that is about 0.083 s.
    EXPECT_NEAR(avatar.time(), 2, 0.09);
    // Mirroring, size and badge change how the picture looks and not how it moves, so the clock
    // must run on through all three.
    config.mirrored = true;
    config.size = 140;
    config.badge = QString::fromUtf8("\U0001F973");
    avatar.setConfig(config);
    EXPECT_NEAR(avatar.time(), 2, 0.09);
    // A symbol while floating: the clock restarts and frames come from the ticker.
    config.symbol = QString::fromUtf8("\u2728");
    avatar.setConfig(config);
    EXPECT_EQ(avatar.time(), 0);
    EXPECT_TRUE(avatar.ticking());
    EXPECT_FALSE(avatar.idleTimerActive());
    // A gesture wakes the budget after the awake window ended.
    config.symbol.clear();
    avatar.setConfig(config);
    w.time.advance(40);
    EXPECT_FALSE(w.budget.awake());
    EXPECT_FALSE(avatar.idleTimerActive());
    config.motion = QStringLiteral("hop");
    avatar.setConfig(config);
    EXPECT_TRUE(w.budget.awake());
    EXPECT_TRUE(avatar.ticking());
}

TEST(AnimatedAvatar, PicturesBadgeAndParticles)
{
    World w;
    QImage red(20, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    AnimatedAvatar::Config config;
    config.image = red;
    config.size = 100;
    config.reduced = true; // the rest pose: the picture stands on the bottom edge
    AnimatedAvatar avatar(config, w.services());
    // A picture of 100 leaves 20 free on each side and 50 above it, so it fills x 20 to 119 and y
    // 50 to 149. The probes below lie inside it, above it and to its left.
    EXPECT_EQ(avatar.boxSize(), QSizeF(140, 150));
    // Draws the avatar in its present state each time, so the pictures taken before and after a
    // setConfig can be compared.
    auto render = [&] {
        QImage image(140, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        avatar.paint(p);
        return image;
    };
    const QImage picture = render();
    EXPECT_EQ(picture.pixel(70, 140), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(picture.pixel(70, 40)), 0); // the 100-pixel square ends at y 50
    EXPECT_EQ(qAlpha(picture.pixel(10, 140)), 0);

    // A picture not yet there keeps the previous one.
    config.image = QImage();
    avatar.setConfig(config);
    EXPECT_EQ(render(), picture);

    config.badge = QString::fromUtf8("\U0001F4A4");
    avatar.setConfig(config);
    EXPECT_NE(render(), picture);
    // Removes the badge again, so that the next difference can come from the symbol alone.
    config.badge.clear();
    config.symbol = QString::fromUtf8("\U0001F496");
    avatar.setConfig(config);
    const QImage particles = render();
    EXPECT_NE(particles, picture);
    w.time.advance(1);
    EXPECT_EQ(render(), particles); // three still particles under reduced motion
}

// --- The shipped character pictures ---

TEST(CharacterPictures, AreTheDrawnCreatures)
{
    for (const char *id : {"fox", "cat", "dragon", "bunny", "panda", "penguin"}) {
        const QString file = zq::testing::sourceDir() + QStringLiteral("/assets/characters/%1.png").arg(QString::fromLatin1(id));
        QImage shipped(file);
        // Stops the test when a picture cannot be loaded, as the pixel reads below would be out of
        // range.
        ASSERT_FALSE(shipped.isNull()) << file.toStdString();
        EXPECT_EQ(shipped.size(), QSize(512, 512)) << id;
        EXPECT_TRUE(shipped.hasAlphaChannel()) << id;
        // Brings the loaded file to the format of the fresh drawing, so that half-transparent
        // edges are held in the same form.
        shipped = shipped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Two opposite corners must be transparent and the middle opaque, which a picture saved
        // with a background would fail.
        EXPECT_EQ(qAlpha(shipped.pixel(0, 0)), 0) << id;
        EXPECT_EQ(qAlpha(shipped.pixel(511, 511)), 0) << id;
        EXPECT_EQ(qAlpha(shipped.pixel(256, 300)), 255) << id;
        // What scripts/render-characters draws: the resting creature in style 0.
        QImage drawn(512, 512, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            DrawOptions o;
            o.reduced = true;
            CharacterRenderer::draw(p, QSizeF(512, 512), CharacterLook(QString::fromLatin1(id)), o);
        }
        // A failure here means that the drawing code and the shipped files have gone apart, and
        // the files have to be drawn again.
        EXPECT_LT(meanDifference(shipped, drawn), 0.5) << id << ": run scripts/render-characters";
        // Counts strong differences one by one: a changed eye covers few of the 262144 pixels and
        // would hardly move the mean.
        int far = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const QRgb a = shipped.pixel(x, y), b = drawn.pixel(x, y);
                far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                 std::abs(qAlpha(a) - qAlpha(b))}) > 40;
            }
        EXPECT_LT(far, 100) << id << ": run scripts/render-characters";
    }
}

// --- The emoji about a drawn character ---

namespace {

// True when a channel, alpha included, differs by more than 24. Slight differences at soft edges
// do not count as an emoji over the face.
bool apart(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                     std::abs(qAlpha(p) - qAlpha(q))})
           > 24;
}

// The eyes, snout and mouth of a table animal or a drawn creature, in the 400 × 460 drawing.
const QRectF kFace(138, 150, 124, 84);

} // namespace

// A gesture's floating emoji pass beside the face of a character whose face lies in their way,
// never over its eyes or snout, while the gesture plays and in the still of reduced motion.
TEST(SymbolFlight, ClearsTheFace)
{
    struct Case {
        const char *character, *gesture, *symbol;
    };
    const Case cases[] = {
        {"owl", "goodnight", "\U0001F319"},
        {"bunny", "hug", "\U0001F917"},
        {"elephant", "checkin", "\U0001F4A7"},
    };
    const double ratio = 2;
    for (const Case &c : cases) {
        for (const bool reduced : {false, true}) {
            World w;
            DrawnCharacter::Config config;
            config.look = CharacterLook(QString::fromLatin1(c.character));
            config.gesture = QString::fromLatin1(c.gesture);
            config.width = 240;
            config.reduced = reduced;
            // The two views share a world and are given the same gesture and time, so inside the
            // face a difference points to the symbol.
            DrawnCharacter plain(config, w.services());
            config.symbol = QString::fromUtf8(c.symbol);
            DrawnCharacter with(config, w.services());
            // Pixels per unit of the drawing: 2 × 240 / 400 = 1.2, so the face's left edge at 138
            // comes to 165.6 and its top at 150 to 180.
            const double k = ratio * config.width / 400;
            const QRect face = QRectF(kFace.topLeft() * k, kFace.size() * k).toRect();
            QImage sheet;
            int frame = 0;
            // Runs from 0.25 to 5.25 in 21 steps, in line with the world's clock, which covers the
            // gesture until just before it ends.
            for (double t = 0.25; t < 5.5; t += 0.25, ++frame) {
                w.time.advance(0.25);
                QImage a = with.grab(ratio);
                const QImage b = plain.grab(ratio);
                int over = 0;
                for (int y = face.top(); y <= face.bottom(); ++y)
                    for (int x = face.left(); x <= face.right(); ++x)
                        over += apart(a.pixel(x, y), b.pixel(x, y));
                EXPECT_EQ(over, 0) << c.character << " " << c.gesture << (reduced ? " reduced" : "") << " at " << t;
                // The grab carries a ratio of 2 and would be drawn at half size on the sheet,
                // leaving gaps and missing the marked face.
                a.setDevicePixelRatio(1);
                // The sheet is made on the first frame because its size follows from the grab:
                // seven columns by three rows hold the 21 steps, or a single cell under reduced
                // motion.
                if (sheet.isNull()) {
                    sheet = reduced ? QImage(a.size(), QImage::Format_ARGB32_Premultiplied)
                                    : QImage(a.width() * 7, a.height() * 3, QImage::Format_ARGB32_Premultiplied);
                    sheet.fill(QColor(0xFB, 0xF7, 0xF2));
                }
                if (frame < 21) {
                    QPainter p(&sheet);
                    // Frames fill the sheet row by row; frame 8, for example, goes to column 1 of
                    // row 1.
                    p.drawImage(a.width() * (frame % 7), a.height() * (frame / 7), a);
                    p.setPen(QColor(255, 0, 0, 120));
                    p.drawRect(face.translated(a.width() * (frame % 7), a.height() * (frame / 7)));
                }
                // A reduced view does not change with time, so its first frame stands for all the
                // others.
                if (reduced)
                    break;
            }
            // Written even when a check above failed, as EXPECT does not leave the test, so the
            // sheet shows where the emoji went.
            sheet.save(zq::testing::outputDir(QStringLiteral("motion/symbols"))
                       + QStringLiteral("/%1-%2%3.png").arg(QString::fromLatin1(c.character), QString::fromLatin1(c.gesture), reduced ? QStringLiteral("-reduced") : QString()));
        }
    }
}
