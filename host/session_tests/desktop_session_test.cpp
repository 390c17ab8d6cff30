// The program itself on a desktop of its own, signed in against the local backend: Xvfb with no
// window manager, a private session bus with a keyring and a status-notifier watcher.

#include "app/companion/panel_geometry.h"
#include "app/state/app_state.h"
#include "host/session_tests/private_desktop.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/relay_proxy.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zq {
namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

xcb_connection_t *connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

QByteArray textProperty(xcb_window_t window, const char *name)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QByteArray text;
    if (reply)
        text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return text;
}

QList<xcb_atom_t> atomsProperty(xcb_window_t window, const char *name)
{
    QList<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return atoms;
}

// The program's mapped top-level window, or none.
xcb_window_t programWindow()
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr);
    xcb_window_t found = XCB_NONE;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (viewable && textProperty(children[i], "_NET_WM_NAME") == "Vimbo Zorli")
                found = children[i];
        }
    }
    free(tree);
    return found;
}

QRect geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
    const QRect bounds = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    free(reply);
    return bounds;
}

// The largest rectangle of the window's input shape: the top of the panel once it shows, with the
// pointer away from it (over the panel, the whole window takes clicks). The server keeps a shape
// as bands, so the panel's rows beside a companion come as other rectangles.
QRect largestInput(xcb_window_t window)
{
    QRect widest;
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        connection(), xcb_shape_get_rectangles(connection(), window, XCB_SHAPE_SK_INPUT), nullptr);
    if (reply) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            if (qint64(r[i].width) * r[i].height > area(widest))
                widest = QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    free(reply);
    return widest;
}

// What the screen shows inside `area`.
QImage screenshot(const QRect &area)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection(),
        xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    QImage image;
    if (reply && reply->depth == 24)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
    free(reply);
    return image;
}

void pointer(uint8_t type, QPoint at = {})
{
    if (type == XCB_MOTION_NOTIFY)
        xcb_test_fake_input(connection(), type, 0, XCB_CURRENT_TIME, root(), int16_t(at.x()), int16_t(at.y()), 0);
    else
        xcb_test_fake_input(connection(), type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection());
}

// A person drags from `from` by `by`, in small steps a moment apart, as a hand does.
void drag(QPoint from, QPoint by)
{
    pointer(XCB_MOTION_NOTIFY, from);
    QTest::qWait(300);
    pointer(XCB_BUTTON_PRESS);
    QTest::qWait(50);
    for (int step = 1; step <= 10; ++step) {
        pointer(XCB_MOTION_NOTIFY, from + by * step / 10);
        QTest::qWait(30);
    }
    pointer(XCB_BUTTON_RELEASE);
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

// Signs in on this computer as the program would: the session goes to the keyring under the
// program's own install id, and the program's next start finds it.
void signIn(const LocalBackend &backend, const QString &baseUrl, const TestUser &user)
{
    SystemClock clock;
    QtTimers timers;
    const BackendConfig config = BackendConfig::at(baseUrl, backend.publishableKey());
    KeychainStore keychain;
    SecureSessionStore sessions(keychain);
    AccountAuth auth(config, sessions, clock, timers);
    auto factory = [&](TokenProvider tokens) {
        return std::make_shared<RelayClient>(config, clock, timers, QStringLiteral("Desk"), kInstall, std::move(tokens));
    };
    AppState state(auth, Catalogue::loadDefault(), factory, clock, timers);
    runTask(state.start());
    ASSERT_TRUE(runTask(state.signIn(user.email, user.password)));
    state.dispose();
    QSettings prefs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VimboZorli/vimbozorli.conf"), QSettings::IniFormat);
    prefs.setValue(QStringLiteral("zq.installId"), kInstall);
}

// The program as a user starts it, against `backend`, with a single-instance port of its own
// (whatever copy of the app runs beside the test); killed at the end if it still runs.
struct Program {
    explicit Program(const QString &backend)
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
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

// Signed out, the program shows its ordinary window, the sign-in page; quitting from the tray ends
// it cleanly. (It runs before the test below puts a session in the keyring.)
TEST(DesktopSession, SignedOutItShowsItsOrdinaryWindowAndQuitsCleanly)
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
    EXPECT_TRUE(program.quit(tray));
}

// Signed in on a desktop with a tray, the program lives on the desktop: the overlay over the whole
// screen, sticky, above the others, out of the taskbar, letting clicks through where it is empty.
// The tray opens the app there as a panel that its title bar moves. Quitting from the tray ends the
// program after it told the relay it went offline, and cleanly: the app's parts end while the
// host's window, services and channels still exist.
TEST(DesktopSession, SignedInItLivesOnTheDesktopOpensAsAMovablePanelAndQuitGoesOfflineFirst)
{
    LocalBackend backend;
    SystemClock clock;
    RelayProxy proxy(backend, clock);
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    signIn(backend, proxy.baseUrl(), ada);
    WatcherThread watcher;
    Program program(proxy.baseUrl());
    ASSERT_TRUE(program.process.waitForStarted(10000));
    const QString pictures = outputDir(QStringLiteral("desktop"));

    // Qt makes the window's native side afresh for the translucent overlay, so each check looks the
    // window up again.
    ASSERT_TRUE(waitFor([&] { return geometry(programWindow()) == kScreen; }));
    EXPECT_TRUE(wasAsked(proxy, "v2/sync"));
    const QList<xcb_atom_t> states = atomsProperty(programWindow(), "_NET_WM_STATE");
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
    pointer(XCB_MOTION_NOTIFY, away);
    QRect panel;
    ASSERT_TRUE(waitFor([&] {
        panel = largestInput(programWindow());
        return panel.width() >= 400 && panel.width() < kScreen.width();
    }));
    EXPECT_EQ(geometry(programWindow()), kScreen);
    QTest::qWait(1000); // the panel's first paint settles
    screenshot(kScreen).save(pictures + QStringLiteral("/panel_among_companions.png"));

    // Its title bar moves it.
    const QPoint by(-120, -40);
    drag(QPoint(panel.center().x(), panel.top() + int(PanelGeometry::kTitleBarHeight) / 2), by);
    pointer(XCB_MOTION_NOTIFY, away);
    EXPECT_TRUE(waitFor([&] { return largestInput(programWindow()).topLeft() == panel.topLeft() + by; }, 5000))
        << "panel at " << largestInput(programWindow()).x() << "," << largestInput(programWindow()).y() << ", was "
        << panel.x() << "," << panel.y();
    screenshot(kScreen).save(pictures + QStringLiteral("/panel_moved.png"));

    EXPECT_TRUE(program.quit(tray));
    EXPECT_TRUE(wasAsked(proxy, "v2/offline"));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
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
