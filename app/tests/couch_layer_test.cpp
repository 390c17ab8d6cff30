// The watch layer over the app, the mini window and the invitation card, against the real center
// and central state on the local backend with rooms of fake channels, players and call stacks.

#include "app/tests/couch_views_support.h"
#include "app/ui/controls/button.h"
#include "app/watch/views/mini_button.h"
#include "app/watch/views/mini_face.h"
#include "app/watch/views/watch_invite_card.h"
#include "app/watch/views/watch_layer.h"
#include "app/watch/views/watch_mini.h"
#include "app/watch/views/watch_screen.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"

#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::CouchApp;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::ScreenHarness;
using zq::testing::TestUser;

namespace {

// A member who is not a friend, whose id sorts after everyone's, so this side makes the call.
const QString stranger = QStringLiteral("FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");

void picture(QWidget *widget, const QString &name)
{
    zq::testing::couchPicture(widget, name);
}

// SetUp gives every test its own user, three friends and an app for that user. A test then
// arranges invitations or a room through `couch`, calls open() for the layer and reads what the
// layer shows. open() may come before or after the room starts, since the layer has to pick up a
// state that already exists.
class LayerTest : public BackendFixture {
protected:
    // The backend starts once for the suite, while the users are registered again for each test.
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        me = backend->createRegisteredUser(QStringLiteral("Ada"));
        // The order fixes the indexes used below: friends.at(0) is Bo, at(1) is Cy, at(2) is Di.
        // Each is a friend of the user, not of the others.
        for (const QString &name : {QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di")}) {
            friends.append(backend->createRegisteredUser(name));
            backend->makeFriends(me, friends.last());
        }
        couch = std::make_unique<CouchApp>(*backend, me);
    }

    // The layer over a page, at an offset inside a window.
    WatchLayer *open(QSize size = QSize(900, 640), bool reduced = true)
    {
        window = std::make_unique<QWidget>();
        // The window is 40 px larger each way and the page sits at (20, 20), so 900x640 gives a
        // 940x680 window with a 20 px margin. Layer and window coordinates therefore differ, and
        // mixing them up would show.
        window->resize(size + QSize(40, 40));
        page = new QWidget(window.get());
        page->setGeometry(20, 20, size.width(), size.height());
        page->setAutoFillBackground(true);
        // The page owns the layer and the window owns the page, so the returned pointer lasts
        // until `window` is replaced or reset.
        auto *layer = new WatchLayer(couch->services(reduced), page);
        layer->setGeometry(page->rect());
        ScreenHarness::settle(window.get());
        return layer;
    }

    // Opens a room with Bo. ASSERT_NE needs a function returning void, and the center's own error
    // is printed if no room came up.
    void startRoom()
    {
        runTask(couch->center->start(*couch->state->personById(friends.at(0).id)));
        ASSERT_NE(couch->center->room(), nullptr) << couch->center->error().value_or(QString()).toStdString();
    }

    // A message from `from` on the room's channel.
    void hear(const QString &from, QJsonObject message)
    {
        // `message` is a copy, so the sender can be added here and a test writes only the payload.
        message.insert("from", from);
        couch->link->message(message);
        // The condition never holds, so the event loop runs for the whole limit and queued work is
        // done before the caller checks anything.
        pumpUntil([] { return false; }, 20);
    }

    TestUser me;
    QList<TestUser> friends;
    std::unique_ptr<CouchApp> couch;
    // Declared after `couch` so that it is destroyed first: the layer inside it was built on
    // services that `couch` provides.
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
};

TEST_F(LayerTest, WithNothingToShowTheLayerHides)
{
    WatchLayer *layer = open();
    // isVisibleTo() asks whether the widget would show if the window did, so it tells the layer's
    // own hiding apart from a window that is not on screen.
    EXPECT_FALSE(layer->isVisibleTo(window.get()));
    EXPECT_EQ(layer->card(), nullptr);
    EXPECT_EQ(layer->notice(), QString());
}

TEST_F(LayerTest, TheNewestInvitationShowsAndNotNowBringsTheOtherAtOnce)
{
    // Bo invites the user and two more; Cy invites the user alone, later.
    backend->makeFriends(friends.at(0), friends.at(1));
    backend->makeFriends(friends.at(0), friends.at(2));
    zq::testing::startParty(*backend, friends.at(0), {me, friends.at(1), friends.at(2)});
    // Waiting for Bo's invitation before Cy's party starts fixes the order of arrival, which makes
    // Cy's the newest.
    ASSERT_TRUE(couch->invited(1));
    zq::testing::startParty(*backend, friends.at(1), {me});
    ASSERT_TRUE(couch->invited(2));
    // Reduced motion is off here, unlike open()'s default, because the entrance is measured below.
    WatchLayer *layer = open(QSize(900, 640), false);
    ASSERT_TRUE(layer->isVisibleTo(window.get()));
    WatchInviteCard *card = layer->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->message(), QStringLiteral("Cy wants to watch something with you"));
    EXPECT_TRUE(card->hasFigure());

    // It rises into place over 700 ms, 20 px from the left and bottom edges.
    EXPECT_EQ(card->entrance(), 0.0);
    // The entrance follows the app's virtual time, so 0.8 s passes the 0.7 s animation without any
    // real waiting.
    couch->time.advance(0.8);
    EXPECT_EQ(card->entrance(), 1.0);
    // The card widget is larger than the card it draws by the shadow's width on every side, so
    // that is taken off before measuring.
    const QRect box = card->geometry().adjusted(WatchInviteCard::shadow, WatchInviteCard::shadow, -WatchInviteCard::shadow,
                                                -WatchInviteCard::shadow);
    EXPECT_EQ(box.left(), 20);
    // QRect::bottom() is the last row inside the box, hence the + 1. In a layer 640 px high,
    // bottom() is 619 and 640 - 620 leaves 20.
    EXPECT_EQ(layer->height() - (box.bottom() + 1), 20);
    EXPECT_EQ(box.width(), WatchInviteCard::cardWidth);
    // The pointer reaches the page beside the card.
    EXPECT_TRUE(layer->mask().contains(box.center()));
    // Qt passes mouse events outside a widget's mask to whatever lies beneath, so a point off the
    // card must not be in it.
    EXPECT_FALSE(layer->mask().contains(QPoint(600, 100)));

    // Nothing is pumped between the click and the next check, so the cards must change within the
    // click itself. The old pointer is not used again.
    card->laterButton()->click();
    card = layer->card();
    ASSERT_NE(card, nullptr);
    // Bo invited three people; leaving out the user gives "2 more".
    EXPECT_EQ(card->message(), QStringLiteral("Bo wants to watch something with you and 2 more"));
    couch->time.advance(0.8);
    picture(window.get(), QStringLiteral("invite_card_and_2_more"));
}

TEST_F(LayerTest, BusyDisablesJoinAndWithCameraButNotNotNow)
{
    zq::testing::startParty(*backend, friends.at(0), {me});
    ASSERT_TRUE(couch->invited(1));
    WatchLayer *layer = open();
    ASSERT_NE(layer->card(), nullptr);
    // The task is kept rather than run to its end, which holds the center busy while the buttons
    // are checked. runTask() below finishes it.
    auto pending = couch->center->startWith({*couch->state->personById(friends.at(1).id)});
    ASSERT_TRUE(couch->center->busy());
    EXPECT_FALSE(layer->card()->joinButton()->isEnabled());
    EXPECT_FALSE(layer->card()->cameraButton()->isEnabled());
    EXPECT_TRUE(layer->card()->laterButton()->isEnabled());
    runTask(std::move(pending));
    // A room is open: the invitation waits.
    EXPECT_NE(layer->screen(), nullptr);
    // The invitation is held back, not dropped: the same layer shows a card again once the room is
    // left.
    EXPECT_EQ(layer->card(), nullptr);
    runTask(couch->center->leave());
    EXPECT_EQ(layer->screen(), nullptr);
    ASSERT_NE(layer->card(), nullptr);
}

TEST_F(LayerTest, TheNoticeShowsOverTheMiniWindowAndATapClearsIt)
{
    startRoom();
    WatchLayer *layer = open(QSize(400, 220));
    EXPECT_NE(layer->screen(), nullptr);
    // Floating swaps the watch screen for the mini window; the layer has one or the other, not
    // both.
    runTask(couch->center->setFloating(true));
    ASSERT_NE(layer->mini(), nullptr);
    EXPECT_EQ(layer->screen(), nullptr);
    // Bo was invited but no presence has been reported, so the user's own face is the only one.
    EXPECT_EQ(layer->mini()->faces().size(), 1);
    EXPECT_EQ(layer->mini()->faces().first()->name(), QStringLiteral("You"));
    picture(window.get(), QStringLiteral("mini_window"));

    // Inviting someone the relay does not know fails; the center's error shows over the room.
    QJsonObject nobody{{"id", QStringLiteral("00000000-0000-4000-8000-000000000000")}, {"name", QStringLiteral("Nobody")}};
    runTask(couch->center->invite(Profile(nobody)));
    ASSERT_TRUE(couch->center->error().has_value());
    EXPECT_EQ(layer->notice(), QStringLiteral("🍿 ") + *couch->center->error());
    QWidget *notice = layer->noticeWidget();
    const QPoint middle = notice->geometry().center();
    // childAt() returns the topmost child at a point, so this checks the stacking order as well as
    // the position.
    EXPECT_EQ(layer->childAt(middle), notice);
    EXPECT_EQ(notice->geometry().top(), WatchLayer::noticeTop);
    EXPECT_LE(notice->width(), WatchLayer::noticeWidth);
    picture(window.get(), QStringLiteral("error_notice_over_mini_window"));

    QTest::mouseClick(notice, Qt::LeftButton);
    // The tap clears the error in the center itself, not just the widget that shows it, and leaves
    // the mini window open.
    EXPECT_FALSE(couch->center->error().has_value());
    EXPECT_EQ(layer->notice(), QString());
    EXPECT_NE(layer->mini(), nullptr);

    // Back to the room: the watch screen again.
    layer->mini()->backButton()->click();
    // The return to the room may finish after the click returns, so the loop runs until the screen
    // is there.
    pumpUntil([&] { return layer->screen() != nullptr; }, 1000);
    EXPECT_NE(layer->screen(), nullptr);
    EXPECT_EQ(layer->mini(), nullptr);
}

TEST_F(LayerTest, AFaceShowsVideoOnlyWhileTheLinkIsUpAndNoScreenIsShared)
{
    startRoom();
    runTask(couch->center->setFloating(true));
    WatchLayer *layer = open(QSize(400, 220));
    WatchRoom &room = *couch->center->room();
    couch->link->presence({{room.me(), 1}, {stranger, 2}});
    // The stranger's arrival leads to a call stack being made; last() is null until then, and the
    // lines below use it.
    ASSERT_TRUE(pumpUntil([&] { return couch->stack.last() != nullptr; }, 2000));
    hear(stranger, {{"t", "av"}, {"mic", false}, {"cam", true}, {"screen", false}});
    WatchMini *mini = layer->mini();
    ASSERT_EQ(mini->faces().size(), 2);
    // The user's own face comes first, so the other person is at index 1.
    MiniFace *face = mini->faces().at(1);
    EXPECT_EQ(face->person(), stranger);
    EXPECT_EQ(face->name(), QStringLiteral("A friend"));
    EXPECT_TRUE(face->muted());
    // Camera on, still connecting: no video.
    EXPECT_FALSE(face->showsVideo());

    // The handlers are called directly, as a real stack would report a link coming up and a video
    // track arriving.
    couch->stack.last()->handlers.state(RtcState::connected);
    couch->stack.last()->handlers.track(MediaKind::video);
    pumpUntil([] { return false; }, 20);
    // This holds before any frame has come; the plain coloured frame below only gives the picture
    // something to show.
    EXPECT_TRUE(face->showsVideo());
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(QColor(0x30, 0x90, 0xD0));
    ASSERT_NE(couch->stack.last()->remote, nullptr);
    couch->stack.last()->remote->show(frame);
    picture(window.get(), QStringLiteral("mini_window_with_video"));

    // Sharing a screen: the character again, camera or not.
    hear(stranger, {{"t", "av"}, {"mic", true}, {"cam", true}, {"screen", true}});
    // The camera flag is still true, so the screen flag alone takes the video away. The mic flag
    // turning true lifts the mute mark in the same message.
    EXPECT_FALSE(face->showsVideo());
    EXPECT_FALSE(face->muted());
    // A face keeps its place when the room changes around it.
    EXPECT_EQ(mini->faces().at(1), face);
}

TEST_F(LayerTest, TheMiniWindowsControlsFollowTheCall)
{
    startRoom();
    runTask(couch->center->setFloating(true));
    WatchLayer *layer = open(QSize(400, 220));
    WatchMini *mini = layer->mini();
    ASSERT_NE(mini, nullptr);
    // No media yet: play has nothing to do.
    EXPECT_FALSE(mini->playButton()->isEnabled());
    EXPECT_EQ(mini->playButton()->toolTip(), QStringLiteral("Play for everyone"));
    // The starting state of the mic is read from the call, so the checks hold whether it starts on
    // or off.
    const bool micOn = couch->center->room()->call()->micOn();
    EXPECT_EQ(mini->micButton()->toolTip(), micOn ? QStringLiteral("Mute") : QStringLiteral("Unmute"));
    EXPECT_EQ(mini->micButton()->alert(), !micOn);
    EXPECT_EQ(mini->camButton()->toolTip(), QStringLiteral("Camera on"));
    EXPECT_TRUE(mini->camButton()->alert());
    QStringList emoji;
    for (MiniButton *button : mini->reactionButtons())
        emoji << button->toolTip();
    EXPECT_EQ(emoji, (QStringList{QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😭"), QStringLiteral("🍿")}));

    mini->camButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return couch->center->room()->call()->cameraOn(); }, 2000));
    // The call's state and the button's text are waited for separately, as the button may follow a
    // little later. The result is ignored because the next check prints the actual text on
    // failure.
    pumpUntil([&] { return mini->camButton()->toolTip() == QStringLiteral("Camera off"); }, 1000);
    EXPECT_EQ(mini->camButton()->toolTip(), QStringLiteral("Camera off"));
    EXPECT_FALSE(mini->camButton()->alert());

    // A chosen file makes play ready.
    QTemporaryFile film(QDir::tempPath() + QStringLiteral("/couch-XXXXXX.mkv"));
    // The file gets its real name when it is opened, so the path is read only after this.
    ASSERT_TRUE(film.open());
    const QString path = QFileInfo(film.fileName()).absoluteFilePath();
    // The fake player looks the length up by path, so the key must be the very string given to
    // chooseFile().
    couch->player->lengths.insert(path, 60000);
    EXPECT_EQ(runTask(couch->center->room()->chooseFile(path, QStringLiteral("A")), &couch->time), std::nullopt);
    EXPECT_TRUE(mini->playButton()->isEnabled());
}

} // namespace
