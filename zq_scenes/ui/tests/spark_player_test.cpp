/*
 * Checks the player's timing, dismissal, focus, accessibility, picture loading and painting. The
 * fixture's VirtualTime serves as both clock and timers, so a show advances only when a test calls
 * advance, and doneCalls counts how often onDone ran. Pictures come either from ManualImages,
 * whose streams a test answers by hand, or from real providers, for which the test pumps the event
 * loop until the frame holds the picture.
 */
#include "zq_scenes/ui/spark_player.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zq;

namespace {

Spark spark(const QString &id, QStringList palette = {"FFF1D6", "F2A65A", "3B2F5C"})
{
    Spark s;
    s.id = id;
    s.title = QStringLiteral("A title");
    s.detail = QStringLiteral("The spark's own words.");
    s.palette = palette;
    return s;
}

// A picture source the test answers by hand.
struct ManualImages {
    // Shares ownership of the streams with the player, so a test can still deliver to one after
    // the player is gone.
    QList<std::shared_ptr<ImageStream>> streams;
    ImageProvider provider()
    {
        // The lambda captures this object by address, so it must stay in place for as long as a
        // player may call the provider.
        return [this] {
            auto stream = std::make_shared<ImageStream>();
            streams.append(stream);
            return stream;
        };
    }
};

QImage filled(QColor colour)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class PlayerTest : public ::testing::Test {
protected:
    std::unique_ptr<SparkPlayer> make(const QString &id, SparkPlayer::Fields fields = {})
    {
        // Overwrites whatever spark and onDone the caller passed; the other fields go through as
        // given.
        fields.spark = spark(id);
        fields.onDone = [this] { ++doneCalls; };
        // The one VirtualTime is passed twice, as clock and as timers, so that the ticks and the
        // time they read agree.
        auto player = std::make_unique<SparkPlayer>(std::move(fields), time, time);
        player->resize(720, 450);
        return player;
    }

    // Belongs to the fixture, so it outlives the players that the test bodies hold by reference to
    // it.
    VirtualTime time;
    int doneCalls = 0;
};

} // namespace

TEST_F(PlayerTest, CompletionCallsDoneOnceAfterTheShow)
{
    auto player = make(QStringLiteral("lanterns"));
    EXPECT_EQ(player->showTime(), 0);
    EXPECT_EQ(player->opacity(), 0);
    time.advance(0.15);
    // The shown time is that of the last tick, so it may lag the clock by up to one tick of 1/60
    // s.
    EXPECT_NEAR(player->showTime(), 0.15, 1.0 / 60 + 1e-9);
    time.advance(3);
    EXPECT_EQ(player->opacity(), 1);
    EXPECT_EQ(doneCalls, 0);
    // 0.15 + 3 + 3.44 = 6.59 s, just short of the 6.6 s show; the next 0.02 s crosses its end.
    time.advance(3.44);
    EXPECT_EQ(doneCalls, 0);
    time.advance(0.02);
    EXPECT_EQ(doneCalls, 1);
    // Exact equality holds because completion sets the time to the full length instead of leaving
    // the last tick's value.
    EXPECT_EQ(player->showTime(), 6.6);
    EXPECT_EQ(player->opacity(), 0);
    time.advance(10);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(time.pending(), 0); // the ticker stops with the show
}

TEST_F(PlayerTest, ReducedMotionIsShortAndOpaque)
{
    auto player = make(QStringLiteral("unknown"), {.reduceMotion = true});
    EXPECT_EQ(player->opacity(), 1);
    // The two steps, to 2.99 s and then 3.01 s, bracket an end at 3 s.
    time.advance(2.99);
    EXPECT_EQ(player->opacity(), 1);
    EXPECT_EQ(doneCalls, 0);
    time.advance(0.02);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, AClickEndsTheShowOnce)
{
    auto player = make(QStringLiteral("unknown"));
    player->show();
    time.advance(0.1);
    QTest::mouseClick(player.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(doneCalls, 1);
    QTest::mouseClick(player.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_EQ(doneCalls, 1);
    // Passes the show's natural end, where the completion timer still fires after the click and
    // must not report a second time.
    time.advance(5);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, EscapeEndsTheShowOnceEvenWhenHeldDown)
{
    auto player = make(QStringLiteral("lanterns"));
    player->show();
    // Escape with Shift held is not a dismissal.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(player.get(), &shifted);
    EXPECT_EQ(doneCalls, 0);
    QTest::keyPress(player.get(), Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) {
        // The last argument marks the event as an auto-repeat, as a held key sends. The player
        // still accepts these, but _finish has already run.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(player.get(), &repeat);
    }
    QTest::keyRelease(player.get(), Qt::Key_Escape);
    EXPECT_EQ(doneCalls, 1);
    time.advance(7);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, TakesTheFocusWhenShown)
{
    QWidget window;
    window.resize(400, 300);
    auto player = make(QStringLiteral("unknown"));
    // As a child, the player gets its show event when the window is shown, and asks for the focus
    // there.
    player->setParent(&window);
    window.show();
    window.activateWindow();
    // The window system may activate the window later, and a widget has the focus only in an
    // active window.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return window.isActiveWindow(); }));
    EXPECT_TRUE(player->hasFocus());
}

TEST_F(PlayerTest, OffersItselfAsOneButton)
{
    auto player = make(QStringLiteral("unknown"), {.note = QStringLiteral("  See you soon  ")});
    // The label carries the note without its surrounding spaces.
    EXPECT_EQ(player->accessibleName(), QStringLiteral("Special message: See you soon. Click to dismiss."));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(player.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Special message: See you soon. Click to dismiss."));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, PicturesArriveWhenever)
{
    ManualImages avatar, characters;
    SparkPlayer::Fields fields{.avatar = avatar.provider()};
    // Five providers are offered, one more than the player takes.
    fields.characters = {characters.provider(), characters.provider(), characters.provider(), characters.provider(),
                         characters.provider()};
    auto parade = make(QStringLiteral("parade"), fields);
    ASSERT_EQ(avatar.streams.size(), 1);
    ASSERT_EQ(characters.streams.size(), 4); // at most four
    EXPECT_TRUE(parade->frame().avatar.isNull());
    avatar.streams[0]->deliver(filled(Qt::red));
    EXPECT_EQ(parade->frame().avatar.pixel(0, 0), qRgb(255, 0, 0));
    avatar.streams[0]->deliver(filled(Qt::blue)); // a later frame replaces it
    EXPECT_EQ(parade->frame().avatar.pixel(0, 0), qRgb(0, 0, 255));
    // Stream 2 answers before stream 0, and stream 1 fails: the frame then holds green first and
    // yellow second, with no gap for the failure.
    characters.streams[2]->deliver(filled(Qt::green));
    characters.streams[1]->fail();
    characters.streams[0]->deliver(filled(Qt::yellow));
    ASSERT_EQ(parade->frame().characters.size(), 2); // in the order they finished loading
    EXPECT_EQ(parade->frame().characters[0].pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(parade->frame().characters[1].pixel(0, 0), qRgb(255, 255, 0));

    ManualImages others;
    SparkPlayer::Fields plain;
    plain.characters = {others.provider()};
    auto lanterns = std::make_unique<SparkPlayer>(SparkPlayer::Fields{.spark = spark("lanterns"), .characters = plain.characters},
                                                  time, time);
    EXPECT_TRUE(others.streams.isEmpty()); // only "parade" loads them

    // A picture that arrives after the player has gone changes nothing.
    auto stream = avatar.streams[0];
    // Destroying the player ends its connections, so the delivery below finds no receiver; the
    // test passes if it does not crash.
    parade.reset();
    stream->deliver(filled(Qt::red));
}

TEST_F(PlayerTest, FileAvatarLoadsOnTheEventLoop)
{
    const QString path = zq::testing::outputDir("scenes") + "/avatar-probe.png";
    ASSERT_TRUE(filled(Qt::magenta).save(path));
    auto player = make(QStringLiteral("unknown"), {.avatar = fileImageProvider(path)});
    // Still null straight after construction, since the file is read only once the event loop
    // runs.
    EXPECT_TRUE(player->frame().avatar.isNull());
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return !player->frame().avatar.isNull(); }));
    auto missing = make(QStringLiteral("unknown"), {.avatar = fileImageProvider(path + ".missing")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(missing->frame().avatar.isNull());
}

TEST_F(PlayerTest, PaintsFadedInAnOffscreenWindow)
{
    auto player = make(QStringLiteral("unknown"), {.avatar = pictureProvider(sampleAvatar(256))});
    player->resize(720, 450);
    player->show();
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return !player->frame().avatar.isNull(); }));
    const QImage first = player->grab().toImage();
    EXPECT_EQ(qAlpha(first.pixel(360, 225)), 0); // t = 0: fully faded
    time.advance(0.15);
    const QImage half = player->grab().toImage();
    // Halfway through the fade in, the alpha is about half of 255. The margin of 30 allows for the
    // time being that of the last tick.
    EXPECT_NEAR(qAlpha(half.pixel(5, 5)), 128, 30);
    // Brings the show to 2 s, past the fade in and before the fade out, where the corner pixel
    // must be fully opaque.
    time.advance(1.85);
    const QImage shown = player->grab().toImage();
    EXPECT_EQ(qAlpha(shown.pixel(5, 5)), 255);
    ASSERT_TRUE(shown.save(zq::testing::outputDir("scenes") + "/player-fallback.png"));
}
