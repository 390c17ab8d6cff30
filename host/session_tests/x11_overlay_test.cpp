// The desktop companions on a real X server: this program starts its own Xvfb of 1440 by 900 with a
// compositor, signs in to the local backend as a user with one friend, and runs the overlay in the
// host's window over the channels and the pointer watcher the host program uses. Clicks are sent
// with XTest, so they land where the server's input shape lets them.
#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/companion/views/companion_overlay.h"
#include "app/companion/views/mini_chat.h"
#include "app/shell/window_manager_host.h"
#include "app/state/app_state.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/theme.h"
#include "host/host_channels.h"
#include "host/login_item.h"
#include "host/main_window.h"
#include "host/raw_motion_watcher.h"
#include "host/qt_window_manager.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/x11_probe.h"
#include "platform/method_channel.h"
#include "platform/screen_information.h"
#include "zq_api/backend_config.h"
#include "zq_core/clock.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>


#include <gtest/gtest.h>


namespace zq {
namespace {

using namespace zq::testing;

// A press and a release where the pointer is.
void click()
{
    press();
    release();
}


class Presses final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

// The desktop beneath: a gradient with a window on it.
class Desktop final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(0x3A, 0x5B, 0x8C));
        sky.setColorAt(1, QColor(0xC9, 0x8B, 0xB9));
        p.fillRect(rect(), sky);
        p.fillRect(QRect(260, 140, 760, 480), QColor(0xF4, 0xF4, 0xF6));
        p.fillRect(QRect(260, 140, 760, 30), QColor(0x44, 0x44, 0x4C));
    }
};

TEST(X11Overlay, AFriendPeeksAtTheBottomAClickOpensTheChatAndBesideItReachesTheWindowBeneath)
{
    testing::LocalBackend backend(testing::LocalBackendOptions::withHold(1));
    const testing::TestUser me = backend.createRegisteredUser(QStringLiteral("Kim"));
    const testing::TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(me, bo);

    SystemClock clock;
    QtTimers timers;
    const BackendConfig config = BackendConfig::at(backend.baseUrl(), backend.publishableKey());
    MemorySecureStore secrets;
    SecureSessionStore sessions(secrets);
    AccountAuth auth(config, sessions, clock, timers);
    AppState state(auth, Catalogue::loadDefault(), testing::testRelayFactory(config, clock, timers), clock, timers);
    testing::runTask(state.start());
    ASSERT_TRUE(testing::runTask(state.signIn(me.email, me.password)));
    ASSERT_TRUE(testing::pumpUntil([&] { return !state.friends().isEmpty(); }, 20000));
    MemoryPrefs prefs;
    DevicePrefs devicePrefs(prefs);
    CompanionFeed feed(timers);

    Desktop desktop;
    desktop.setGeometry(0, 0, 1440, 900);
    desktop.show();
    Presses below;
    desktop.windowHandle()->installEventFilter(&below);

    // The host's side: its window, its channels and its pointer watcher.
    QTemporaryDir autostart;
    MessengerPair messengers;
    MainWindow main(clock, timers, pointerWatcherFactory());
    main.resize(1040, 720);
    main.winId();
    std::unique_ptr<zq::WindowManager> manager = makeWindowManager();
    manager->attach(main.windowHandle());
    HostChannels channels(messengers.host(), &main, LoginItem(autostart.path(), QStringLiteral("/bin/true")), nullptr);
    channels.open();
    std::unique_ptr<ScreenInformation> screens = makeScreenInformation();
    WindowManagerHost host(&main, manager.get(), screens.get(), &messengers.app());

    CompanionController controller(&host, timers);
    CompanionOverlay::Inputs in;
    in.controller = &controller;
    in.state = &state;
    in.devicePrefs = &devicePrefs;
    in.feed = &feed;
    auto *overlay = new CompanionOverlay(in);
    theme().apply(overlay);
    main.setContent(overlay);
    testing::runTask(controller.init());
    controller.apply(DesiredWindow::overlay(false));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    const QString boId = bo.id.toUpper();
    const auto boCharacter = [&]() -> std::optional<CompanionLayout::Character> {
        for (const CompanionLayout::Character &c : overlay->layout().characters)
            if (c.id == boId)
                return c;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return boCharacter().has_value(); }, 10000));
    const CompanionLayout::Character bob = *boCharacter();
    EXPECT_EQ(bob.edge, DockEdge::bottom);
    EXPECT_TRUE(bob.peek);
    const QPoint origin(int(controller.overlay().x), int(controller.overlay().y));
    // The window shrinks to what it shows once the overlay settles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.view().has_value(); }, 5000));
    QTest::qWait(300);
    const QImage resting = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    resting.save(testing::outputDir(QStringLiteral("companion")) + QStringLiteral("/x11_overlay_resting.png"));
    // Bo's visible half is painted over the desktop; above where it peeks, the desktop shows.
    const QPoint onBo = origin + bob.visible.center().toPoint();
    const QColor above = resting.pixelColor(origin + QPoint(int(bob.visible.center().x()), int(bob.box.top()) - 60));
    EXPECT_GT(above.blue(), above.green()) << "the gradient shows through";

    // Beside Bo: the click passes to the window beneath.
    pointTo(QPoint(700, 700));
    QTest::qWait(400);
    click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return below.count == 1; }, 3000));
    EXPECT_FALSE(overlay->miniChat());

    // On Bo: the pointer check makes the window take the click, and the mini chat opens.
    pointTo(onBo);
    QTest::qWait(400);
    click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->miniChat() != nullptr; }, 3000));
    EXPECT_EQ(below.count, 1);
    QTest::qWait(700);
    const QImage chat = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    chat.save(testing::outputDir(QStringLiteral("companion")) + QStringLiteral("/x11_overlay_mini_chat.png"));

    controller.dispose();
    testing::runTask(state.goOffline());
    state.dispose();
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    // Our own display, whatever the caller has, with a compositor.
    zq::testing::PrivateDesktop desktop;
    if (!desktop.start(true, false, true))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    zq::Theme::loadFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
