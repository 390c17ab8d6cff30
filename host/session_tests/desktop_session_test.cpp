// The program itself on a desktop of its own, signed in against the local backend: Xvfb with no
// window manager, a private session bus with a keyring and a status-notifier watcher.

#include "app/companion/panel_geometry.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/running_program.h"
#include "host/session_tests/sign_in_here.h"
#include "host/session_tests/x11_probe.h"
#include "zq_core/clock.h"
#include "zq_testing/free_port.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/relay_proxy.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zq {
namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

// The largest rectangle of the window's input shape: the top of the panel once it shows, with the
// pointer away from it (over the panel, the whole window takes clicks). The server keeps a shape
// as bands, so the panel's rows beside a companion come as other rectangles.
QRect largestInput(xcb_window_t window)
{
    QRect largest;
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    for (const QRect &rect : inputShape(window))
        if (area(rect) > area(largest))
            largest = rect;
    return largest;
}

// What a window manager sends when the user closes a window.
void closeWindow(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection());
}

// A person drags from `from` by `by`, in small steps a moment apart, as a hand does.
void drag(QPoint from, QPoint by)
{
    pointTo(from);
    QTest::qWait(300);
    press();
    QTest::qWait(50);
    for (int step = 1; step <= 10; ++step) {
        pointTo(from + by * step / 10);
        QTest::qWait(30);
    }
    release();
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

// The program as a user starts it, against `backend`, with a single-instance port of its own
// (whatever copy of the app runs beside the test); killed at the end if it still runs.
struct Program {
    explicit Program(const QString &backend)
    {
        const quint16 port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZQ_BACKEND_URL"), backend);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ZQ_HOST_PROGRAM), {QStringLiteral("--instance-port"), QString::number(port)});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Quits through the tray, as a user does; true once it has ended cleanly.
    bool quit(const QString &tray)
    {
        if (!chooseTrayMenuItem(tray, QStringLiteral("Quit Vimbo Zorli"))) {
            ADD_FAILURE() << "no quit in " << trayMenuLabels(tray).join(u'|').toStdString();
            return false;
        }
        if (!waitFor([&] { return process.state() == QProcess::NotRunning; })) {
            ADD_FAILURE() << "still running";
            return false;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QProcess process;
};

bool wasAsked(const RelayProxy &proxy, const char *path)
{
    return std::any_of(proxy.requests().cbegin(), proxy.requests().cend(),
                       [path](const RelayProxy::Request &r) { return r.path.startsWith(QLatin1String(path)); });
}

const QRect kScreen(0, 0, 1440, 900);

// Signed out, the program shows its ordinary window, the sign-in page, with its tray icon up;
// closing the window ends the program cleanly. (It runs before the test below puts a session in the keyring.)
TEST(DesktopSession, SignedOutItShowsItsOrdinaryWindowAndClosingItQuits)
{
    LocalBackend backend;
    WatcherThread watcher;
    Program program(backend.baseUrl());
    ASSERT_TRUE(program.process.waitForStarted(10000));
    QRect ordinary;
    ASSERT_TRUE(waitFor([&] { return (ordinary = geometry(programWindow())).width() > 100; }));
    EXPECT_LT(ordinary.width(), kScreen.width());
    // Once painted: more than a plain fill.
    QImage shown;
    EXPECT_TRUE(waitFor([&] {
        shown = screenshot(ordinary);
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); y += 7)
            for (int x = 0; x < shown.width(); x += 7)
                colours.insert(shown.pixel(x, y));
        return colours.size() > 20;
    }));
    shown.save(outputDir(QStringLiteral("desktop")) + QStringLiteral("/ordinary_window.png"));
    ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }));
    const QString tray = watcher.items().first();
    ASSERT_TRUE(waitFor([&] { return trayMenuLabels(tray).contains(QStringLiteral("Quit Vimbo Zorli")); }));

    // Signed out, closing the window quits: there is nothing to keep on the desktop.
    closeWindow(programWindow());
    ASSERT_TRUE(waitFor([&] { return program.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

// Signed in on a desktop with a tray, the program lives on the desktop: the overlay over the whole
// screen, sticky, above the others, out of the taskbar, letting clicks through where it is empty.
// The tray opens the app there as a panel that its title bar moves and its red light puts away,
// leaving the program on the desktop. Quitting from the tray ends the
// program after it told the relay it went offline, and cleanly: the app's parts end while the
// host's window, services and channels still exist.
TEST(DesktopSession, SignedInItLivesOnTheDesktopOpensAsAMovablePanelAndQuitGoesOfflineFirst)
{
    LocalBackend backend;
    SystemClock clock;
    RelayProxy proxy(backend, clock);
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    ASSERT_TRUE(signInHere(backend, proxy.baseUrl(), ada, kInstall));
    WatcherThread watcher;
    Program program(proxy.baseUrl());
    ASSERT_TRUE(program.process.waitForStarted(10000));
    const QString pictures = outputDir(QStringLiteral("desktop"));

    // Qt makes the window's native side afresh for the translucent overlay, so each check looks the
    // window up again.
    ASSERT_TRUE(waitFor([&] { return geometry(programWindow()) == kScreen; }));
    EXPECT_TRUE(wasAsked(proxy, "v2/sync"));
    const QList<quint32> states = property(programWindow(), "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"})
        EXPECT_TRUE(states.contains(atom(state))) << state;
    EXPECT_EQ(program.process.state(), QProcess::Running);
    // Clicks on the empty desktop pass through it.
    EXPECT_TRUE(waitFor([&] { return largestInput(programWindow()).width() < kScreen.width(); }));

    ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }));
    const QString tray = watcher.items().first();
    ASSERT_TRUE(waitFor([&] { return trayMenuLabels(tray).contains(QStringLiteral("Open Vimbo Zorli")); }));
    QTest::qWait(1000); // the overlay's first paint settles
    screenshot(kScreen).save(pictures + QStringLiteral("/desktop_form.png"));

    // The tray opens the app as the floating panel, in the overlay still over the whole screen.
    ASSERT_TRUE(chooseTrayMenuItem(tray, QStringLiteral("Open Vimbo Zorli")));
    const QPoint away(3, 3);
    pointTo(away);
    QRect panel;
    // Until the window has grown back over the screen, its input is the companions' small view,
    // which on a slow machine can look like a panel.
    ASSERT_TRUE(waitFor([&] {
        panel = largestInput(programWindow());
        return geometry(programWindow()) == kScreen && panel.width() >= 400 && panel.width() < kScreen.width();
    }));
    QTest::qWait(1000); // the panel's first paint settles
    screenshot(kScreen).save(pictures + QStringLiteral("/panel_among_companions.png"));

    // Its title bar moves it.
    const QPoint by(-120, 40);
    drag(QPoint(panel.center().x(), panel.top() + int(PanelGeometry::kTitleBarHeight) / 2), by);
    pointTo(away);
    EXPECT_TRUE(waitFor([&] { return largestInput(programWindow()).topLeft() == panel.topLeft() + by; }, 5000))
        << "panel at " << largestInput(programWindow()).x() << "," << largestInput(programWindow()).y() << ", was "
        << panel.x() << "," << panel.y();
    screenshot(kScreen).save(pictures + QStringLiteral("/panel_moved.png"));

    // The panel's red light puts it away; the program stays on the desktop.
    const QRect moved = largestInput(programWindow());
    pointTo(moved.topLeft() + QPoint(18, int(PanelGeometry::kTitleBarHeight) / 2));
    QTest::qWait(300);
    press();
    release();
    pointTo(away);
    EXPECT_TRUE(waitFor([&] { return largestInput(programWindow()).width() < 400; }, 5000));
    EXPECT_EQ(geometry(programWindow()), kScreen);
    EXPECT_EQ(program.process.state(), QProcess::Running);

    EXPECT_TRUE(program.quit(tray));
    EXPECT_TRUE(wasAsked(proxy, "v2/offline"));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateHome home;
    zq::testing::PrivateDesktop desktop;
    if (!desktop.start(true, true))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli-desktop-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
