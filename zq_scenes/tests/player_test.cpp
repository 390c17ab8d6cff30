/*
 * Drives the player that shows one spark, and the pieces around it: show length, fading, palettes,
 * detail text, pictures and the queue of shows. The fixture builds players on a virtual clock that
 * the tests advance by hand, and counts the calls of onDone, which must come once however the show
 * ends. ShowFrame does the painting and is also tested on its own, without a widget. Pictures come
 * either from streams the test answers itself, which fixes their order of arrival, or through the
 * real event loop.
 */
#include "zq_scenes/spark_player.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/spark_shows.h"

#include "zq_core/device_settings.h"
#include "zq_core/text.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/character/painter.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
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
    QList<std::shared_ptr<ImageStream>> streams;
    ImageProvider provider()
    {
        // The lambda holds this, so a ManualImages must outlive the use of its providers. Each
        // call adds one stream, which lets a test count how many pictures were asked for.
        return [this] {
            auto stream = std::make_shared<ImageStream>();
            // The test keeps its own share of the stream and can still deliver after the player
            // has gone.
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
        // Replaces any spark the caller put into fields, and the next line does the same to
        // onDone; the other fields pass through.
        fields.spark = spark(id);
        // The callback points at the fixture, which outlives the players a test body holds in its
        // local variables.
        fields.onDone = [this] { ++doneCalls; };
        // One virtual clock fills both parameters, so whatever the two drive moves together.
        auto player = std::make_unique<SparkPlayer>(std::move(fields), time, time);
        player->resize(720, 450);
        return player;
    }

    VirtualTime time;
    int doneCalls = 0;
};

} // namespace

TEST(SparkPlayerLength, ShowSeconds)
{
    struct Row {
        const char *id;
        bool reduce;
        double fallback;
        double want;
    };
    // Under reduced motion both ids give 3.0. Otherwise a listed id has its own length and ignores
    // the fallback, while an unknown one takes the fallback held between 3 and 5: 10 gives 5 and 1
    // gives 3. NaN gives 4. Ids match by exact case, so "Lanterns" counts as unknown.
    const Row rows[] = {
        {"lanterns", true, 4, 3.0},  {"unknown", true, 4, 3.0},    {"confetti", false, 4, 6.0},
        {"hearts", false, 4, 6.2},   {"stars", false, 4, 6.4},     {"lanterns", false, 4, 6.6},
        {"unknown", false, 4, 4.0},  {"unknown", false, 10, 5.0},  {"unknown", false, 1, 3.0},
        {"Lanterns", false, 4, 4.0}, {"unknown", false, std::nan(""), 4.0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SparkPlayer::showSeconds(QString::fromLatin1(row.id), row.reduce, row.fallback), row.want) << row.id;
}

TEST(SparkPlayerLength, FadesInAndOut)
{
    // Half opacity falls 0.15 s after the start but 0.2 s before the end, so the two fades are not
    // mirror images.
    EXPECT_NEAR(ShowFrame::opacityAt(0.15, 6.2, false), 0.5, 1e-9);
    EXPECT_NEAR(ShowFrame::opacityAt(6.0, 6.2, false), 0.5, 1e-9);
    EXPECT_EQ(ShowFrame::opacityAt(0, 6.2, false), 0);
    EXPECT_EQ(ShowFrame::opacityAt(6.2, 6.2, false), 0);
    EXPECT_EQ(ShowFrame::opacityAt(3, 6.2, false), 1);
    // Reduced motion has no fade: the opacity is 1 even at the first and last moment.
    for (double t : {0.0, 1.5, 3.0})
        EXPECT_EQ(ShowFrame::opacityAt(t, 3.0, true), 1);
}

// A palette the player cannot read used to throw inside a paint, which ends the program.
TEST(SparkPlayerLength, BrokenPalettesGiveTheDefault)
{
    const auto defaults = sparkColours(Catalogue::defaultPalette);
    EXPECT_EQ(defaults[0], rgb("FFF5E8"));
    EXPECT_EQ(defaults[2], rgb("714A57"));
    // Too few colours, a word, a leading #, an empty entry or five digits each discard the whole
    // palette; the readable colours beside them are not kept.
    const QStringList broken[] = {{}, {"FF0000"}, {"FF0000", "00FF00"}, {"FF0000", "00FF00", "nothex"},
                                  {"FF0000", "00FF00", "#0000FF"}, {"FF0000", "", "0000FF"}, {"FF0000", "00FF00", "12345"}};
    for (const QStringList &palette : broken)
        EXPECT_EQ(sparkColours(palette), defaults) << palette.join(",").toStdString();
    // A fourth entry does not make the palette broken, even though it is not a colour.
    const auto good = sparkColours({"FF0000", "00FF00", "0000FF", "extra"});
    EXPECT_EQ(good[1], rgb("00FF00"));
    ShowFrame frame(spark("unknown", {"zz"}), QString(), false, false);
    QImage image(360, 225, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    frame.paint(painter, QSizeF(360, 225), 1, 1);
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(180, 100)), 255);
}

TEST(SparkPlayerLength, DetailTextIsTheTrimmedNoteCapped)
{
    const Spark s = spark("unknown");
    EXPECT_EQ(sparkDetail(QStringLiteral("  hi there \n"), s), QStringLiteral("hi there"));
    // A note of nothing but white space counts as no note, and the spark's own detail takes its
    // place.
    EXPECT_EQ(sparkDetail(QStringLiteral(" \t\n "), s), s.detail);
    EXPECT_EQ(sparkDetail(QString(), s), s.detail);
    const QString huge(100000, QLatin1Char('x'));
    EXPECT_EQ(sparkDetail(huge, s).size(), kMaxMessage);
    // Markup is a friend's text like any other, shown as written.
    const QString markup = QStringLiteral("<b>bold</b> <img src=x>");
    EXPECT_EQ(sparkDetail(markup, s), markup);
    ShowFrame frame(s, QStringLiteral("  "), false, false);
    // The blank note gives way to the detail, whose own full stop meets the one the label adds,
    // hence the two dots.
    EXPECT_EQ(frame.label(), QStringLiteral("Special message: The spark's own words.. Click to dismiss."));
    DeviceSettings settings;
    // Either source is enough: the second argument or the device setting turns reduced motion on.
    EXPECT_FALSE(sparkReduceMotion(settings, false));
    EXPECT_TRUE(sparkReduceMotion(settings, true));
    EXPECT_TRUE(sparkReduceMotion(settings.copyWith({.reduceMotion = true}), false));
}

TEST_F(PlayerTest, CompletionCallsDoneOnceAfterTheShow)
{
    auto player = make(QStringLiteral("lanterns"));
    EXPECT_EQ(player->showTime(), 0);
    EXPECT_EQ(player->opacity(), 0);
    time.advance(0.15);
    // The player moves on in ticks, so its time may differ from the clock by a frame of 1/60 s;
    // the tiny extra absorbs rounding.
    EXPECT_NEAR(player->showTime(), 0.15, 1.0 / 60 + 1e-9);
    time.advance(3);
    EXPECT_EQ(player->opacity(), 1);
    EXPECT_EQ(doneCalls, 0);
    // 0.15 + 3 + 3.44 is 6.59, just short of the 6.6 s of "lanterns". The next 0.02 reaches 6.61
    // and ends the show.
    time.advance(3.44);
    EXPECT_EQ(doneCalls, 0);
    time.advance(0.02);
    EXPECT_EQ(doneCalls, 1);
    // The time is held at the show's length, not at the clock's 6.61, so the opacity ends at
    // exactly 0.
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
    // The reduced show lasts 3.0 s: 2.99 is still inside it and 3.01 is past its end.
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
    // A show with an unknown id lasts 5 s at the longest, so 0.1 + 5 also passes its natural end,
    // which must not call onDone again.
    time.advance(5);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, EscapeEndsTheShowOnceEvenWhenHeldDown)
{
    auto player = make(QStringLiteral("lanterns"));
    player->show();
    // Escape with Shift held must leave the show running.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(player.get(), &shifted);
    EXPECT_EQ(doneCalls, 0);
    QTest::keyPress(player.get(), Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) {
        // The final true marks the event as an auto-repeat, which is what a held key sends.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(player.get(), &repeat);
    }
    QTest::keyRelease(player.get(), Qt::Key_Escape);
    EXPECT_EQ(doneCalls, 1);
    // 7 s is past the 6.6 s of "lanterns", so the natural end is shown to add no second call.
    time.advance(7);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, TakesTheFocusWhenShown)
{
    QWidget window;
    window.resize(400, 300);
    auto player = make(QStringLiteral("unknown"));
    // The window is now the parent while the unique_ptr still owns the player. The player is
    // declared after the window and so destroyed first, which takes it off the parent's list; in
    // the other order it would be deleted twice.
    player->setParent(&window);
    // The player is not shown by itself: a child that was not explicitly hidden appears with its
    // window.
    window.show();
    window.activateWindow();
    // Activation arrives through the event loop, so the focus is checked only once the window is
    // active.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return window.isActiveWindow(); }));
    EXPECT_TRUE(player->hasFocus());
}

TEST_F(PlayerTest, OffersItselfAsOneButton)
{
    auto player = make(QStringLiteral("unknown"), {.note = QStringLiteral("  See you soon  ")});
    EXPECT_EQ(player->accessibleName(), QStringLiteral("Special message: See you soon. Click to dismiss."));
    // Qt keeps ownership of this interface; the test must not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(player.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Special message: See you soon. Click to dismiss."));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // Pressing through the accessibility interface has to end the show just as a click does.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(PlayerTest, PicturesArriveWhenever)
{
    ManualImages avatar, characters;
    SparkPlayer::Fields fields{.avatar = avatar.provider()};
    // Five providers, one more than the player may use.
    fields.characters = {characters.provider(), characters.provider(), characters.provider(), characters.provider(),
                         characters.provider()};
    auto parade = make(QStringLiteral("parade"), fields);
    // The streams were asked for while the player was being made, before it is ever shown.
    ASSERT_EQ(avatar.streams.size(), 1);
    ASSERT_EQ(characters.streams.size(), 4); // at most four
    EXPECT_TRUE(parade->frame().avatar.isNull());
    avatar.streams[0]->deliver(filled(Qt::red));
    EXPECT_EQ(parade->frame().avatar.pixel(0, 0), qRgb(255, 0, 0));
    avatar.streams[0]->deliver(filled(Qt::blue)); // a later frame replaces it
    EXPECT_EQ(parade->frame().avatar.pixel(0, 0), qRgb(0, 0, 255));
    characters.streams[2]->deliver(filled(Qt::green));
    // Stream 2 delivers first, stream 1 fails and stream 0 delivers last, so the list becomes
    // green, yellow, with no gap for the failure.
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
    // The test still holds the stream, so the delivery below reaches a stream whose player is
    // destroyed. Getting through it without a crash is the check.
    parade.reset();
    stream->deliver(filled(Qt::red));
}

TEST_F(PlayerTest, FileAvatarLoadsOnTheEventLoop)
{
    const QString path = zq::testing::outputDir("scenes") + "/avatar-probe.png";
    ASSERT_TRUE(filled(Qt::magenta).save(path));
    auto player = make(QStringLiteral("unknown"), {.avatar = fileImageProvider(path)});
    // The file is not delivered during construction: the avatar stays null until events are
    // pumped.
    EXPECT_TRUE(player->frame().avatar.isNull());
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return !player->frame().avatar.isNull(); }));
    auto missing = make(QStringLiteral("unknown"), {.avatar = fileImageProvider(path + ".missing")});
    // One round of events lets the load of the missing file run; the avatar must simply stay null.
    QCoreApplication::processEvents();
    EXPECT_TRUE(missing->frame().avatar.isNull());
}

// What the player paints over the scene: the title and card only for sparks without a scene.
TEST_F(PlayerTest, TitleCardAndHint)
{
    auto render = [&](const QString &id, double t) {
        // Green, blue and red give each palette colour a channel of its own, so the strongest
        // channel of a pixel tells which one was painted.
        ShowFrame frame(spark(id, {"00FF00", "0000FF", "FF0000"}), QStringLiteral("Hello"), false, false);
        QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        frame.paint(painter, QSizeF(1440, 900), t, 1);
        return image;
    };
    const QImage fallback = render(QStringLiteral("unknown"), 1);
    // The card: palette colour 1 at 0.96 over the scene, from 200 to 1240 across and 703 to 829 down.
    const QRgb card = fallback.pixel(260, 720);
    // Green at 0.96 alone gives about 245, so it passes 240 over any backdrop, and the backdrop
    // can add at most about 10 to the red.
    EXPECT_GT(qGreen(card), 240);
    EXPECT_LT(qRed(card), 15);
    // Column 190 lies 10 pixels outside the card's left edge.
    EXPECT_NE(fallback.pixel(190, 720), card);
    const QImage cinema = render(QStringLiteral("lanterns"), 1);
    EXPECT_LT(qGreen(cinema.pixel(260, 720)), 200);
    // The hint: palette colour 3 for the fallback, white for a scene.
    auto inkIn = [](const QImage &image, QRect band, auto &&is) {
        // bottom() and right() name the last row and column inside a QRect, hence the <=: a band
        // from 859 with height 20 ends at 878. One matching pixel is enough, so the check does not
        // hang on the shapes of the letters.
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (is(image.pixel(x, y)))
                    return true;
        return false;
    };
    const QRect hint(560, 859, 320, 20);
    EXPECT_TRUE(inkIn(fallback, hint, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }));
    EXPECT_TRUE(inkIn(cinema, hint, [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150; }));
    const QRect title(560, 32, 320, 24);
    EXPECT_TRUE(inkIn(fallback, title, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; }));
    EXPECT_FALSE(inkIn(cinema, title, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60; }));
}

TEST_F(PlayerTest, PaintsFadedInAnOffscreenWindow)
{
    auto player = make(QStringLiteral("unknown"), {.avatar = pictureProvider(sampleAvatar(256))});
    player->resize(720, 450);
    player->show();
    // The picture comes through the event loop and not the virtual clock, so the show still stands
    // at 0 afterwards.
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return !player->frame().avatar.isNull(); }));
    const QImage first = player->grab().toImage();
    EXPECT_EQ(qAlpha(first.pixel(360, 225)), 0); // t = 0: fully faded
    time.advance(0.15);
    const QImage half = player->grab().toImage();
    // The wide tolerance leaves room for a tick that trails the clock by a frame.
    EXPECT_NEAR(qAlpha(half.pixel(5, 5)), 128, 30);
    // This brings the clock to 2.0 s, past the fade in and well before the fade out.
    time.advance(1.85);
    const QImage shown = player->grab().toImage();
    EXPECT_EQ(qAlpha(shown.pixel(5, 5)), 255);
    ASSERT_TRUE(shown.save(zq::testing::outputDir("scenes") + "/player-fallback.png"));
}

TEST(SparkShowsStandIn, FinishShowDropsTheHeadAndNotifies)
{
    SparkShows shows;
    QSignalSpy changed(&shows, &SparkShows::changed);
    // With nothing queued, finishShow must not notify.
    shows.finishShow();
    EXPECT_EQ(changed.count(), 0);
    shows.enqueue({.key = "1", .spark = spark("lanterns")});
    shows.enqueue({.key = "2", .spark = spark("unknown")});
    // Drops the signals recorded while queueing, so that only those of finishShow are counted
    // below.
    changed.clear();
    shows.finishShow();
    ASSERT_EQ(shows.shows().size(), 1);
    EXPECT_EQ(shows.shows().first().key, QStringLiteral("2"));
    EXPECT_EQ(changed.count(), 1);
    shows.finishShow();
    // The call before this one emptied the queue and notified; this one finds it empty, so the
    // count ends at 2 and not 3.
    shows.finishShow();
    EXPECT_TRUE(shows.shows().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

TEST(SparkPlayerSheets, FallbackAndTableSparks)
{
    const QString folder = zq::testing::outputDir("scenes");
    // Only the saving is asserted; the sheets are for looking at.
    ASSERT_TRUE(contactSheet(sheetSpark("unknown"), {0.3, 1.5, 2.6, 3.7}).save(folder + "/fallback-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {1.0, 2.0}, {.columns = 2, .note = "Happy Friday! Coffee soon?", .partner = true})
                    .save(folder + "/fallback-partner-sheet.png"));
}
