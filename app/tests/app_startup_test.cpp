// Start-up in its real order against the local backend, with in-memory stores, virtual time and a
// free port for the single-instance claim.

#include "app/avatars/avatar_store.h"
#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/encryption/e2ee.h"
#include "app/services/notifier.h"
#include "app/services/reminder_center.h"
#include "app/services/sounds.h"
#include "app/shell/single_instance.h"
#include "app/shell/window_host.h"
#include "app/startup/app_startup.h"
#include "app/startup/startup_hooks.h"
#include "app/state/app_state.h"
#include "app/updater/updater.h"
#include "zq_api/account_session.h"
#include "zq_core/device_prefs.h"
#include "zq_core/device_settings.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_crypto/primitives.h"
#include "zq_testing/free_port.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Keeps the hooks that start-up installs, so that a test can play the part of the window system
// and call them, and counts the requests to come forward or be destroyed instead of acting on
// them.
class RecordingWindow final : public WindowHost {
public:
    void bringToFront() override { ++fronts; }
    void setWindowHooks(std::function<void()> closeHook, std::function<void()> minimiseHook) override
    {
        close = std::move(closeHook);
        minimise = std::move(minimiseHook);
    }
    void destroy() override { ++destroyed; }
    int fronts = 0;
    int destroyed = 0;
    std::function<void()> close;
    std::function<void()> minimise;
};

struct Calls {
    int pops = 0;
    QList<QPair<QString, QString>> notifications; // (title, body)
};

class RecordingSounds final : public Sounds {
public:
    explicit RecordingSounds(Calls &calls) : _calls(calls) {}
    QCoro::Task<void> pop() override
    {
        // A QCoro::Task runs as soon as it is called and this one never suspends, so the count is
        // up before the caller has the task in hand. The reminder test reads the counts without
        // awaiting anything and depends on this.
        ++_calls.pops;
        co_return;
    }

private:
    Calls &_calls;
};

class RecordingNotifier final : public Notifier {
public:
    explicit RecordingNotifier(Calls &calls) : _calls(calls) {}
    QCoro::Task<void> show(QString body, QString title) override
    {
        // The interface passes the body first, but the record holds the title first.
        _calls.notifications.append({title, body});
        co_return;
    }

private:
    Calls &_calls;
};

using zq::testing::freePort;

// One computer: its keychain and preferences outlive each start of the app on it.
struct Computer {
    MemorySecureStore secrets;
    MemoryPrefs prefs;
    QTemporaryDir logs;
};

// One start of the app.
struct Start {
    // Builds the environment without running start-up, so a test can still change it before
    // calling run or runOrExit. The callbacks capture this object, so it must stay at its address
    // for as long as the startup lives.
    Start(LocalBackend &backend, Computer &computer, VirtualTime &time)
    {
        AppEnvironment env;
        env.clock = &time;
        env.timers = &time;
        env.prefs = &computer.prefs;
        env.secureStore = &computer.secrets;
        env.backend = BackendConfig::at(backend.baseUrl(), backend.publishableKey());
        // Each start claims a port of its own, so a second start on the same computer does not
        // meet the first one's claim and hand over to it.
        env.instancePort = freePort();
        env.random = secureRandom();
        env.version = QStringLiteral("1.0.0");
        env.logFolder = computer.logs.path();
        env.window = &window;
        env.makeSounds = [this] { return std::make_unique<RecordingSounds>(calls); };
        env.makeNotifier = [this] { return std::make_unique<RecordingNotifier>(calls); };
        // Takes its readings at the moment the root view is asked for, which lets a test check the
        // order of the steps afterwards. A checksAtRootView still at -1 means that moment never
        // came.
        env.runRootView = [this](const AppServices &services) {
            rootViews.append(services.state->phase());
            checksAtRootView = services.updater->checks();
        };
        env.say = [this](const QString &text) { said.append(text); };
        // Only notes the status, so the process goes on and the test can look at what start-up
        // left behind.
        env.exit = [this](int status) { exits.append(status); };
        startup = std::make_unique<AppStartup>(std::move(env));
    }

    AppState &state() const { return *startup->services().state; }

    RecordingWindow window;
    Calls calls;
    QList<Phase> rootViews;
    int checksAtRootView = -1;
    QStringList said;
    QList<int> exits;
    // Declared last and therefore destroyed first, while the window, the call records and the
    // lists its callbacks write to still exist.
    std::unique_ptr<AppStartup> startup;
};

// Puts the session where the next start on this computer will look for it, so it has to run before
// that start. The user's session must parse, since the result is dereferenced without a check.
void storeSession(Computer &computer, const TestUser &user)
{
    SecureSessionStore store(computer.secrets);
    runTask(store.write(*AccountSession::fromJson(user.session)));
}

// A log that cannot be opened gives an empty string, so an expectation about its contents fails
// instead of the helper.
QString logText(Computer &computer)
{
    QFile file(QDir(computer.logs.path()).filePath(QStringLiteral("vimbo.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class AppStartupTest : public ::testing::Test {
protected:
    // One backend serves the whole suite, and users made by one test are still there in the next.
    // Each test therefore registers people of its own.
    static void SetUpTestSuite() { backend = new LocalBackend(LocalBackendOptions::withHold(1)); }
    static void TearDownTestSuite()
    {
        delete backend;
        backend = nullptr;
    }
    static LocalBackend *backend;
    // Lives on: a reply still out when a test ends may still touch the time it was started on.
    VirtualTime &time = *new VirtualTime;
};
LocalBackend *AppStartupTest::backend = nullptr;

} // namespace

TEST_F(AppStartupTest, SignedOutTheRootViewShowsTheSpinnerAndTheUpdateCheckComesAfterTheSession)
{
    Computer computer;
    Start app(*backend, computer, time);
    std::optional<int> checksWhenSettled;
    const auto shown = app.startup->environment().runRootView;
    // Wraps the recording callback before start-up runs, because the root view is the earliest
    // point at which the test can listen to the state. The listener notes the number of update
    // checks once, at the first change that leaves the starting phase.
    const_cast<AppEnvironment &>(app.startup->environment()).runRootView = [&](const AppServices &services) {
        shown(services);
        QObject::connect(services.state, &AppState::changed, [&] {
            if (!checksWhenSettled && app.state().phase() != Phase::starting)
                checksWhenSettled = app.startup->services().updater->checks();
        });
    };
    runTask(app.startup->runOrExit(), &time);

    EXPECT_TRUE(app.startup->finished());
    EXPECT_EQ(app.rootViews, QList<Phase>{Phase::starting});
    EXPECT_EQ(app.checksAtRootView, 0);
    // No check had been made when the session was settled, while the count below is 1: the check
    // comes after the session, not merely after the root view.
    EXPECT_EQ(checksWhenSettled, 0);
    EXPECT_EQ(app.state().phase(), Phase::signedOut);
    const Updater &updater = *app.startup->services().updater;
    EXPECT_EQ(updater.checks(), 1);
    EXPECT_TRUE(updater.lastCheckAnnounced());
    EXPECT_TRUE(app.exits.isEmpty());
    EXPECT_FALSE(app.startup->services().companionController->trayUp());
    EXPECT_TRUE(logText(computer).contains(QStringLiteral(" start linux\n")));
}

TEST_F(AppStartupTest, TheInstallIdIsMadeOnceAndAStoredOneIsKeptAsItIs)
{
    Computer computer;
    QString first;
    {
        Start app(*backend, computer, time);
        runTask(app.startup->run(), &time);
        first = app.startup->services().installId;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(computer.prefs.string(QStringLiteral("zq.installId")), first);
    {
        Start again(*backend, computer, time);
        runTask(again.startup->run(), &time);
        EXPECT_EQ(again.startup->services().installId, first);
    }
    // Neither 32 characters long nor hexadecimal, yet it must come back unchanged: a stored id is
    // not checked against the form of a newly made one.
    computer.prefs.setValue(QStringLiteral("zq.installId"), QStringLiteral("Not-Hex"));
    Start odd(*backend, computer, time);
    runTask(odd.startup->run(), &time);
    EXPECT_EQ(odd.startup->services().installId, QStringLiteral("Not-Hex"));
}

TEST_F(AppStartupTest, ADataFileThatCannotBeReadEndsStartUpWithItsStepAndNoWindow)
{
    struct Case {
        const char *file;
        QByteArray content;
        QString step;
    };
    // The first content is not JSON at all, while the second is valid JSON but an array, so the
    // wrong shape is refused too. Each folder holds just the one bad file and the step named is
    // that file's, so it is not the absence of the other file that ends start-up.
    const QList<Case> cases{
        {"catalogue.json", "{ not json", QStringLiteral("catalogue")},
        {"zorli.json", "[1, 2]", QStringLiteral("assistant rules")},
    };
    for (const Case &c : cases) {
        QTemporaryDir assets;
        QDir(assets.path()).mkpath(QStringLiteral("shared"));
        QFile file(assets.filePath(QStringLiteral("shared/") + QLatin1String(c.file)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        qputenv("ZQ_ASSETS_DIR", assets.path().toUtf8());
        Computer computer;
        Start app(*backend, computer, time);
        runTask(app.startup->runOrExit(), &time);
        // Unset straight after the run, before the temporary folder goes away, so that later tests
        // do not look for their data there.
        qunsetenv("ZQ_ASSETS_DIR");
        EXPECT_EQ(app.exits, QList<int>{1}) << c.file;
        EXPECT_EQ(app.startup->step(), c.step) << c.file;
        EXPECT_TRUE(app.rootViews.isEmpty()) << c.file;
        EXPECT_FALSE(app.startup->finished());
    }
}

TEST_F(AppStartupTest, WithTheTrayDownClosingQuitsAndMinimiseReopenAndDeactivatedLeaveTheWindow)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Computer computer;
    storeSession(computer, user);
    Start app(*backend, computer, time);
    runTask(app.startup->run(), &time);
    ASSERT_EQ(app.state().phase(), Phase::ready);
    const CompanionController &controller = *app.startup->services().companionController;
    EXPECT_FALSE(controller.trayUp());
    // floatOnStart is on, but without the tray the window stays.
    EXPECT_EQ(controller.mode(), CompanionMode::normal);

    // Calling an empty std::function throws, so the test stops here if start-up never installed
    // its hooks.
    ASSERT_TRUE(app.window.minimise);
    app.window.minimise();
    runTask(app.startup->reopenHook(false), &time);
    app.startup->deactivatedHook();
    EXPECT_EQ(app.window.destroyed, 0);
    EXPECT_EQ(app.window.fronts, 0);
    EXPECT_EQ(controller.mode(), CompanionMode::normal);
    EXPECT_TRUE(logText(computer).contains(QStringLiteral(" another app came to the front\n")));

    // Called on the startup and not through the window's hook, because this one returns a task
    // that can be awaited, while the window's returns nothing.
    runTask(app.startup->closeHook(), &time);
    EXPECT_EQ(app.window.destroyed, 1);
    EXPECT_FALSE(app.state().looping());
}

TEST_F(AppStartupTest, TheWelcomeHugComesOnceEverTenSecondsAfterTheFirstReadyStateWithoutFriends)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Bea"));
    Computer computer;
    storeSession(computer, user);
    {
        Start app(*backend, computer, time);
        runTask(app.startup->run(), &time);
        ASSERT_EQ(app.state().phase(), Phase::ready);
        const CompanionFeed &feed = *app.startup->services().companionFeed;
        // The hug is filed under the user's own id, as there is no friend for it to come from.
        EXPECT_FALSE(feed.eventFor(user.id));
        time.advance(10);
        const std::optional<CompanionEvent> hug = feed.eventFor(user.id);
        ASSERT_TRUE(hug);
        EXPECT_EQ(hug->gesture.id, QStringLiteral("hug"));
        EXPECT_EQ(hug->text, QStringLiteral("A welcome hug from Zorli ♡ Click me to chat"));
        // Seconds add up from the ready state: the hug arrives at 10, is still there at 23.9 and
        // is gone at 24.1, so it stays for about 14.
        time.advance(13.9);
        EXPECT_TRUE(feed.eventFor(user.id));
        time.advance(0.2);
        EXPECT_FALSE(feed.eventFor(user.id));
        runTask(app.state().goOffline(), &time);
    }
    Start again(*backend, computer, time);
    runTask(again.startup->run(), &time);
    time.advance(30);
    EXPECT_FALSE(again.startup->services().companionFeed->eventFor(user.id));
    runTask(again.state().goOffline(), &time);
}

TEST_F(AppStartupTest, TheAvatarsRefreshWhenTheFriendListChangesAndAnUnknownGestureAddsNoDesktopEvent)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Cy"));
    const TestUser friendOne = backend->createRegisteredUser(QStringLiteral("Dee"));
    backend->makeFriends(me, friendOne);
    Computer computer;
    storeSession(computer, me);
    Start app(*backend, computer, time);
    runTask(app.startup->run(), &time);
    ASSERT_EQ(app.state().phase(), Phase::ready);
    const AvatarStore &avatars = *app.startup->services().avatarStore;
    EXPECT_EQ(avatars.starts(), 1);
    // The listener's refresh at the first friend list; a change that is not the list asks nothing.
    EXPECT_EQ(avatars.refreshes(), 1);
    // The state emits the same signal for changes of many kinds. With the list unchanged the count
    // must stay at 1, so the listener has to compare lists and not refresh on each signal.
    emit app.state().changed();
    EXPECT_EQ(avatars.refreshes(), 1);

    const TestUser friendTwo = backend->createRegisteredUser(QStringLiteral("Eve"));
    backend->makeFriends(friendTwo, me);
    // The new friendship is made on the backend while the app runs, so it reaches the state
    // through the event loop and has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return app.state().friends().size() == 2; }, 10000));
    EXPECT_EQ(avatars.refreshes(), 2);

    // The security-code notice names someone the user knows, and nobody else.
    const Profile dee = app.state().friends().constFirst().name() == QStringLiteral("Dee") ? app.state().friends().constFirst()
                                                                                            : app.state().friends().constLast();
    app.startup->services().e2ee->keysChanged(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(app.said.isEmpty());
    // The id is given in capitals to show that the match with the friend list ignores case.
    app.startup->services().e2ee->keysChanged(dee.id().toUpper());
    EXPECT_EQ(app.said, QStringList{QStringLiteral("Dee’s security code changed. Compare it in their chat if you want to be sure.")});

    const CompanionFeed &feed = *app.startup->services().companionFeed;
    // Handed straight to onArrival, so the backend never sees this made-up gesture. The wave below
    // differs in having a known gesture and no text, and its event carries an empty text.
    Moment unknown(QJsonObject{{QStringLiteral("id"), QStringLiteral("M1")}, {QStringLiteral("sender"), dee.id()},
                               {QStringLiteral("recipient"), me.id}, {QStringLiteral("gesture"), QStringLiteral("no-such")},
                               {QStringLiteral("text"), QStringLiteral("hi")}});
    const int notified = app.calls.notifications.size();
    app.state().onArrival(unknown, dee);
    EXPECT_FALSE(feed.eventFor(dee.id()));
    Moment wave(QJsonObject{{QStringLiteral("id"), QStringLiteral("M2")}, {QStringLiteral("sender"), dee.id()},
                            {QStringLiteral("recipient"), me.id}, {QStringLiteral("gesture"), QStringLiteral("wave")}});
    app.state().onArrival(wave, dee);
    ASSERT_TRUE(feed.eventFor(dee.id()));
    EXPECT_EQ(feed.eventFor(dee.id())->text, QString());
    EXPECT_GE(app.calls.notifications.size() + app.calls.pops, notified);
    runTask(app.state().goOffline(), &time);
}

TEST(StartupHooks, HowLongAnArrivalStaysOnTheDesktop)
{
    const QString friendId = QStringLiteral("f1");
    const AvatarVisibility popUp = AvatarVisibility().withAlwaysOn(friendId, false);
    struct Case {
        const char *name;
        AvatarVisibility visibility;
        int popUpSeconds;
        double stay;
    };
    // For a pop-up friend the stay is the pop-up time but at least 10 seconds: 5 gives 10 and 300
    // gives 300. Otherwise the pop-up time is ignored. The last row keeps the friend's own pop-up
    // setting and changes only the display, which is enough to bring 300 back to 10.
    const QList<Case> cases{
        {"pop-up friend, short pop-up time", popUp, 5, 10},
        {"pop-up friend, long pop-up time", popUp, 300, 300},
        {"always-on friend", AvatarVisibility(), 300, 10},
        {"on greeting", popUp.copyWith({.display = AvatarDisplay::onGreeting}), 300, 10},
    };
    for (const Case &c : cases) {
        const DeviceSettings settings = DeviceSettings().copyWith({.visibility = c.visibility, .popUpSeconds = c.popUpSeconds});
        // The setting was stored under "f1" and is asked for as "F1". If case mattered, the friend
        // would count as always-on and the second row would give 10 instead of 300.
        EXPECT_EQ(startup::arrivalStay(settings, friendId.toUpper()), c.stay) << c.name;
    }
}

TEST(StartupHooks, ADueReminderPopsOnlyOutOfWorkModeAndNotifiesWhenNotificationsAreOn)
{
    struct Case {
        const char *name;
        DeviceSettings::Changes changes;
        int pops;
        int notifications;
    };
    // The pop and the notification are decided separately: work mode or sound off silences the pop
    // and leaves the notification, and turning notifications off leaves the pop.
    const QList<Case> cases{
        {"defaults", {}, 1, 1},
        {"work mode", {.workMode = true}, 0, 1},
        {"sound off", {.sound = false}, 0, 1},
        {"notifications off", {.notifications = false}, 1, 0},
    };
    Reminder reminder;
    reminder.text = QStringLiteral("Water the plants");
    for (const Case &c : cases) {
        Calls calls;
        RecordingSounds sounds(calls);
        RecordingNotifier notifier(calls);
        startup::reminderDue(reminder, DeviceSettings().copyWith(c.changes), sounds, notifier);
        EXPECT_EQ(calls.pops, c.pops) << c.name;
        // Stops on a wrong count, because constFirst below needs a list that is not empty.
        ASSERT_EQ(calls.notifications.size(), c.notifications) << c.name;
        if (c.notifications) {
            EXPECT_EQ(calls.notifications.constFirst(), qMakePair(QStringLiteral("⏰ Reminder"), reminder.text)) << c.name;
        }
    }
}

TEST(SingleInstance, TheFirstCopyGreetsAndComesForwardAndTheSecondHandsOverAndEnds)
{
    VirtualTime time;
    const quint16 port = freePort();
    int shows = 0;
    QList<int> exits;
    EXPECT_TRUE(runTask(claimSingleInstance(port, [&] { ++shows; }, time, [&](int s) { exits.append(s); }), &time));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    // The greeting is 20 bytes with its line end, so waiting for that many avoids reading half of
    // it.
    ASSERT_TRUE(pumpUntil([&] { return client.bytesAvailable() >= 20; }));
    EXPECT_EQ(client.readAll(), QByteArray("vimbozorli-instance\n"));
    // A chunk counts when "show" occurs anywhere in it, with or without a line end, so the first
    // two count and the third does not. TCP keeps no message borders, so each is flushed and given
    // time to arrive. Sent together they could be read as one and counted once.
    for (const QByteArray &chunk : {QByteArray("show"), QByteArray("please show\n"), QByteArray("nothing")}) {
        client.write(chunk);
        client.flush();
        pumpUntil([] { return false; }, 100);
    }
    EXPECT_EQ(shows, 2);

    QList<int> secondExits;
    EXPECT_TRUE(runTask(claimSingleInstance(port, [] {}, time, [&](int s) { secondExits.append(s); }), &time));
    EXPECT_EQ(secondExits, QList<int>{0});
    // The second copy ends with status 0 after asking the first to come forward. That request
    // arrives through the event loop, so the third show has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return shows == 3; }));
    EXPECT_TRUE(exits.isEmpty());

    // Connections the peers closed go away on the running copy's side.
    QTcpServer *claim = nullptr;
    // The claim returns no handle to its server, so it is found among the application's children
    // by its port.
    for (QTcpServer *server : QCoreApplication::instance()->findChildren<QTcpServer *>())
        if (server->serverPort() == port)
            claim = server;
    ASSERT_TRUE(claim);
    client.disconnectFromHost();
    EXPECT_TRUE(pumpUntil([&] {
        // Objects given to deleteLater may not be removed by merely pumping events, so the
        // deferred deletions are sent explicitly. The list is empty only when the second copy's
        // connection has gone as well as this client's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return claim->findChildren<QTcpSocket *>().isEmpty();
    }));
}

TEST(SingleInstance, APortHeldByAForeignProgramLetsStartUpGoOnAfterTheWait)
{
    VirtualTime time;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTcpServer chatty;
    ASSERT_TRUE(chatty.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&chatty, &QTcpServer::newConnection, [&] { chatty.nextPendingConnection()->write("hello\n"); });
    // One program accepts the connection and says nothing, the other answers with something that
    // is not the greeting. Neither may be taken for a running copy, so exit is not called in
    // either case.
    for (QTcpServer *server : {&silent, &chatty}) {
        QList<int> exits;
        EXPECT_TRUE(runTask(claimSingleInstance(server->serverPort(), [] {}, time, [&](int s) { exits.append(s); }), &time));
        EXPECT_TRUE(exits.isEmpty());
    }
}
