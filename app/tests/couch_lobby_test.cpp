// The Couch's lobby against the real center and central state on the local backend: picking
// friends, starting, the busy flag, invitations, the open room and the extension's card.

#include "zq_testing/free_port.h"
#include "app/tests/couch_views_support.h"
#include "app/app_services.h"
#include "app/chats/views/friend_chat.h"
#include "app/home/views/home_screen.h"
#include "app/state/nav.h"
#include "app/ui/controls/button.h"
#include "app/views/root_layers.h"
#include "app/watch/views/watch_layer.h"
#include "app/watch/views/couch_screen.h"
#include "app/watch/views/extension_setup.h"
#include "app/watch/views/watch_together_button.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/browser_bridge.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTcpServer>
#include <QToolButton>
#include <QWebSocket>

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

// Used both in the bridge's list of accepted ids and in the socket's origin, which have to agree.
// It has the form of a Chrome extension id, 32 letters from a to p.
const QString extensionId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

using zq::testing::freePort;

void picture(QWidget *widget, const QString &name)
{
    zq::testing::couchPicture(widget, name);
}

// Finds the first button at any depth with this label that is not hidden within `root`, so a
// hidden button with the same text is passed over. Null when there is none.
Button *buttonIn(QWidget *root, const QString &label)
{
    for (Button *button : root->findChildren<Button *>()) {
        if (button->label() == label && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

// Set up in steps, because the number of friends and the bridge differ between tests: people()
// first, then makeApp(), which signs in as `me`, then open() with that app. Invitations can be
// sent between the steps.
class LobbyTest : public BackendFixture {
protected:
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override { ScreenHarness::useFixedFonts(); }

    // The user and `friends` friends of theirs, each made friends with the user.
    void people(int friends)
    {
        me = backend->createRegisteredUser(QStringLiteral("Ada"));
        // There are five names, so `friends` can be 0 to 5. others.at(0) is Bo, at(1) is Cy, and
        // so on.
        const QStringList names{QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di"), QStringLiteral("Eve"),
                                QStringLiteral("Fay")};
        for (int i = 0; i < friends; ++i) {
            others.append(backend->createRegisteredUser(names.at(i)));
            backend->makeFriends(me, others.last());
        }
    }

    // The lobby in a window, at an offset inside it.
    CouchScreen *open(CouchApp &app, int height = 1500)
    {
        window = std::make_unique<QWidget>();
        // With the default height of 1500 the window is 900x1540 and the lobby 860x1500 at (20,
        // 20), which leaves 20 px on every side.
        window->resize(900, height + 40);
        // The window owns the screen, so the pointer is good until `window` is reset or replaced.
        auto *screen = new CouchScreen(app.services(), window.get());
        screen->setGeometry(20, 20, 860, height);
        ScreenHarness::settle(window.get());
        return screen;
    }

    // The bridge is passed as a plain pointer and stays the caller's, so a test that gives one
    // must drop the app before the bridge goes.
    CouchApp &makeApp(BrowserBridge *bridge = nullptr)
    {
        couch = std::make_unique<CouchApp>(*backend, me, bridge);
        return *couch;
    }

    TestUser me;
    QList<TestUser> others;
    // The window goes before the app whose center it reads.
    std::unique_ptr<CouchApp> couch;
    std::unique_ptr<QWidget> window;
};

TEST_F(LobbyTest, WithoutFriendsOnlyTheHintShowsAndNothingStarts)
{
    people(0);
    CouchApp &app = makeApp();
    CouchScreen *screen = open(app, 1200);
    EXPECT_TRUE(screen->noFriendsLine()->isVisibleTo(screen));
    EXPECT_EQ(screen->noFriendsLine()->text(), QStringLiteral("Add a friend first, from Chats."));
    EXPECT_TRUE(screen->chips().isEmpty());
    EXPECT_FALSE(screen->startButton()->isEnabled());
    EXPECT_FALSE(screen->cameraButton()->isEnabled());
    EXPECT_EQ(screen->roomCard(), nullptr);
    // No bridge, no extension card.
    EXPECT_EQ(screen->extensionSetup(), nullptr);
    EXPECT_EQ(screen->pill(), QString());
    picture(window.get(), QStringLiteral("lobby_no_friends"));
}

TEST_F(LobbyTest, FivePicksKeepFourAndDeselectingFreesAPlace)
{
    people(5);
    CouchApp &app = makeApp();
    CouchScreen *screen = open(app);
    ASSERT_EQ(screen->chips().size(), 5);
    EXPECT_FALSE(screen->noFriendsLine()->isVisibleTo(screen));
    EXPECT_FALSE(screen->startButton()->isEnabled());
    // All five chips are clicked in order. The fifth click finds four already picked and leaves
    // its chip unchecked.
    for (QAbstractButton *chip : screen->chips())
        chip->click();
    EXPECT_EQ(screen->picked().size(), 4);
    const QList<QAbstractButton *> chips = screen->chips();
    EXPECT_FALSE(chips.last()->isChecked());
    EXPECT_TRUE(chips.first()->isChecked());
    EXPECT_TRUE(screen->startButton()->isEnabled());
    EXPECT_TRUE(screen->cameraButton()->isEnabled());
    EXPECT_EQ(screen->startButton()->label(), QStringLiteral("Start watching"));
    picture(window.get(), QStringLiteral("lobby_four_picked"));

    // Dropping Bo brings the count from 4 to 3, so the last chip, refused before, is now accepted
    // and the count is 4 again.
    chips.first()->click();
    EXPECT_EQ(screen->picked().size(), 3);
    chips.last()->click();
    EXPECT_EQ(screen->picked().size(), 4);
    EXPECT_TRUE(screen->chips().last()->isChecked());
}

TEST_F(LobbyTest, BusyDisablesStartAndJoinButNotNotNowThenTheRoomShows)
{
    people(2);
    CouchApp &app = makeApp();
    // Cy invites the user, while Bo is the one picked below, so the invitation and the start
    // concern different people.
    zq::testing::startParty(*backend, others.at(1), {me});
    ASSERT_TRUE(app.invited(1));
    CouchScreen *screen = open(app);
    WatchTogetherButton chatButton(app.center.get());
    chatButton.setFriend(*app.state->personById(others.at(0).id));
    // Start needs a pick. With one made and the button enabled first, the disabled state seen
    // later can only come from the busy flag.
    screen->chips().first()->click();
    ASSERT_TRUE(screen->startButton()->isEnabled());
    ASSERT_TRUE(chatButton.button()->isEnabled());

    // A start with a relay call in flight: every start and join waits for it.
    auto pending = app.center->startWith({*app.state->personById(others.at(0).id)});
    ASSERT_TRUE(app.center->busy());
    EXPECT_FALSE(screen->startButton()->isEnabled());
    EXPECT_FALSE(screen->cameraButton()->isEnabled());
    ASSERT_EQ(screen->inviteRows().size(), 1);
    EXPECT_FALSE(buttonIn(screen->inviteRows().first(), QStringLiteral("Join"))->isEnabled());
    // Turning an invitation down stays possible while busy, as it opens no room.
    EXPECT_TRUE(buttonIn(screen->inviteRows().first(), QStringLiteral("Not now"))->isEnabled());
    EXPECT_FALSE(chatButton.button()->isEnabled());
    runTask(std::move(pending));
    ASSERT_NE(app.center->room(), nullptr) << app.center->error().value_or(QString()).toStdString();

    // With a room open: the room's card, "Invite them", no camera start; Cy's invitation still listed.
    EXPECT_NE(screen->roomCard(), nullptr);
    // The room is open but not floating, so there is nothing to go back to; the button appears
    // only after setFloating(true).
    EXPECT_FALSE(screen->backButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->startButton()->label(), QStringLiteral("Invite them"));
    EXPECT_TRUE(screen->startButton()->isEnabled());
    EXPECT_FALSE(screen->cameraButton()->isEnabled());
    EXPECT_EQ(screen->inviteRows().size(), 1);
    // The chat button reads the same center, so its meaning changes from starting to inviting
    // along with the lobby's.
    EXPECT_EQ(chatButton.button()->toolTip(), QStringLiteral("Invite to the Couch"));

    runTask(app.center->setFloating(true));
    ASSERT_TRUE(screen->backButton()->isVisibleTo(screen));
    picture(window.get(), QStringLiteral("lobby_room_open"));
    screen->backButton()->click();
    // Leaving the floating state may outlast the click, so the loop runs until the center reports
    // it.
    pumpUntil([&] { return !app.center->floating(); }, 1000);
    EXPECT_FALSE(app.center->floating());
    EXPECT_FALSE(screen->backButton()->isVisibleTo(screen));
}

TEST_F(LobbyTest, InvitationsShowNewestFirstAndNotNowTakesOneAwayAtOnce)
{
    people(2);
    CouchApp &app = makeApp();
    const QString older = zq::testing::startParty(*backend, others.at(0), {me});
    // Each invitation is awaited before the next party starts, so the order of arrival is certain.
    ASSERT_TRUE(app.invited(1));
    const QString newer = zq::testing::startParty(*backend, others.at(1), {me});
    ASSERT_TRUE(app.invited(2));
    CouchScreen *screen = open(app);
    QList<QWidget *> rows = screen->inviteRows();
    ASSERT_EQ(rows.size(), 2);
    // The row's accessible name ends in the party id that startParty() returned, which tells
    // exactly which invitation stands where.
    EXPECT_EQ(rows.at(0)->accessibleName(), QStringLiteral("Invitation ") + newer);
    EXPECT_EQ(rows.at(1)->accessibleName(), QStringLiteral("Invitation ") + older);
    // All the row's label texts are gathered, so the check does not depend on the layout, and they
    // are printed together if it fails.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel *label : rows.at(0)->findChildren<QLabel *>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cy invited you to the Couch"))) << texts.join('|').toStdString();
    picture(window.get(), QStringLiteral("lobby_two_invitations"));

    // Gone before the relay has answered.
    buttonIn(rows.at(0), QStringLiteral("Not now"))->click();
    // The rows are fetched again with no pumping after the click, so the row must go at once and
    // not when an answer arrives.
    rows = screen->inviteRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)->accessibleName(), QStringLiteral("Invitation ") + older);
}

TEST_F(LobbyTest, TheExtensionCardFollowsTheBridge)
{
    people(1);
    // The bridge has a virtual clock of its own, used for both time and timers, and this test does
    // not move it.
    VirtualTime bridgeTime;
    // A port found free at run time avoids clashing with a bridge or another test already on this
    // machine.
    BrowserBridge bridge(bridgeTime, bridgeTime, QList<quint16>{freePort()}, QStringList{extensionId});
    ASSERT_TRUE(runTask(bridge.start()));
    {
        CouchApp &app = makeApp(&bridge);
        CouchScreen *screen = open(app, 1900);
        ASSERT_NE(screen->extensionSetup(), nullptr);
        EXPECT_EQ(screen->pill(), QStringLiteral("Not added yet"));
        // Step 5 is the one that follows the connection: not done here, done while the socket is
        // open.
        EXPECT_FALSE(screen->extensionSetup()->stepDone(5));
        picture(window.get(), QStringLiteral("lobby_extension_not_added"));

        // The first argument of QWebSocket is the origin sent in the handshake. A browser sends
        // this form for an extension, so the test socket looks like one to the bridge.
        QWebSocket extension(QStringLiteral("chrome-extension://") + extensionId);
        extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/zq-watch").arg(bridge.port())));
        ASSERT_TRUE(pumpUntil([&] { return bridge.connected(); }));
        EXPECT_EQ(screen->pill(), QStringLiteral("Connected"));
        EXPECT_TRUE(screen->extensionSetup()->stepDone(5));
        EXPECT_EQ(screen->extensionSetup()->stepTitle(5), QStringLiteral("Connected! 🎉"));
        picture(window.get(), QStringLiteral("lobby_extension_added"));
        extension.close();
        ASSERT_TRUE(pumpUntil([&] { return !bridge.connected(); }));
        // The pill follows the live connection and does not remember an earlier one, so closing
        // the socket brings the first text back.
        EXPECT_EQ(screen->pill(), QStringLiteral("Not added yet"));
        // The bridge is local to this test while the window and the app are fixture members that
        // would outlive it. They are dropped here, the window first, before the bridge is stopped
        // and destroyed.
        window.reset();
        couch.reset();
    }
    runTask(bridge.stop());
}

TEST_F(LobbyTest, TheAppPutsTheLobbyInTheCouchSectionTheLayerOverItAndTheButtonInTheChat)
{
    people(1);
    CouchApp &app = makeApp();
    Nav nav;
    // Filled in by hand, with watchCenter left out at first. Setting it later is what separates
    // the two halves of the test.
    AppServices services;
    services.clock = &app.time;
    services.timers = &app.time;
    services.state = app.state.get();
    services.nav = &nav;
    window = std::make_unique<QWidget>();
    window->resize(1100, 760);
    // The chat pane is there while a friend is selected.
    ASSERT_TRUE(pumpUntil([&] { return !app.state->friends().isEmpty(); }, 20000));
    app.state->select(others.first().id);

    // Without a Couch: no section page, no layer, no button.
    const RootLayers layers = appLayers();
    auto *plain = static_cast<HomeScreen *>(layers.readyPage(services, window.get()));
    EXPECT_EQ(plain->findChild<CouchScreen *>(), nullptr);
    EXPECT_EQ(plain->findChild<FriendChat *>()->couchButton()->button(), nullptr);
    EXPECT_EQ(layers.watchLayer(services, window.get()), nullptr);
    nav.go(Section::watch);
    // The navigation still says watch, but a page without a Couch has nothing to show for it and
    // falls back to the chats.
    EXPECT_EQ(plain->effectiveSection(), Section::chats);
    // The first page goes before the second is built in the same window, as both would follow the
    // same navigation and state.
    delete plain;
    // Section and selection are put back to what the first page started with, so only the center
    // differs for the second.
    nav.go(Section::chats);
    app.state->select(others.first().id);

    services.watchCenter = app.center.get();
    auto *home = static_cast<HomeScreen *>(layers.readyPage(services, window.get()));
    home->setGeometry(window->rect());
    ASSERT_NE(home->findChild<CouchScreen *>(), nullptr);
    // The chat has its couchButton() holder in both cases; only the button inside depends on the
    // center.
    ASSERT_NE(home->findChild<FriendChat *>()->couchButton()->button(), nullptr);
    nav.go(Section::watch);
    ScreenHarness::settle(window.get());
    EXPECT_EQ(home->showing(), QStringLiteral("watch"));
    EXPECT_TRUE(home->findChild<CouchScreen *>()->isVisibleTo(window.get()));
    QWidget *layer = layers.watchLayer(services, window.get());
    // qobject_cast checks the type at run time and gives null for a null layer too, so this covers
    // both a missing and a wrong widget.
    ASSERT_NE(qobject_cast<WatchLayer *>(layer), nullptr);
    // Nothing to show yet: it stays out of the way.
    EXPECT_FALSE(layer->isVisibleTo(window.get()));
}

} // namespace
