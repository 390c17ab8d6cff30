// The companion shell in the real start-up against the local backend: a tray that comes up, the
// driver over the real state, and a window host that records what is asked of the window.

#include "app/app_services.h"
#include "app/companion/companion_controller.h"
#include "app/companion/views/companion_driver.h"
#include "app/services/notifier.h"
#include "app/services/sounds.h"
#include "app/shell/window_host.h"
#include "app/startup/app_startup.h"
#include "app/state/app_state.h"
#include "platform/tray_icon.h"
#include "zq_api/account_session.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_crypto/primitives.h"
#include "zq_testing/free_port.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Starts the whole app against a local backend, with a recording window and tray in place of the
// desktop's, and checks which form the companion takes. Start stores the user's session in memory,
// fills an AppEnvironment with fakes that are its own members and builds AppStartup, whose root
// view hook then makes the driver. The tests act as the desktop would, through tray keys and the
// close and deactivation hooks, and read the outcome from the controller and the window's call
// list. Run startup first and settle after each action, because replies and evaluations arrive
// over later turns of the virtual clock.
class Window final : public WindowHost {
public:
    void bringToFront() override { calls << QStringLiteral("front"); }
    // Only the first hook is kept, so a test presses the close button by calling `close`; the
    // second is dropped.
    void setWindowHooks(std::function<void()> closeHook, std::function<void()>) override { close = std::move(closeHook); }
    void destroy() override { calls << QStringLiteral("destroy"); }
    void showNormal() override { calls << QStringLiteral("normal"); }
    // Grants exactly the box asked for. The box is part of the recorded entry, so a search for
    // plain "overlay" would not match it.
    Box showOverlay(const Box &box) override
    {
        calls << QStringLiteral("overlay ") + box.text();
        return box;
    }
    void hide() override { calls << QStringLiteral("hide"); }
    void focus() override { calls << QStringLiteral("focus"); }
    // The first test expects these same four numbers from controller.overlay(), so change both
    // together.
    Box screenArea() const override { return {0, 25, 1440, 875}; }
    bool focusedSinceFormChange() const override { return focused; }
    QStringList calls;
    std::function<void()> close;
    // Answers whether the window has had the keyboard since its form last changed. It starts as
    // true, so a test that wants a fresh, unfocused panel must clear it before the panel opens.
    bool focused = true;
};

class Tray final : public TrayIcon {
public:
    void show(const QString &, const QString &) override {}
    // Each call replaces the list, so tests see the latest menu, and iterators into an earlier one
    // no longer hold.
    void setMenu(const QList<TrayMenuItem> &items) override { menu = items; }
    // `choose` is empty until the start-up sets a listener; calling it before then would throw
    // std::bad_function_call.
    void setListener(std::function<void(const QString &)> chosen) override { choose = std::move(chosen); }
    QList<TrayMenuItem> menu;
    std::function<void(const QString &)> choose;
};

class Quiet final : public Sounds, public Notifier {
public:
    QCoro::Task<void> pop() override { co_return; }
    QCoro::Task<void> show(QString, QString) override { co_return; }
};

using zq::testing::freePort;

class CompanionStartupTest : public ::testing::Test {
protected:
    // One backend serves the whole suite and keeps what earlier tests made, so each test registers
    // its own users.
    static void SetUpTestSuite() { backend = new LocalBackend(LocalBackendOptions::withHold(1)); }
    static void TearDownTestSuite()
    {
        delete backend;
        backend = nullptr;
    }
    static LocalBackend *backend;
    // A new clock for each test, never deleted, so pointers to it stay valid even after the
    // fixture is gone.
    VirtualTime &time = *new VirtualTime;
};
LocalBackend *CompanionStartupTest::backend = nullptr;

struct Start {
    Start(LocalBackend &backend, VirtualTime &time, const TestUser &user)
    {
        SecureSessionStore store(secrets);
        // The session is in the store before AppStartup exists, so run() finds a signed-in user.
        runTask(store.write(*AccountSession::fromJson(user.session)));
        AppEnvironment env;
        // Clock and timers are the same object: moving it changes the time and fires what is due
        // together.
        env.clock = &time;
        env.timers = &time;
        env.prefs = &prefs;
        env.secureStore = &secrets;
        env.backend = BackendConfig::at(backend.baseUrl(), backend.publishableKey());
        env.instancePort = freePort();
        env.random = secureRandom();
        env.version = QStringLiteral("1.0.0");
        env.logFolder = logs.path();
        // The environment holds plain pointers to members of this object, so Start must stay where
        // it is and outlive `startup`.
        env.window = &window;
        env.trayIcon = &tray;
        env.makeSounds = [] { return std::make_unique<Quiet>(); };
        env.makeNotifier = [] { return std::make_unique<Quiet>(); };
        env.runRootView = [this](const AppServices &s) {
            CompanionDriver::Inputs in;
            in.controller = s.companionController;
            in.state = s.state;
            in.devicePrefs = s.devicePrefs;
            in.feed = s.companionFeed;
            in.reminders = s.reminderCenter;
            in.zorliEnabled = [] { return false; };
            driver = std::make_unique<CompanionDriver>(std::move(in), new QWidget);
        };
        // Quitting must not end the test process; the tests look for "destroy" in the window's
        // calls instead.
        env.exit = [](int) {};
        startup = std::make_unique<AppStartup>(std::move(env));
    }
    ~Start()
    {
        // The driver holds pointers to services that belong to the start-up, so it goes first.
        // Left to the members' own order, `startup`, declared last, would be destroyed before it.
        driver.reset();
        startup.reset();
    }
    CompanionController &controller() const { return *startup->services().companionController; }
    // Lets queued evaluations of the driver and replies of the backend arrive, until `done` holds.
    void settle(VirtualTime &time, std::function<bool()> done = [] { return true; })
    {
        runTask(
            [](VirtualTime &t, std::function<bool()> d) -> QCoro::Task<void> {
                for (int i = 0; i < 40; ++i) {
                    co_await t.sleep(0.25);
                    if (d())
                        break;
                }
            }(time, std::move(done)),
            &time);
    }

    // The fakes are declared before the driver and the start-up, so they are destroyed after both.
    MemorySecureStore secrets;
    MemoryPrefs prefs;
    QTemporaryDir logs;
    Window window;
    Tray tray;
    std::unique_ptr<CompanionDriver> driver;
    std::unique_ptr<AppStartup> startup;
};

TEST_F(CompanionStartupTest, SignedInTheAppFloatsClosingKeepsItAndTheTrayOpensAndQuits)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Start app(*backend, time, user);
    runTask(app.startup->run(), &time);
    app.settle(time);
    ASSERT_EQ(app.startup->services().state->phase(), Phase::ready);
    CompanionController &controller = app.controller();
    EXPECT_TRUE(controller.trayUp());
    // Floating start: the window is put away, the companions stay.
    EXPECT_EQ(controller.mode(), CompanionMode::floating);
    EXPECT_FALSE(controller.panelOpen());
    EXPECT_NE(controller.current(), DesiredWindow::normal());

    // The close button leaves the program running on the desktop.
    ASSERT_TRUE(app.window.close);
    app.window.close();
    app.settle(time);
    EXPECT_FALSE(app.window.calls.contains(QStringLiteral("destroy")));

    // "Open Vimbo Zorli" shows the panel in the overlay below the top bar.
    app.window.calls.clear();
    // The call list was emptied just before, so the "focus" found below comes from this choice and
    // not from the start.
    app.tray.choose(QStringLiteral("open"));
    app.settle(time);
    EXPECT_TRUE(controller.panelOpen());
    EXPECT_EQ(controller.current(), DesiredWindow::overlay(false));
    EXPECT_TRUE(app.window.calls.contains(QStringLiteral("focus")));
    EXPECT_EQ(controller.overlay(), (Box{0, 25, 1440, 875}));

    // Put away, the panel is not opened again by itself.
    controller.closePanel();
    app.settle(time);
    // An id that belongs to nobody gives the state something to do, and the settle after it gives
    // the driver a chance to reopen the panel wrongly.
    runTask(app.startup->services().state->playMissed(QStringLiteral("NOBODY")), &time);
    app.settle(time);
    EXPECT_FALSE(controller.panelOpen());

    app.tray.choose(QStringLiteral("quit"));
    // Quitting may take several turns, so this waits for the window to be destroyed instead of
    // stopping after one step.
    app.settle(time, [&] { return app.window.calls.contains(QStringLiteral("destroy")); });
    EXPECT_TRUE(app.window.calls.contains(QStringLiteral("destroy")));
    EXPECT_FALSE(app.startup->services().state->looping());
}

// The window made anew for the panel loses the keyboard on the way: that is not the user going to
// another app, and the panel stays. Once the panel had the keyboard, losing it puts the panel away.
TEST_F(CompanionStartupTest, ThePanelStaysThroughTheChangeOfFormAndGoesWhenAnotherAppComesToTheFront)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Start app(*backend, time, user);
    runTask(app.startup->run(), &time);
    app.settle(time);
    CompanionController &controller = app.controller();
    // Set before the panel opens: the window has not yet had the keyboard in its new form.
    app.window.focused = false;
    app.tray.choose(QStringLiteral("open"));
    app.settle(time);
    ASSERT_TRUE(controller.panelOpen());

    app.startup->deactivatedHook();
    app.settle(time);
    EXPECT_TRUE(controller.panelOpen());
    EXPECT_EQ(controller.current(), DesiredWindow::overlay(false));

    app.window.focused = true;
    // The same hook as before; only `focused` differs, and that alone decides whether the panel
    // closes. The app then falls back to floating, not to the ordinary window.
    app.startup->deactivatedHook();
    app.settle(time);
    EXPECT_FALSE(controller.panelOpen());
    EXPECT_EQ(controller.mode(), CompanionMode::floating);
}

// A Couch room brings the app forward and moves it into the ordinary window; the app started on the
// desktop does not take it back to the panel.
TEST_F(CompanionStartupTest, AnAppStartedOnTheDesktopStaysInTheWindowARoomAskedFor)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Start app(*backend, time, user);
    runTask(app.startup->run(), &time);
    app.settle(time);
    CompanionController &controller = app.controller();
    // Without a floating start, the normal mode at the end would prove nothing.
    ASSERT_EQ(controller.mode(), CompanionMode::floating);
    app.tray.choose(QStringLiteral("open"));
    app.settle(time);
    ASSERT_TRUE(controller.panelOpen());

    // The room's two steps in order; the settle after them lets the driver evaluate again, which
    // is when it could pull the app back to the panel.
    runTask(controller.openApp(), &time);
    controller.toWindow();
    app.settle(time);
    EXPECT_EQ(controller.mode(), CompanionMode::normal);
    EXPECT_FALSE(controller.panelOpen());
    EXPECT_EQ(controller.current(), DesiredWindow::normal());
}

TEST_F(CompanionStartupTest, TheTraysMenuNamesTheFriendsAndSendsThem)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    // Menus in Qt read "&" as a shortcut mark; the label must reach the tray with its single,
    // unescaped "&".
    const TestUser friendUser = backend->createRegisteredUser(QStringLiteral("Tom & Jerry"));
    // Made friends before the app starts, so its first load already brings the friend.
    backend->makeFriends(user, friendUser);
    Start app(*backend, time, user);
    runTask(app.startup->run(), &time);
    app.settle(time);
    const auto hug = std::find_if(app.tray.menu.begin(), app.tray.menu.end(), [](const TrayMenuItem &item) {
        return item.label == QStringLiteral("Send a hug to…");
    });
    ASSERT_NE(hug, app.tray.menu.end());
    // Asserted before first(), which must not be called on an empty list.
    ASSERT_EQ(hug->items.size(), 1);
    EXPECT_EQ(hug->items.first().label, QStringLiteral("Tom & Jerry"));
    // Both sides are lowered, so the letter case of the id does not matter.
    EXPECT_EQ(hug->items.first().key.toLower(), (QStringLiteral("hug:") + friendUser.id).toLower());
}

} // namespace
