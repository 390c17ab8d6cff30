// The watch screen offscreen against a real room: the room from its real parts with a fake channel,
// player and call stack, the real WatchCenter and AppState on the local backend. The room runs on
// its own virtual time, the screen's motion on another, so a test can see that a still screen asks
// for no frames at all.

#include "app/avatars/views/character_view.h"
#include "app/state/app_state.h"
#include "app/tests/rooms_made.h"
#include "app/tests/signed_in_app.h"
#include "app/watch/views/cam_tile.h"
#include "app/watch/views/countdown_stage.h"
#include "app/watch/views/curtains.h"
#include "app/watch/views/fairy_lights.h"
#include "app/watch/views/floating_cams.h"
#include "app/watch/views/reaction_layer.h"
#include "app/watch/views/screen_stage.h"
#include "app/watch/views/seat_row.h"
#include "app/watch/views/seat_row_p.h"
#include "app/watch/views/stage_card.h"
#include "app/watch/views/stage_check.h"
#include "app/watch/views/stream_stage.h"
#include "app/watch/views/watch_controls.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/views/watch_stage.h"
#include "app/watch/views/watch_top_bar.h"
#include "app/watch/watch_center.h"
#include "app/watch/watch_geometry.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/menu.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/free_port.h"
#include "zq_testing/real_time.h"
#include "app/tests/panel_sizes.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/tests/fake_room_parts.h"
#include "zq_watch/tests/fake_rtc_stack.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::FakeLink;
using zq::testing::FakeRtcStack;
using zq::testing::FakeVideo;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::ScreenHarness;
using zq::testing::TestUser;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// The fake player with a picture: a warm gradient standing in for a film.
class PicturedVideo : public FakeVideo {
public:
    // The picture is painted once and handed to the renderer, so the player has something to show
    // before a film is chosen and the saved pictures come out the same on each run.
    PicturedVideo()
    {
        QImage frame(320, 180, QImage::Format_RGB32);
        QPainter painter(&frame);
        QLinearGradient sky(0, 0, 320, 180);
        sky.setColorAt(0, QColor(0x2B, 0x4C, 0x7E));
        sky.setColorAt(1, QColor(0xF2, 0xA6, 0x5A));
        painter.fillRect(frame.rect(), sky);
        painter.setBrush(QColor(0xFF, 0xE9, 0xB0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(230, 70), 26, 26);
        // Ends the painting before the image is handed over, so the renderer gets a finished
        // picture with no painter still open on it.
        painter.end();
        renderer.show(frame);
    }
    // Points at this player's own renderer, so the view is valid only as long as the player lives.
    std::optional<VideoView> view() override { return VideoView{&renderer, VideoFit::contain, false}; }
    VideoRenderer renderer;
};

// One signed-in app with its center and, once a room is open, its watch screen in a window.
struct App : zq::testing::SignedInApp {
    // With a bridge, rooms have a browser player on it, as on a computer with the extension's bridge.
    App(zq::testing::LocalBackend &backend, const TestUser &user, bool reduced = false, BrowserBridge *bridge = nullptr)
        : SignedInApp(backend, user), reduced(reduced)
    {
        // The factory keeps raw pointers to the newest room's link and player, so a test can speak
        // as the channel and set film lengths. They are valid only while that room lives. The
        // lambdas capture this app, which must therefore stay at one address.
        ScreenHarness::useFixedFonts();
        RoomFactory rooms = [this, bridge](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
            auto channel = std::make_unique<FakeLink>();
            link = channel.get();
            auto player = std::make_unique<PicturedVideo>();
            video = player.get();
            // A new player starts with the lengths known to the app. After the room is made, tests
            // add to the player's own map instead.
            video->lengths = lengths;
            std::unique_ptr<BrowserPlayer> browser;
            // Without a bridge the browser player stays null, and the room then offers no
            // streaming choice.
            if (bridge)
                browser = std::make_unique<BrowserPlayer>(*bridge, [](QString) -> QCoro::Task<void> { co_return; });
            // The room and its call run on roomTime alone. The screen gets the other clock in
            // open(), so each can be moved without the other.
            return std::make_shared<WatchRoom>(party, me, relay, std::move(channel), std::make_unique<WebRtcCall>(me, &stack, &roomTime),
                                               std::move(player), std::move(browser), roomTime, roomTime);
        };
        center = std::make_unique<WatchCenter>(
            bridge,
            [this](bool on) -> QCoro::Task<void> {
                floats.append(on);
                co_return;
            },
            made.track(rooms), []() -> QCoro::Task<void> { co_return; }, *state, roomTime);
        // Larger than the default screen, which is placed at (40, 30) and measures 1100 by 760, so
        // it ends at (1140, 790) inside the window.
        window.resize(1240, 860);
        theme().apply(&window);
    }
    // The screen goes first because it refers to the room and the center. Then the room is left,
    // the center is dropped, and the rooms settle before the state goes. The screen pointer clears
    // itself, so an app that never opened a screen, or whose window already deleted it, is fine
    // here.
    ~App()
    {
        delete screen;
        // Leaves while everything the room runs on still stands.
        if (center && center->room())
            runTask(center->leave());
        center.reset();
        EXPECT_TRUE(made.settle(roomTime)) << "a room was still held";
        state.reset();
    }

    // Needs an open room; the pointer is dereferenced without a check. Tests that may have none
    // look at center->room() instead.
    WatchRoom &room() const { return *center->room(); }
    QString me() const { return room().me(); }

    // The screen in the window at an offset, as the watch layer places it.
    WatchScreen &open(QSize size = {1100, 760})
    {
        // The window owns the screen as its parent, but the destructor deletes it earlier. Motion
        // and frames come from the screen's clock, so nothing on it moves until a test advances
        // that clock.
        screen = new WatchScreen(CouchServices{*center, *state, MotionServices{ui, ui, frames, budget}, reduced}, room(), &window);
        // Answers at once with the prepared path, and no dialog opens. An empty answer is what a
        // cancelled dialog would give. A test that wants the system's dialog clears this picker
        // again.
        screen->setFilePicker([this](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return picked; });
        screen->setGeometry(QRect(QPoint(40, 30), size));
        screen->show();
        window.show();
        settle();
        return *screen;
    }
    // Brings the window to rest after a change: posted events run, then deletions, then the
    // layout. Neither clock moves.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Qt leaves deleteLater() objects alone until control returns to an event loop, which a
        // test body never does. Without this line, replaced cards would still be found among the
        // children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenHarness::settle(&window);
    }
    // The channel reports who is there, joined in this order.
    void present(const QStringList &ids)
    {
        // The map replaces the earlier presence, so an id left out has gone. Joining times run up
        // from 1000, so with {bo, ada} Bo counts as here first, at 1000, and Ada second, at 1001.
        // Ids go in upper case, as the room spells them.
        QMap<QString, qint64> presence;
        qint64 since = 1000;
        for (const QString &id : ids)
            presence.insert(id.toUpper(), since++);
        link->presence(presence);
        settle();
    }
    // A message from another member arrives on the channel.
    void hear(QJsonObject message)
    {
        link->message(message);
        // The condition is never true, so this simply runs the event loop for 20 ms, which lets
        // tasks started by the message get on before the screen is looked at.
        pumpUntil([] { return false; }, 20);
        settle();
    }
    int sent(const QString &type) const { return link->count(type); }
    // A film file on this computer (the player is a fake; the room wants the file to exist).
    QString file(const QString &name)
    {
        // Only the file name is kept: "/films/long.mkv" becomes long.mkv in this app's temporary
        // folder. Use the returned path, not the one passed in, as the key for a length.
        const QString path = films.filePath(QFileInfo(name).fileName());
        QFile made(path);
        // Opening for writing creates an empty file, which is enough because the fake player never
        // reads it. The file closes as the function returns.
        made.open(QIODevice::WriteOnly);
        return QFileInfo(path).absoluteFilePath();
    }
    // The call's connection to a friend, made by their offer; connected or not, with their camera
    // picture or not.
    zq::testing::FakeConnection *callFrom(const QString &id, bool connected, bool picture)
    {
        // The offer is what makes the call build its side of the connection. The newest one on the
        // stack is then taken as this friend's, so call this for one friend at a time.
        hear(QJsonObject{{"t", "rtc"}, {"from", id.toUpper()}, {"to", me()}, {"d", QJsonObject{{"k", "offer"}, {"sdp", "x"}}}});
        pumpUntil([] { return false; }, 20);
        zq::testing::FakeConnection *connection = stack.last();
        if (connected)
            connection->handlers.state(RtcState::connected);
        if (picture) {
            // The track is announced before the frame is shown, since the picture needs a remote
            // renderer to go to. With connected false and picture true, the picture arrives ahead
            // of the connection.
            connection->handlers.track(MediaKind::video);
            QImage face(160, 160, QImage::Format_RGB32);
            face.fill(QColor(0x6A, 0x9F, 0xB5));
            if (connection->remote)
                connection->remote->show(face);
        }
        settle();
        return connection;
    }
    // Picks a file of this length through the stage card's first choice.
    void chooseFile(const QString &name, qint64 length, const QString &choice = QStringLiteral("A movie file"))
    {
        const QString path = file(name);
        // The length has to be known before the click, because choosing the file loads it right
        // away.
        video->lengths.insert(path, length);
        picked = path;
        QAbstractButton *button = nullptr;
        // Cards and sheets that are hidden may hold a button of the same name, so only one that
        // shows on the screen will do.
        for (QAbstractButton *candidate : screen->findChildren<QAbstractButton *>())
            if (candidate->accessibleName() == choice && candidate->isVisibleTo(screen))
                button = candidate;
        // A failed assertion ends this helper and not the test that called it, so the test goes on
        // with no file chosen.
        ASSERT_NE(button, nullptr) << choice.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        pumpUntil([] { return false; }, 30);
        settle();
    }
    // Saves the picture for people to look at; nothing is compared with a stored one. It settles
    // first, so the picture shows the state after the last step.
    QImage shot(const QString &name)
    {
        settle();
        const QImage picture = screen->grab().toImage();
        const QString folder = zq::testing::outputDir(QStringLiteral("couch"));
        picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // In a real window on an X server, the whole screen as the user sees it.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Only on a real X server: the window comes to the front and gets 300 ms for the
            // desktop to draw it. The outcome of the command is not looked at, so a computer
            // without that tool still passes.
            window.raise();
            pumpUntil([] { return false; }, 300);
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         folder + QLatin1Char('/') + name + QStringLiteral("_x11.png")});
        }
        return picture;
    }

    bool reduced;
    // Drives the room, its call and the center. It starts at the real time in seconds, while the
    // screen's clock below starts on its own.
    VirtualTime roomTime{double(QDateTime::currentSecsSinceEpoch())};
    VirtualTime ui;
    // Frames are timers on the screen's clock. That is why a test can count the clock's pending
    // timers to learn whether something still asks for frames.
    TimerFrameSource frames{ui, 30};
    MotionBudget budget{ui};
    FakeRtcStack stack;
    zq::testing::RoomsMade made;
    // These two belong to the newest room and are null until the factory has made one. They must
    // not be used once that room has gone.
    FakeLink *link = nullptr;
    FakeVideo *video = nullptr;
    QMap<QString, qint64> lengths;
    // The file picker's next answer. While it is empty, picking counts as cancelled.
    std::optional<QString> picked;
    QTemporaryDir films;
    QList<bool> floats;
    std::unique_ptr<WatchCenter> center;
    QWidget window;
    // Clears itself if the window deletes the screen first, so the destructor cannot delete it
    // twice.
    QPointer<WatchScreen> screen;
};

// Builds a friend's media announcement as it would come over the channel, with the sender also
// named as the one who picked it. The duration is in milliseconds and, like the link, is left out
// when not given.
QJsonObject mediaFrom(const QString &from, const QString &kind, const QString &title, std::optional<qint64> duration = {},
                      std::optional<QString> url = {}, qint64 seq = 5)
{
    QJsonObject media{{"kind", kind}, {"title", title}, {"seq", seq}, {"by", from}};
    // JSON numbers are doubles. Film lengths in milliseconds fit exactly: an hour is only 3600000.
    if (duration)
        media.insert("dur", double(*duration));
    if (url)
        media.insert("url", *url);
    return QJsonObject{{"t", "media"}, {"from", from}, {"m", media}};
}

template <typename T = QWidget>
T *named(QWidget *root, const QString &name)
{
    // Returns the first match that would show with the root, whether or not the root itself is on
    // the screen. The root is not looked at, only what lies below it. Null means absent or hidden,
    // so a test for null covers both.
    for (T *widget : root->findChildren<T *>())
        if (widget->accessibleName() == name && widget->isVisibleTo(root))
            return widget;
    return nullptr;
}

// Reads labels only. The text on a button is not in this list; look for a button by its accessible
// name with named().
QStringList visibleTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

// The system's file dialog the stage card opened, once it shows.
QFileDialog *fileDialog(QWidget *window)
{
    // Opening the dialog takes a few turns of the event loop, so this polls for up to 5 s. It
    // returns null if none showed, which the caller must check.
    QFileDialog *found = nullptr;
    pumpUntil([&] {
        for (QFileDialog *dialog : window->findChildren<QFileDialog *>())
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    }, 5000);
    return found;
}

// Answers the file dialog as a person does: the file's path typed into its name field, then Open
// once the dialog knows the file.
void chooseInDialog(QFileDialog *dialog, const QString &path)
{
    ASSERT_NE(dialog, nullptr);
    // These are the object names inside Qt's own dialog. A native dialog has no such children, so
    // the tests that come here turn native dialogs off first.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(buttons, nullptr);
    // The dialog reads its folder as it opens and then empties the field: type once it has.
    for (int attempt = 0; attempt < 5 && name->text() != path; ++attempt) {
        // Clears before typing, so a half-erased path from the last try cannot mix with the new
        // one. There are up to five tries, 200 ms apart, and the loop ends once the field holds
        // the path.
        name->clear();
        QTest::keyClicks(name, path);
        pumpUntil([] { return false; }, 200);
    }
    ASSERT_EQ(name->text(), path);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    // Open becomes usable only when the dialog has recognised the file. A click before that would
    // do nothing and the test would wait in vain.
    ASSERT_TRUE(pumpUntil([&] { return open->isEnabled(); }, 5000));
    // The name field's completions may have popped up over the dialog: a person closes them first.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QTest::mouseClick(open, Qt::LeftButton);
}

// Makes only the three users and their friendships. Each test builds the apps it needs, since some
// want reduced motion, a bridge or a second person's app.
class WatchScreenTest : public BackendFixture {
protected:
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        ada = backend->createRegisteredUser(QStringLiteral("Ada"));
        bo = backend->createRegisteredUser(QStringLiteral("Bo"));
        cy = backend->createRegisteredUser(QStringLiteral("Cy"));
        backend->makeFriends(ada, bo);
        backend->makeFriends(ada, cy);
    }

    // Ada's app with a room open with Bo invited, and Ada alone in it.
    std::unique_ptr<App> hosting(bool reduced = false, BrowserBridge *bridge = nullptr)
    {
        // The bridge, when given, must outlive the app returned here, because the room's browser
        // player refers to it.
        auto app = std::make_unique<App>(*backend, ada, reduced, bridge);
        EXPECT_EQ(app->state->phase(), Phase::ready);
        runTask(app->center->start(*app->state->personById(bo.id)));
        // An expectation and not an assertion, because gtest's assertions return without a value
        // and this function has one to return.
        EXPECT_NE(app->center->room(), nullptr) << app->center->error().value_or(QString()).toStdString();
        // Without this the channel has reported nobody. Afterwards Ada is here and Bo is only
        // invited, so he shows as a waiting seat.
        app->present({ada.id});
        return app;
    }

    TestUser ada, bo, cy;
};

TEST_F(WatchScreenTest, AloneInANewRoomTheCardWaitsOverClosedCurtains)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    const QString me = app->me();
    ASSERT_NE(screen.seats()->seatOf(me), nullptr);
    EXPECT_EQ(screen.seats()->seatOf(me)->name(), QStringLiteral("You"));
    // Bo has been invited but has not joined, so he takes an empty seat and does not count as
    // taken in the line above the stage.
    ASSERT_EQ(screen.seats()->emptySeats().size(), 1);
    EXPECT_EQ(screen.seats()->emptySeats().first()->text(), QStringLiteral("Waiting for Bo…"));
    EXPECT_EQ(screen.topBar()->subtitle(), QStringLiteral("1 of %1 seats taken").arg(app->room().party().maxPeople));

    ASSERT_NE(screen.stage()->card(), nullptr);
    EXPECT_TRUE(screen.stage()->card()->isVisible());
    EXPECT_TRUE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("What are we watching?")));
    EXPECT_TRUE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("Pick something while your friend comes in.")));
    // Without a browser player there is no streaming choice.
    EXPECT_EQ(named<QAbstractButton>(&screen, QStringLiteral("Netflix, Prime & more")), nullptr);
    EXPECT_NE(named<QAbstractButton>(&screen, QStringLiteral("A movie file")), nullptr);
    EXPECT_FALSE(screen.stage()->curtains()->isOpen());
    EXPECT_FALSE(screen.stage()->glowStrong());
    // With nothing chosen there is nothing to play or move through, so these stay visible but
    // disabled. The microphone does not depend on a film and stays usable.
    for (const QString &inert : {QStringLiteral("Play for everyone"), QStringLiteral("Back 10 seconds"), QStringLiteral("Forward 10 seconds"),
                                 QStringLiteral("Position")}) {
        QWidget *control = named(&screen, inert);
        ASSERT_NE(control, nullptr) << inert.toStdString();
        EXPECT_FALSE(control->isEnabled()) << inert.toStdString();
    }
    EXPECT_TRUE(named(&screen, QStringLiteral("Mute"))->isEnabled());
    // Alone with the camera off: no cams.
    EXPECT_FALSE(screen.cams()->isVisible());
    // Cy is a friend not yet asked: the invite pill offers just Cy.
    ASSERT_TRUE(screen.topBar()->invitePill()->isVisible());
    // Bo is already in the party and must not be offered a second time, which leaves Cy alone.
    ASSERT_EQ(screen.topBar()->inviteMenu()->actions().size(), 1);
    EXPECT_EQ(screen.topBar()->inviteMenu()->actions().first()->text(), QStringLiteral("Cy"));
    app->shot(QStringLiteral("watch_alone"));

    // Once Cy is invited every friend is in the party: no pill.
    screen.topBar()->inviteMenu()->actions().first()->trigger();
    // Three members are Ada, Bo and Cy. The room's copy and the center's list may learn of the new
    // member at different moments, so either will do. With an empty list, value(0) gives a party
    // without members and the wait just goes on.
    ASSERT_TRUE(pumpUntil([&] { return app->room().party().members.size() == 3 || app->center->parties().value(0).members.size() == 3; }, 10000));
    ASSERT_TRUE(pumpUntil([&] {
        // The pill hides only once the screen has handled the news, so the events are run on each
        // poll.
        app->settle();
        return !screen.topBar()->invitePill()->isVisible();
    }, 10000));
}

TEST_F(WatchScreenTest, OnlyTheHostMayEndItForEveryone)
{
    auto host = hosting();
    WatchScreen &hostScreen = host->open();
    QAbstractButton *leave = hostScreen.topBar()->leavePill();
    QTest::mouseClick(leave, Qt::LeftButton);
    QStringList items;
    for (QAction *action : hostScreen.topBar()->leaveMenu()->actions())
        items.append(action->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Leave the party"), QStringLiteral("End it for everyone")}));
    // An open menu takes the mouse for itself, so it closes before the guest's window is clicked.
    hostScreen.topBar()->leaveMenu()->close();

    // Declared after the host's app, so the guest goes first when the test ends.
    App guest(*backend, bo);
    ASSERT_TRUE(pumpUntil([&] { return !guest.center->invites().isEmpty(); }, 10000));
    runTask(guest.center->accept(guest.center->invites().first()));
    ASSERT_NE(guest.center->room(), nullptr);
    // The channel here is a fake and knows nothing of the relay, so the test has to report both
    // people as present.
    guest.present({ada.id, bo.id});
    WatchScreen &guestScreen = guest.open();
    QTest::mouseClick(guestScreen.topBar()->leavePill(), Qt::LeftButton);
    items.clear();
    for (QAction *action : guestScreen.topBar()->leaveMenu()->actions())
        items.append(action->text());
    EXPECT_EQ(items, QStringList{QStringLiteral("Leave the party")});

    // Leaving takes the room away from under the screen, which stays quiet.
    QPointer<WatchRoom> leaving = guest.center->room();
    guestScreen.topBar()->leaveMenu()->actions().first()->trigger();
    ASSERT_TRUE(pumpUntil([&] { return guest.center->room() == nullptr; }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return leaving.isNull(); }, 10000));
    guest.settle();
    // Moves the screen's animations on after the room has gone. A timer or a paint that still
    // reached for the room would fail here.
    guest.ui.advance(1);
}

TEST_F(WatchScreenTest, AFriendsSharedScreenOpensTheCurtainsAndTakesTheStage)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    app->present({ada.id, bo.id});
    const QString boId = bo.id.toUpper();
    // A countdown comes first, so the test shows the shared screen taking the stage from something
    // and not just filling an empty one.
    app->hear(mediaFrom(boId, QStringLiteral("countdown"), QStringLiteral("Panchayat")));
    ASSERT_NE(screen.findChild<CountdownStage *>(), nullptr);
    // The screen flag in this message is what makes Bo the sharer. The camera is on as well, which
    // matters for the tiles checked below.
    app->hear(QJsonObject{{"t", "av"}, {"from", boId}, {"mic", true}, {"cam", true}, {"screen", true}});
    EXPECT_EQ(app->room().sharer(), boId);
    auto *shared = screen.findChild<ScreenStage *>();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isVisible());
    EXPECT_NE(named(shared, QStringLiteral("🖥️ Bo is sharing their screen")), nullptr);
    EXPECT_TRUE(screen.stage()->curtains()->isOpen());
    app->settle();
    // A replaced stage may still exist as a child, so what counts is that none of them shows.
    for (CountdownStage *gone : screen.findChildren<CountdownStage *>())
        EXPECT_FALSE(gone->isVisible());
    for (StageCard *gone : screen.findChildren<StageCard *>())
        EXPECT_FALSE(gone->isVisible());
    // A friend who shares a screen with the camera on gets no camera tile: the screen is on the stage.
    for (CamTile *tile : screen.cams()->tiles())
        EXPECT_FALSE(tile->showsVideo());
    // Lets the curtains finish opening before the picture is taken.
    app->ui.advance(2);
    app->shot(QStringLiteral("watch_friend_screen"));
}

TEST_F(WatchScreenTest, TheLengthBannerShowsWhileMyCopyDiffersAndGoesWithNewMedia)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    app->present({ada.id, bo.id});
    const QString boId = bo.id.toUpper();
    // An announced file with a length but no copy here: 3600000 ms is one hour. Until Ada picks
    // her own copy, playing is not offered.
    app->hear(mediaFrom(boId, QStringLiteral("file"), QStringLiteral("The Long Film"), 3600000));
    ASSERT_TRUE(app->room().needsMyCopy());
    EXPECT_TRUE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("Bo picked “The Long Film”")));
    EXPECT_FALSE(named(&screen, QStringLiteral("Play for everyone"))->isEnabled());
    app->shot(QStringLiteral("watch_pick_copy"));

    // Her copy is 3610000 ms long, 10 s more than announced. That is enough for the warning but
    // does not stop the film: the player shows and playing is enabled.
    app->chooseFile(QStringLiteral("/films/long.mkv"), 3610000, QStringLiteral("Pick my copy"));
    ASSERT_TRUE(app->room().lengthDiffers());
    EXPECT_TRUE(screen.stage()->playerShown());
    EXPECT_TRUE(screen.stage()->curtains()->isOpen());
    EXPECT_NE(named(&screen, WatchStage::lengthWarning()), nullptr);
    EXPECT_TRUE(named(&screen, QStringLiteral("Play for everyone"))->isEnabled());
    app->ui.advance(2);
    app->shot(QStringLiteral("watch_length_banner"));

    // New media from me (the card is gone while the film shows): the banner goes.
    const QString other = app->file(QStringLiteral("other.mp4"));
    // The length is known before the room is asked to load the file. The file must exist too,
    // which is why it was made first.
    app->video->lengths.insert(other, 60000);
    // Asks the room directly because the stage card is hidden now. An empty result means it loaded
    // without an error.
    EXPECT_EQ(runTask(app->room().chooseFile(other, QStringLiteral("Other"))), std::nullopt);
    app->settle();
    EXPECT_FALSE(app->room().lengthDiffers());
    EXPECT_EQ(named(&screen, WatchStage::lengthWarning()), nullptr);
}

TEST_F(WatchScreenTest, PlayingOpensTheCurtainsAndTheSliderSeeksOnceOnRelease)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    // The title is made from the file name: the ending goes, and dots and underscores become
    // spaces. The film is 600000 ms long, ten minutes.
    app->chooseFile(QStringLiteral("/films/My.Holiday_Video.mp4"), 600000);
    ASSERT_EQ(app->room().media()->title, QStringLiteral("My Holiday Video"));
    EXPECT_TRUE(screen.stage()->playerShown());
    EXPECT_TRUE(screen.topBar()->subtitle().startsWith(QStringLiteral("“My Holiday Video” · 1 of ")));
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("Play for everyone")), Qt::LeftButton);
    app->settle();
    ASSERT_TRUE(app->room().playing());
    EXPECT_TRUE(screen.stage()->glowStrong());
    EXPECT_NE(named(&screen, QStringLiteral("Pause for everyone")), nullptr);
    app->ui.advance(2);
    app->shot(QStringLiteral("watch_playing"));

    QWidget *slider = named(&screen, QStringLiteral("Position"));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isEnabled());
    // Counted after Play, which sent a state of its own, so that only what the drag sends shows up
    // as a difference.
    const int states = app->sent(QStringLiteral("state"));
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, y));
    // Built by hand so the event says that the left button is held. In Qt a move has no button of
    // its own, so the held one goes in the second place.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() / 2.0, y), slider->mapToGlobal(QPointF(slider->width() / 2.0, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(slider, &move);
    QMouseEvent further(QEvent::MouseMove, QPointF(slider->width() * 0.75, y), slider->mapToGlobal(QPointF(slider->width() * 0.75, y)),
                        Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(slider, &further);
    app->settle();
    // Nothing goes out while the thumb is held. Otherwise a single drag would make the film jump
    // about for the others.
    EXPECT_EQ(app->sent(QStringLiteral("state")), states);
    ASSERT_TRUE(screen.controls()->dragValue().has_value());
    const double dragged = *screen.controls()->dragValue();
    // The thumb is near three quarters of 600000 ms, about 450000, so it must be well past the
    // middle at 300000.
    EXPECT_GT(dragged, 300000);
    // The room ticking meanwhile does not move the thumb away from the finger.
    app->roomTime.advance(1);
    app->settle();
    EXPECT_EQ(screen.controls()->dragValue(), dragged);
    // Counted again because the room's clock has moved since, and what the room sent on that tick
    // is not the drag's doing.
    const int beforeRelease = app->sent(QStringLiteral("state"));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(slider->width() * 0.75), y));
    pumpUntil([] { return false; }, 30);
    app->settle();
    // Letting go sends exactly one state, with the last dragged position rounded to a whole
    // millisecond, and gives the thumb back to the room.
    EXPECT_EQ(app->sent(QStringLiteral("state")), beforeRelease + 1);
    EXPECT_FALSE(screen.controls()->dragValue().has_value());
    EXPECT_EQ(app->link->sent.last().value("p").toObject().value("pos").toDouble(), double(std::llround(dragged)));
}

TEST_F(WatchScreenTest, ReactionsRiseFromTheirSeatAndThoseOfDepartedMembersAreNotDrawn)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    app->present({ada.id, bo.id});
    const QString boId = bo.id.toUpper();
    app->hear(QJsonObject{{"t", "react"}, {"from", boId}, {"e", "😂"}});
    // Sets the two reactions 0.3 s apart, so they are at different points of their rise when both
    // are drawn.
    app->ui.advance(0.3);
    app->hear(QJsonObject{{"t", "react"}, {"from", boId}, {"e", "❤️"}});
    app->ui.advance(0.3);
    QList<ReactionLayer::Drawn> drawn = screen.reactions()->drawn();
    ASSERT_EQ(drawn.size(), 2);
    const double width = screen.reactions()->width();
    const int seats = 2; // Ada and Bo, both present; Bo is a member, not waiting
    // Seats count from 0 in the order people joined, so Bo is number 1 of 2. The 40 pixels below
    // leave room for the sideways drift of a reaction.
    const double centre = WatchGeometry::seatCentre(width, seats, 1);
    for (const ReactionLayer::Drawn &d : drawn)
        EXPECT_LT(std::abs(d.box.center().x() - centre), 40) << d.box.center().x() << " " << centre;
    EXPECT_NE(drawn.at(0).box.center().x(), drawn.at(1).box.center().x());
    // Bo's character plays the gesture of his newer reaction.
    SeatRow::Seat *seat = screen.seats()->seatOf(boId);
    ASSERT_NE(seat, nullptr);
    ASSERT_NE(seat->character(), nullptr);
    // There are two reactions and one gesture: the heart came later and replaces the gesture of
    // the laugh.
    ASSERT_TRUE(seat->character()->values().gesture.has_value());
    EXPECT_EQ(seat->character()->values().gesture->id, QStringLiteral("loveyou"));
    app->shot(QStringLiteral("watch_reactions"));

    // Bo leaves: his reactions, still in the room's list, are not drawn.
    app->present({ada.id});
    EXPECT_TRUE(screen.reactions()->drawn().isEmpty());
    EXPECT_EQ(screen.seats()->seatOf(boId), nullptr);
}

TEST_F(WatchScreenTest, ReducedMotionStillsEverything)
{
    auto app = hosting(true);
    WatchScreen &screen = app->open();
    // Past the characters' awake window, which is the one timer a still screen may hold.
    app->ui.advance(31);
    // Seats, dots, lights and curtains ask for no frames at all.
    EXPECT_EQ(app->ui.pending(), 0);
    EXPECT_EQ(screen.lights()->phase(), 0);
    EXPECT_EQ(screen.seats()->seatOf(app->me())->sway().down, 0);
    EXPECT_EQ(screen.seats()->seatOf(app->me())->sway().turn, 0);
    ASSERT_EQ(screen.seats()->emptySeats().size(), 1);
    for (int dot = 0; dot < 3; ++dot)
        EXPECT_EQ(screen.seats()->emptySeats().first()->dotRise(dot), 0);
    app->chooseFile(QStringLiteral("/films/a.mp4"), 60000);
    // Read before the clock moves, so the curtains must have reached their open width of 0.07 at
    // once, with no opening motion.
    EXPECT_DOUBLE_EQ(screen.stage()->curtains()->panelShare(), 0.07);
    // A reaction rises straight up from my seat.
    app->room().react(QStringLiteral("👏"));
    app->settle();
    // There are two seats although Ada is alone: Bo's waiting seat counts too. Ada's own is number
    // 0.
    const double centre = WatchGeometry::seatCentre(screen.reactions()->width(), 2, 0);
    // Looks at 0.2, 0.8 and 1.4 s after the reaction. It must stay over the centre of the seat
    // within 0.01, where the moving version may drift.
    for (double step : {0.2, 0.6, 0.6}) {
        app->ui.advance(step);
        const QList<ReactionLayer::Drawn> drawn = screen.reactions()->drawn();
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_NEAR(drawn.first().box.center().x(), centre, 0.01);
    }
    app->shot(QStringLiteral("watch_reduced"));

    // The same screen with motion asks for frames.
    auto moving = std::make_unique<App>(*backend, cy);
    runTask(moving->center->start(*moving->state->personById(ada.id)));
    ASSERT_NE(moving->center->room(), nullptr);
    moving->present({cy.id});
    WatchScreen &lively = moving->open();
    // Away from zero, so that the lights and the sway have a value that can be told from standing
    // still.
    moving->ui.advance(1.1);
    EXPECT_GT(moving->ui.pending(), 0);
    EXPECT_GT(lively.lights()->phase(), 0);
    EXPECT_NE(lively.seats()->seatOf(moving->me())->sway().down, 0);
}

// How a seat's character comes and goes with the person's profile: unfriended, Bo is no longer
// known and his character shrinks away, leaving the empty space; friends again, it grows back in
// with a little overshoot. Under reduced motion each switch is whole at once.
TEST_F(WatchScreenTest, ASeatSwitchesBetweenCharacterAndEmptySpaceWithAScaleTransition)
{
    // The character's scale at a time after the switch: within low … high.
    struct Sample {
        // Seconds since the switch, counted from its start and not from the sample before.
        double at;
        double low;
        double high;
    };
    struct Row {
        const char *what;
        bool reduced;
        QList<Sample> away;
        QList<Sample> back;
    };
    // At 0.2 s the switch is 0.2 / 0.35 = 0.57 through. Shrinking evenly leaves 1 − 0.57 = 0.43,
    // inside 0.4 to 0.46. Growing with the overshoot gives about 1.10, inside 1.05 to 1.12. By 0.4
    // s both have ended, and the bounds are exact.
    const QList<Row> rows = {
        // 350 ms: going away shrinks straight down; coming in passes 1 (ease-out-back) and settles.
        {"moving", false, {{0, 1, 1}, {0.2, 0.4, 0.46}, {0.4, 0, 0}}, {{0, 0, 0}, {0.2, 1.05, 1.12}, {0.4, 1, 1}}},
        {"reduced", true, {{0, 0, 0}, {0.4, 0, 0}}, {{0, 1, 1}, {0.4, 1, 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        auto app = hosting(row.reduced);
        WatchScreen &screen = app->open();
        app->present({ada.id, bo.id});
        const QString boId = bo.id.toUpper();
        // Kept through the whole row. The switch happens inside one seat, and the test asserts
        // below that it is still the same seat after each change; a rebuilt seat would lose its
        // transition.
        SeatRow::Seat *seat = screen.seats()->seatOf(boId);
        ASSERT_NE(seat, nullptr);
        ASSERT_NE(seat->character(), nullptr);
        // The first character simply stands.
        EXPECT_EQ(seat->characterScale(), 1);

        const auto follow = [&](const QList<Sample> &samples, const QString &name) {
            double elapsed = 0;
            for (const Sample &sample : samples) {
                // The clock moves by the difference only: samples at 0, 0.2 and 0.4 advance it by
                // 0, 0.2 and 0.2. The first sample therefore sees the moment of the switch itself.
                app->ui.advance(sample.at - elapsed);
                elapsed = sample.at;
                // The small margin takes up rounding in the fractions, which matters where low and
                // high are the same number.
                EXPECT_GE(seat->characterScale(), sample.low - 1e-9) << name.toStdString() << " at " << sample.at;
                EXPECT_LE(seat->characterScale(), sample.high + 1e-9) << name.toStdString() << " at " << sample.at;
                // A picture is useful only halfway through. Reduced motion has no halfway.
                if (!row.reduced && sample.at > 0 && sample.at < 0.35) {
                    ASSERT_TRUE(screen.seats()->grab().save(zq::testing::outputDir(QStringLiteral("couch")) + QLatin1Char('/') + name +
                                                            QStringLiteral("_mid.png")));
                }
            }
        };
        ASSERT_TRUE(runTask(app->state->unfriend(*app->state->personById(bo.id))));
        app->settle();
        ASSERT_EQ(screen.seats()->seatOf(boId), seat);
        // The character is already gone as a value while its picture is still shrinking, so the
        // scale can start from 1 here although this is null.
        EXPECT_EQ(seat->character(), nullptr);
        EXPECT_EQ(seat->name(), QStringLiteral("A friend"));
        follow(row.away, QStringLiteral("seat_going_away"));

        backend->makeFriends(ada, bo);
        // The renewed friendship comes with a real sync, so this waits in real time. The screen's
        // clock stands still meanwhile, and the growing starts from 0 in follow().
        ASSERT_TRUE(pumpUntil([&] { return app->state->personById(bo.id).has_value(); }, 15000));
        app->settle();
        ASSERT_EQ(screen.seats()->seatOf(boId), seat);
        EXPECT_NE(seat->character(), nullptr);
        follow(row.back, QStringLiteral("seat_coming_in"));
    }
}

// A stream's check lines turn their mark from the grey "more" to the green tick over 300 ms when
// the extension connects, and back when it goes, although the card is built anew each time; under
// reduced motion the mark turns at once.
TEST_F(WatchScreenTest, AStreamsCheckLineTurnsGreenOverAMomentWhenTheExtensionConnects)
{
    // Has the form of a Chrome extension id, 32 letters from a to p. The bridge is told to accept
    // this one, and the socket below names it as its origin.
    const QString extensionId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    const QString line = QStringLiteral("Vimbo Zorli extension in your browser");
    // The mark's progress towards the tick at a time after the change: within low … high.
    struct Sample {
        double at;
        double low;
        double high;
    };
    struct Row {
        const char *what;
        bool reduced;
        QList<Sample> connecting;
        QList<Sample> leaving;
    };
    // 0.15 s is half of the 300 ms, so the mark should be near 0.5, and 0.35 to 0.65 leaves room
    // for easing. 0.35 s is past the end, so the value must be exact there.
    const QList<Row> rows = {
        {"moving", false, {{0, 0, 0}, {0.15, 0.35, 0.65}, {0.35, 1, 1}}, {{0, 1, 1}, {0.15, 0.35, 0.65}, {0.35, 0, 0}}},
        {"reduced", true, {{0, 1, 1}, {0.35, 1, 1}}, {{0, 0, 0}, {0.35, 0, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The bridge has a clock of its own that is never advanced, so none of its timeouts can
        // run out during the test.
        VirtualTime bridgeTime;
        // A free port is asked for, so the bridge does not collide with another one running on
        // this computer.
        BrowserBridge bridge(bridgeTime, bridgeTime, QList<quint16>{zq::testing::freePort()}, QStringList{extensionId});
        ASSERT_TRUE(runTask(bridge.start()));
        {
            // The app lives in an inner block so that the room, whose browser player refers to the
            // bridge, is gone before the bridge stops.
            auto app = hosting(row.reduced, &bridge);
            WatchScreen &screen = app->open();
            app->present({ada.id, bo.id});
            const QString boId = bo.id.toUpper();
            // 8400000 ms is 2 h 20 min. The link is what makes this a stream on a known service.
            app->hear(mediaFrom(boId, QStringLiteral("stream"), QStringLiteral("Glass Onion"), 8400000,
                                QStringLiteral("https://www.netflix.com/watch/81458416")));
            auto *stream = screen.findChild<StreamStage *>();
            ASSERT_NE(stream, nullptr);
            // Looked up afresh each time because the card is built anew when the connection
            // changes. A pointer kept from before would lead to a deleted widget.
            const auto check = [&] { return named<StageCheck>(stream, line); };
            ASSERT_NE(check(), nullptr);
            EXPECT_FALSE(check()->done());
            EXPECT_EQ(check()->markProgress(), 0);

            const auto follow = [&](const QList<Sample> &samples, bool done, const QString &name) {
                double elapsed = 0;
                for (const Sample &sample : samples) {
                    // As in the seat test, the samples count from the change. Connecting takes
                    // real time but does not move this clock, so the first sample sees the mark
                    // where it started.
                    app->ui.advance(sample.at - elapsed);
                    elapsed = sample.at;
                    ASSERT_NE(check(), nullptr);
                    // The line counts as done, or not done, from the first moment. Only the mark
                    // takes time to follow.
                    EXPECT_EQ(check()->done(), done);
                    EXPECT_GE(check()->markProgress(), sample.low) << name.toStdString() << " at " << sample.at;
                    EXPECT_LE(check()->markProgress(), sample.high) << name.toStdString() << " at " << sample.at;
                    if (!row.reduced && sample.at > 0 && sample.at < DoneFade::seconds) {
                        // Takes the whole list of lines around the check, so the mark can be
                        // judged beside its neighbours.
                        ASSERT_TRUE(check()->parentWidget()->grab().save(zq::testing::outputDir(QStringLiteral("couch")) + QLatin1Char('/') +
                                                                         name + QStringLiteral("_mid.png")));
                    }
                }
            };
            // Plays the extension over a real socket. The origin given here is how a browser would
            // tell the bridge which extension is calling.
            QWebSocket extension(QStringLiteral("chrome-extension://") + extensionId);
            extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/zq-watch").arg(bridge.port())));
            ASSERT_TRUE(pumpUntil([&] { return bridge.connected(); }, 5000));
            app->settle();
            follow(row.connecting, true, QStringLiteral("stream_check_connecting"));
            if (!row.reduced) {
                app->shot(QStringLiteral("watch_stream_connected"));
            }

            extension.close();
            // The bridge learns of the closing through the event loop, so wait until it has
            // noticed before looking at the mark.
            ASSERT_TRUE(pumpUntil([&] { return !bridge.connected(); }, 5000));
            app->settle();
            follow(row.leaving, false, QStringLiteral("stream_check_leaving"));
        }
        runTask(bridge.stop());
    }
}

TEST_F(WatchScreenTest, NarrowControlsWrapAndKeepTheirOrder)
{
    auto app = hosting();
    // 560 wide instead of 1100, too narrow for the controls to fit on one line.
    WatchScreen &screen = app->open(QSize(560, 700));
    QList<QWidget *> order;
    // The children come in the order they were made, which is the order meant for reading. Layouts
    // and other objects that are not widgets drop out in the cast, and hidden controls are
    // skipped.
    for (QObject *child : screen.controls()->children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && widget->isVisibleTo(screen.controls()))
            order.append(widget);
    // Makes sure there is enough to compare; an empty or short list would be in order whatever the
    // layout did.
    ASSERT_GE(order.size(), 12);
    // In reading order: line by line, left to right.
    QList<QWidget *> read = order;
    // One control comes before another if it ends above the other's top, and otherwise if it is
    // further left. With tops at 0 and 48 and a height of 40, the first ends at 40 and so lies on
    // an earlier line, wherever the two stand from left to right.
    std::stable_sort(read.begin(), read.end(), [](QWidget *a, QWidget *b) {
        return a->geometry().top() + a->height() <= b->geometry().top() ? true
               : b->geometry().top() + b->height() <= a->geometry().top() ? false
                                                                        : a->x() < b->x();
    });
    EXPECT_EQ(read, order);
    QSet<int> lines;
    for (QWidget *widget : order)
        lines.insert(widget->geometry().top());
    // Shows that the row really wrapped, without which the order check would prove little.
    EXPECT_GE(lines.size(), 2);
    for (QWidget *widget : order)
        EXPECT_LE(widget->geometry().right(), screen.controls()->width());
    app->shot(QStringLiteral("watch_narrow"));
}

TEST_F(WatchScreenTest, AFaceShowsVideoOnlyWhileItsLinkIsConnected)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    // My own camera needs no connection, so my tile shows video at once even with nobody else
    // here.
    runTask(app->room().setCam(true));
    app->settle();
    ASSERT_EQ(screen.cams()->tiles().size(), 1);
    EXPECT_EQ(screen.cams()->tiles().first()->name(), QStringLiteral("You"));
    EXPECT_TRUE(screen.cams()->tiles().first()->showsVideo());

    app->present({ada.id, bo.id});
    ASSERT_EQ(screen.cams()->tiles().size(), 2);
    CamTile *friendTile = screen.cams()->tiles().at(1);
    EXPECT_EQ(friendTile->name(), QStringLiteral("Bo"));
    // Bo is present but no call with him has been set up yet. His tile already stands there as
    // connecting, so people see that he is on his way.
    EXPECT_EQ(friendTile->link(), CallLink::connecting);
    EXPECT_FALSE(friendTile->showsVideo());
    app->ui.advance(0.5);
    app->shot(QStringLiteral("cams_connecting"));

    // Bo's camera picture arrives before the connection says it is up: still no video.
    const QString boId = bo.id.toUpper();
    // The message says that the camera is on and the microphone off. The muted mark on the tile
    // comes from here and not from the picture.
    app->hear(QJsonObject{{"t", "av"}, {"from", boId}, {"mic", false}, {"cam", true}, {"screen", false}});
    // Not connected, but with a picture. The tile must go by the state of the link and not by the
    // arrival of frames.
    zq::testing::FakeConnection *connection = app->callFrom(boId, false, true);
    ASSERT_EQ(screen.cams()->tiles().size(), 2);
    EXPECT_FALSE(screen.cams()->tiles().at(1)->showsVideo());
    EXPECT_TRUE(screen.cams()->tiles().at(1)->muted());
    connection->handlers.state(RtcState::connected);
    app->settle();
    ASSERT_EQ(screen.cams()->tiles().size(), 2);
    EXPECT_TRUE(screen.cams()->tiles().at(1)->showsVideo());

    // Three presses: 270, 140, 200.
    QList<int> sizes;
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(screen.cams()->sizeButton(), Qt::LeftButton);
        // Lets the change of size finish before the width is read; halfway through it would be
        // some number in between.
        app->ui.advance(0.3);
        app->settle();
        sizes.append(screen.cams()->tiles().first()->width());
        app->shot(QStringLiteral("cams_size_%1").arg(sizes.last()));
    }
    EXPECT_EQ(sizes, (QList<int>{270, 140, 200}));

    // The call gives Bo up: a failure tile.
    connection->handlers.state(RtcState::failed);
    // The call tries again after a failure, so one failed connection is not the end. Each round
    // moves the room's clock 7 s and fails any new connection too, until the call has given up.
    for (int retry = 0; retry < 4; ++retry) {
        app->roomTime.advance(7);
        app->settle();
        // A different newest connection means the call has started another try. The old pointer is
        // only compared here, not used.
        if (app->stack.last() != connection) {
            connection = app->stack.last();
            connection->handlers.state(RtcState::failed);
        }
    }
    app->settle();
    ASSERT_EQ(screen.cams()->tiles().size(), 2);
    EXPECT_EQ(screen.cams()->tiles().at(1)->link(), CallLink::failed);
    EXPECT_FALSE(screen.cams()->tiles().at(1)->showsVideo());
    app->shot(QStringLiteral("cams_failed"));
}

TEST_F(WatchScreenTest, TheCountdownShowsThreeAndIgnoresABadStart)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("On a TV or phone")), Qt::LeftButton);
    app->settle();
    // Searched from the window and not from the screen, so the sheet is found wherever it was put
    // in the window.
    auto *sheet = app->window.findChild<Sheet *>();
    ASSERT_NE(sheet, nullptr);
    auto *field = sheet->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Panchayat, season 3"));
    QTest::keyClick(field, Qt::Key_Return);
    app->settle();
    ASSERT_TRUE(app->room().media().has_value());
    EXPECT_EQ(app->room().media()->kind, QStringLiteral("countdown"));
    auto *stage = screen.findChild<CountdownStage *>();
    ASSERT_NE(stage, nullptr);
    app->ui.advance(0.4);
    app->shot(QStringLiteral("watch_countdown_card"));

    auto *start = named<QLineEdit>(stage, QStringLiteral("Start from"));
    ASSERT_NE(start, nullptr);
    const int before = app->sent(QStringLiteral("state"));
    // An empty field, a gap between colons, a letter, and four parts where at most hours, minutes
    // and seconds make sense. None of them may start a countdown for everyone.
    for (const QString &bad : {QStringLiteral(""), QStringLiteral("1::2"), QStringLiteral("a:10"), QStringLiteral("1:2:3:4")}) {
        start->setText(bad);
        QTest::mouseClick(named<QAbstractButton>(stage, QStringLiteral("3, 2, 1, play!")), Qt::LeftButton);
        app->settle();
    }
    EXPECT_EQ(app->sent(QStringLiteral("state")), before);

    start->setText(QStringLiteral("1:30"));
    QTest::mouseClick(named<QAbstractButton>(stage, QStringLiteral("3, 2, 1, play!")), Qt::LeftButton);
    pumpUntil([] { return false; }, 20);
    app->settle();
    ASSERT_EQ(app->sent(QStringLiteral("state")), before + 1);
    // 1:30 is one minute and thirty seconds, 90 s, sent as 90000 ms.
    EXPECT_EQ(app->link->sent.last().value("p").toObject().value("pos").toDouble(), 90000.0);
    app->ui.advance(0.2);
    EXPECT_EQ(stage->shownCount(), QStringLiteral("🍿"));
    // The number follows the room's clock, so people in a party count together, while the screen's
    // clock only drives the drawing. At 1.3 s it is 3, and after 3 s more, at 4.3 s, the count is
    // over and nothing shows.
    app->roomTime.advance(1.3);
    app->ui.advance(0.7);
    EXPECT_EQ(stage->shownCount(), QStringLiteral("3"));
    // The number pops in larger or smaller and has come to rest at its plain size by now.
    EXPECT_DOUBLE_EQ(stage->countScale(), 1.0);
    app->shot(QStringLiteral("watch_countdown_3"));
    app->roomTime.advance(3);
    app->ui.advance(0.4);
    EXPECT_EQ(stage->shownCount(), QString());
}

TEST_F(WatchScreenTest, AStreamChosenByAFriendOffersToOpenIt)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    app->present({ada.id, bo.id});
    const QString boId = bo.id.toUpper();
    // The message gives only a title, a length and a link. The name Netflix in the text and on the
    // button therefore has to come from the link.
    app->hear(mediaFrom(boId, QStringLiteral("stream"), QStringLiteral("Glass Onion"), 8400000,
                        QStringLiteral("https://www.netflix.com/watch/81458416")));
    auto *stream = screen.findChild<StreamStage *>();
    ASSERT_NE(stream, nullptr);
    const QStringList texts = visibleTexts(stream);
    EXPECT_TRUE(texts.contains(QStringLiteral("🍿")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Bo picked this on Netflix. Everyone watches in their own browser, in step.")));
    // This app has no bridge, so no extension can be connected, and the card offers to add it.
    EXPECT_NE(named<QAbstractButton>(stream, QStringLiteral("Add the extension")), nullptr);
    EXPECT_NE(named<QAbstractButton>(stream, QStringLiteral("Open on Netflix")), nullptr);
    EXPECT_NE(named(stream, QStringLiteral("Vimbo Zorli extension in your browser")), nullptr);
    // The film plays in the browser and not on this stage, so there is nothing to open the
    // curtains for.
    EXPECT_FALSE(screen.stage()->curtains()->isOpen());
    app->ui.advance(1);
    app->shot(QStringLiteral("watch_stream"));

}

TEST_F(WatchScreenTest, AMovieFileChosenInTheSystemsDialogLoadsForEveryone)
{
    // The toolkit's own dialog, so the test works it as a person would on any desktop.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto app = hosting();
    WatchScreen &screen = app->open();
    // Takes away the prepared answer that open() put in, so the button opens the system's file
    // dialog.
    screen.setFilePicker({});
    const QString path = app->file(QStringLiteral("My.Holiday_Video.mp4"));
    app->video->lengths.insert(path, 90000);

    // Cancelled: the card stays as it was, ready for another try.
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("A movie file")), Qt::LeftButton);
    // Asserted before use below, since the wait gives null when no dialog came.
    QFileDialog *dialog = fileDialog(&app->window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a film"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->nameFilters().join(u' ').contains(QStringLiteral("*.webm")));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    pumpUntil([] { return false; }, 50);
    app->settle();
    // Cancelling must leave no trace: no film in the room and a card that is not stuck waiting.
    // The second half of the test presses the same button again.
    EXPECT_FALSE(app->room().media().has_value());
    EXPECT_FALSE(screen.stage()->card()->busy());
    EXPECT_TRUE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("What are we watching?")));

    // Chosen: the film loads here and is announced to everyone.
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("A movie file")), Qt::LeftButton);
    // A new dialog is waited for here. The cancelled one does not count because only a visible
    // dialog is taken.
    chooseInDialog(fileDialog(&app->window), path);
    ASSERT_TRUE(pumpUntil([&] { return app->room().media().has_value(); }, 5000)) << "the picked path never reached the room";
    app->settle();
    EXPECT_EQ(app->room().media()->title, QStringLiteral("My Holiday Video"));
    EXPECT_EQ(app->room().loadedSource(), path);
    // Announced once for the film that was chosen; the cancelled attempt sent nothing.
    EXPECT_EQ(app->sent(QStringLiteral("media")), 1);
    EXPECT_TRUE(screen.stage()->playerShown());
    EXPECT_TRUE(named(&screen, QStringLiteral("Play for everyone"))->isEnabled());
    app->ui.advance(2);
    app->shot(QStringLiteral("watch_file_from_dialog"));
}

TEST_F(WatchScreenTest, AFileIChoseBeforeIAskForMyCopyWhenIComeBack)
{
    // Back in a party whose film I chose (re-invited, or on my other computer): the leader's
    // announce marks the file as mine, and nothing of it is loaded here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto app = hosting();
    WatchScreen &screen = app->open();
    // Bo stands first and so joined earlier, at 1000 against Ada's 1001. That makes him the one
    // whose announcement counts.
    app->present({bo.id, ada.id});
    const QString me = app->me();
    // Sent by Bo but marked as picked by Ada. A screen that took "picked by me" to mean "loaded
    // here" would wait for a film that never comes.
    app->hear(QJsonObject{{"t", "media"},
                          {"from", bo.id.toUpper()},
                          {"m", QJsonObject{{"kind", "file"}, {"title", "Clip"}, {"seq", 4}, {"by", me}, {"dur", 90000.0}}}});
    ASSERT_TRUE(app->room().needsMyCopy());
    EXPECT_TRUE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("Ada picked “Clip”")));
    EXPECT_FALSE(visibleTexts(screen.stage()->card()).contains(QStringLiteral("Getting the film ready…")));
    EXPECT_FALSE(named(&screen, QStringLiteral("Play for everyone"))->isEnabled());
    app->shot(QStringLiteral("watch_my_file_again"));

    screen.setFilePicker({});
    const QString path = app->file(QStringLiteral("clip.webm"));
    // The same 90000 ms as announced, so no warning about the length gets in the way.
    app->video->lengths.insert(path, 90000);
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("Pick my copy")), Qt::LeftButton);
    chooseInDialog(fileDialog(&app->window), path);
    ASSERT_TRUE(pumpUntil([&] { return !app->room().needsMyCopy(); }, 5000));
    app->settle();
    EXPECT_TRUE(screen.stage()->playerShown());
    // The room has to be driving the player that holds the film. With the player merely shown, the
    // controls would have nothing to act on.
    EXPECT_EQ(app->room().attached(), app->room().videoPlayer());
    for (const QString &control : {QStringLiteral("Play for everyone"), QStringLiteral("Back 10 seconds"),
                                   QStringLiteral("Forward 10 seconds"), QStringLiteral("Position")})
        EXPECT_TRUE(named(&screen, control)->isEnabled()) << control.toStdString();
    // A copy is not announced: the film stays the one I chose before.
    EXPECT_EQ(app->sent(QStringLiteral("media")), 0);
    // Goes one step further than enabled buttons: a copy picked this late must really play.
    QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("Play for everyone")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return app->room().playing(); }, 5000));
}

TEST_F(WatchScreenTest, TheStageCardHoldsItsErrorWholeAtTheDefaultAndTheSmallestPanel)
{
    // The whole test runs once for each panel size, with a new app each time, so no error or
    // scroll position carries over.
    for (const zq::testing::PanelSize &at : zq::testing::panelSizes()) {
        SCOPED_TRACE(at.name);
        auto app = hosting();
        WatchScreen &screen = app->open(at.content);
        QTest::mouseClick(named<QAbstractButton>(&screen, QStringLiteral("A video link")), Qt::LeftButton);
        app->settle();
        auto *sheet = app->window.findChild<Sheet *>();
        ASSERT_NE(sheet, nullptr);
        auto *field = sheet->findChild<QLineEdit *>();
        QTest::keyClicks(field, QStringLiteral("film.mp4"));
        QTest::keyClick(field, Qt::Key_Return);
        pumpUntil([] { return false; }, 30);
        app->settle();
        StageCard *card = screen.stage()->card();
        ASSERT_EQ(card->error(), QStringLiteral("Paste a full https:// link to a video."));
        // Found by its exact text among the labels that show, since the card has no separate
        // access to the error's label.
        QLabel *error = nullptr;
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label->isVisibleTo(card) && label->text() == *card->error())
                error = label;
        ASSERT_NE(error, nullptr);
        // The error's lines lie inside the rounded card, which is as tall as its lines need.
        QWidget *rounded = error->parentWidget();
        // The label's corner is mapped into the card first, because its own coordinates start at 0
        // in any case.
        EXPECT_TRUE(rounded->rect().contains(QRect(error->mapTo(rounded, QPoint(0, 0)), error->size())));
        // The text wraps, so the height it needs depends on its width. A label lower than that
        // would cut off its last line. The next line asks the same of the card around it.
        EXPECT_GE(error->height(), error->heightForWidth(error->width()));
        EXPECT_GE(rounded->height(), rounded->layout()->heightForWidth(rounded->width()));
        // Where the stage has room for the whole card, it shows whole without a scroll bar.
        auto *scroll = card->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // On the smallest panel the card may be taller than the view, and then a scroll bar is
        // right. Only where it fits must there be none.
        if (scroll->viewport()->height() >= rounded->height()) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        }
        // Scrolled to the end, the error must lie wholly in view. Where nothing needs scrolling
        // the maximum equals the minimum, and this changes nothing.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QRect shown = QRect(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
        app->ui.advance(1);
        app->shot(QStringLiteral("watch_card_error_") + QString::fromLatin1(at.name));
    }
}

TEST_F(WatchScreenTest, TheDroppedLineShowsUntilTheChannelIsJoinedAgain)
{
    auto app = hosting();
    WatchScreen &screen = app->open();
    auto *status = named<ElidedLabel>(&screen, QStringLiteral("Status"));
    // With nothing to report the line is not merely empty but absent or hidden, so it takes no
    // place on the screen.
    EXPECT_EQ(status, nullptr);
    app->link->status(QStringLiteral("The Couch connection dropped. Trying again…"));
    app->settle();
    status = named<ElidedLabel>(&screen, QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    // The full text is compared, because the label may shorten what it draws when there is little
    // room.
    EXPECT_EQ(status->fullText(), QStringLiteral("The Couch connection dropped. Trying again…"));
    // An empty text is how the channel says that it is joined again, and it takes the line away.
    app->link->status(QString());
    app->settle();
    EXPECT_EQ(named<ElidedLabel>(&screen, QStringLiteral("Status")), nullptr);
}

} // namespace
