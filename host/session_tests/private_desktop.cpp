/*
 * Builds a throwaway desktop out of child processes and plays the part of a panel towards tray
 * icons. The bus comes first, then the X server with its window manager, compositor and tray host,
 * then the keyring. The addresses of the bus and the display go into this process's environment,
 * where later children and the X polling helper find them, so that order must hold. Separately, a
 * watcher thread collects tray icons over D-Bus, and the menu functions run gdbus and parse the
 * text it prints.
 */
#include "host/session_tests/private_desktop.h"

#include "zq_testing/x_server.h"

#include <QDBusConnection>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace zq::testing {

// Returns a copy taken under the lock, because D-Bus calls add entries on the watcher's thread
// while a test may ask from another.
QStringList StatusNotifierWatcher::items() const
{
    QMutexLocker lock(&_mutex);
    return _registered;
}

// Appends in order of arrival. A service that registers twice is listed twice, and nothing takes
// an entry out again.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    QMutexLocker lock(&_mutex);
    _registered << service;
}

// Blocks until run() has set up the watcher, so icons created after this constructor find it on
// the bus and items() has an object to ask.
WatcherThread::WatcherThread()
{
    start();
    _ready.acquire();
}

// A QThread must not be destroyed while it runs: quit() ends the loop in run(), and wait() lets
// its clean-up finish first.
WatcherThread::~WatcherThread()
{
    quit();
    wait();
}

QStringList WatcherThread::items() const
{
    return _watcher ? _watcher->items() : QStringList();
}

void WatcherThread::run()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
    // Lives on this thread's stack and belongs to this thread, so the loop in exec() delivers the
    // D-Bus calls to it.
    StatusNotifierWatcher own;
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &own, QDBusConnection::ExportAllContents);
    // The name is taken after the object is registered, so a client that sees the name can already
    // call the object.
    bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    _watcher = &own;
    _ready.release();
    exec();
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // Cleared before `own` goes out of scope, so that items() returns an empty list from then on.
    _watcher = nullptr;
}

namespace {

// Runs gdbus against a menu; the answer may come from this process's own loop, so it keeps running.
QString gdbus(const QString &service, const QStringList &call)
{
    QProcess process;
    process.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                       QStringLiteral("--dest"), service, QStringLiteral("--object-path"),
                                                       QStringLiteral("/MenuBar"), QStringLiteral("--method")} +
                                               call);
    // Waits by running the event loop; QProcess::waitForFinished would block it, and a menu served
    // by this process could then never answer. After ten seconds the result is empty, which the
    // callers see as a menu without items.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Item {
    int id;
    QString label;
};

// Asks for the whole menu below the root (parent 0, depth -1, an empty list for all properties)
// and picks the items out of the printed reply. Submenu entries come in the same flat list, in the
// order printed.
QList<Item> menuItems(const QString &service)
{
    // The "--" keeps gdbus from taking the -1 that follows for an option.
    const QString text = gdbus(service, {QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("--"),
                                         QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    QList<Item> found;
    // Matches an item such as <(3, {'label': <'_Quit'>}, giving the id 3 and the text between the
    // braces. The root is not printed as a variant, so it has no "<" before it and is not matched.
    static const QRegularExpression item(QStringLiteral("<\\((\\d+), \\{([^{}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("'label': <'((?:[^'\\\\]|\\\\.)*)'>"));
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QRegularExpressionMatch named = label.match(match.captured(2));
        // Entries without a label, such as separators, are left out.
        if (!named.hasMatch())
            continue;
        // As a panel shows it: "_" marks the shortcut letter, "__" is an underscore.
        QString shown = named.captured(1);
        // The double underscore is parked as \x01 while single ones are removed: "_Save__as"
        // becomes "_Save\x01as", then "Save\x01as", then "Save_as". Removing first would lose
        // both.
        shown.replace(QStringLiteral("__"), QStringLiteral("\x01")).remove(QLatin1Char('_'));
        found.append({match.captured(1).toInt(), shown.replace(QStringLiteral("\x01"), QStringLiteral("_"))});
    }
    return found;
}

} // namespace

QStringList trayMenuLabels(const QString &service)
{
    QStringList labels;
    for (const Item &item : menuItems(service))
        labels << item.label;
    return labels;
}

// Reads the menu anew on each call, so the id belongs to the menu as it is now. True means that
// the label was found; the outcome of the click call is not part of the result.
bool chooseTrayMenuItem(const QString &service, const QString &label)
{
    for (const Item &item : menuItems(service)) {
        if (item.label != label)
            continue;
        gdbus(service, {QStringLiteral("com.canonical.dbusmenu.Event"), QString::number(item.id),
                        QStringLiteral("'clicked'"), QStringLiteral("<0>"), QStringLiteral("0")});
        return true;
    }
    return false;
}

using zq::testing::firstLine;

// Changes the environment of the whole process, so it has to be constructed before anything reads
// these variables or starts a child that should inherit them.
PrivateHome::PrivateHome()
{
    const QString home = _dir.path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.toUtf8());
}

namespace {

// Polls the display on a connection of its own (no QGuiApplication may exist yet) until `ready`
// holds, for up to ten seconds.
bool waitOnDisplay(const std::function<bool(xcb_connection_t *, xcb_window_t)> &ready)
{
    // With a null name xcb takes the display from DISPLAY, which must be set by now. A failed
    // connection still comes back as an object, so it is disconnected on that path too.
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    bool done = false;
    if (!xcb_connection_has_error(x)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        for (int attempt = 0; attempt < 200 && !done; ++attempt) {
            done = ready(x, root);
            if (!done)
                QThread::msleep(50);
        }
    }
    xcb_disconnect(x);
    return done;
}

// The 0 asks the server to create the atom if it does not exist yet, so a name that no program has
// used still gives a valid atom, just one without a property or owner. XCB_ATOM_NONE is returned
// only when there is no reply.
xcb_atom_t internAtom(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

bool rootHasProperty(xcb_connection_t *x, xcb_window_t root, const char *name)
{
    // Reads at most one 32-bit unit. A property that is missing or not of type WINDOW gives a
    // length of 0, while a window id gives 4.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, internAtom(x, name), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool has = reply && xcb_get_property_value_length(reply) > 0;
    free(reply);
    return has;
}

bool selectionOwned(xcb_connection_t *x, const char *name)
{
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, internAtom(x, name)), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

// Asks politely, then kills after five seconds, and waits again so that the process is gone on
// return. A process that was never started returns at once.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// In pixels. trayPanelArea() and the options of both tray hosts use it, so the reported area
// matches the panel that is drawn.
constexpr int kTrayPanelHeight = 32;

} // namespace

WindowManager windowManagerFromEnvironment()
{
    return qgetenv("ZQ_WINDOW_MANAGER") == "openbox" ? WindowManager::Openbox : WindowManager::None;
}

PrivateDesktop::~PrivateDesktop()
{
    // Clients stop before what they connect to: the keyring before the bus, and the tray,
    // compositor and window manager before the X server.
    for (QProcess *process : {&_keyring, &_tray, &_compositor, &_windowManager, &_bus, &_server})
        stop(*process);
}

bool PrivateDesktop::start(bool display, bool keyring, bool compositor)
{
    DesktopSetup setup;
    // A default QSize counts as empty, which makes the other start() skip the X server and all
    // that draws on it.
    if (!display)
        setup.screen = QSize(); // only the bus (and keyring), for tests that draw offscreen
    setup.keyring = keyring;
    setup.compositor = compositor;
    return start(setup);
}

QRect PrivateDesktop::trayPanelArea() const
{
    if (_setup.tray == TrayPanel::None || _setup.screen.isEmpty())
        return {};
    // On the default 1440 by 900 screen this is 32 pixels high, starting at y = 868.
    return QRect(0, _setup.screen.height() - kTrayPanelHeight, _setup.screen.width(), kTrayPanelHeight);
}

QColor PrivateDesktop::trayPanelColour() const
{
    switch (_setup.tray) {
    case TrayPanel::Dark:
        return QColor(0x20, 0x22, 0x28);
    case TrayPanel::Light:
        return QColor(0xee, 0xee, 0xec);
    case TrayPanel::None:
        break;
    }
    return {};
}

bool PrivateDesktop::startWindowManager(WindowManager manager)
{
    if (manager == WindowManager::None)
        return true;
    // Openbox's own defaults, whatever the machine's user configured.
    _windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                                                    QStringLiteral("/etc/xdg/openbox/rc.xml")});
    // A started process is not yet a working manager, so this also waits for the root window
    // property by which a running manager announces itself.
    if (!_windowManager.waitForStarted(5000) ||
        !waitOnDisplay([](xcb_connection_t *x, xcb_window_t root) { return rootHasProperty(x, root, "_NET_SUPPORTING_WM_CHECK"); })) {
        std::fprintf(stderr, "The window manager did not start.\n");
        return false;
    }
    return true;
}

bool PrivateDesktop::startTray(TrayPanel panel)
{
    // The old host must be gone first, or the wait at the end could see its hold on the tray
    // selection and take it for the new one.
    stop(_tray);
    // Set before the colour is read below, because trayPanelColour() goes by _setup.
    _setup.tray = panel;
    if (panel == TrayPanel::None)
        return true;
    _tray.setStandardOutputFile(QProcess::nullDevice());
    _tray.setStandardErrorFile(QProcess::nullDevice());
    // A name such as "#202228". tint2 takes it as it is, while trayer gets "0x202228".
    const QString colour = trayPanelColour().name();
    if (_setup.windowManager == WindowManager::None) {
        // tint2 waits for a window manager before it shows anything; trayer does not.
        _tray.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                     QStringLiteral("--widthtype"), QStringLiteral("percent"), QStringLiteral("--width"),
                     QStringLiteral("100"), QStringLiteral("--height"), QString::number(kTrayPanelHeight),
                     QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                     QStringLiteral("0"), QStringLiteral("--tint"), QStringLiteral("0x") + colour.mid(1),
                     QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                     QStringLiteral("true")});
    } else {
        // The panel holds only the tray, opaque (no see-through even under a compositor), so a
        // screenshot of it shows the icons on the panel's own colour.
        const QString rc = _config.filePath(QStringLiteral("tint2rc"));
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Every %1 becomes the colour and %2 the height, then "%%" becomes a plain percent sign:
        // "100%% %2" ends as "100% 32".
        file.write(QStringLiteral("rounded = 0\n"
                                  "border_width = 0\n"
                                  "background_color = %1 100\n"
                                  "border_color = %1 100\n"
                                  "panel_items = S\n"
                                  "panel_size = 100%% %2\n"
                                  "panel_margin = 0 0\n"
                                  "panel_padding = 4 0 4\n"
                                  "panel_position = bottom center horizontal\n"
                                  "panel_background_id = 1\n"
                                  "panel_layer = top\n"
                                  "panel_dock = 0\n"
                                  "strut_policy = follow_size\n"
                                  "disable_transparency = 1\n"
                                  "autohide = 0\n"
                                  "systray_padding = 4 4 6\n"
                                  "systray_background_id = 0\n"
                                  "systray_sort = ascending\n"
                                  "systray_icon_size = 22\n")
                       .arg(colour)
                       .arg(kTrayPanelHeight)
                       .replace(QStringLiteral("%%"), QStringLiteral("%"))
                       .toUtf8());
        // Closing flushes the text to disk, so tint2 finds a complete file when it starts.
        file.close();
        _tray.start(QStringLiteral("tint2"), {QStringLiteral("-c"), rc});
    }
    if (!_tray.waitForStarted(5000) ||
        !waitOnDisplay([](xcb_connection_t *x, xcb_window_t) { return selectionOwned(x, "_NET_SYSTEM_TRAY_S0"); })) {
        std::fprintf(stderr, "The tray host did not start.\n");
        return false;
    }
    return true;
}

bool PrivateDesktop::start(const DesktopSetup &setup)
{
    _setup = setup;
    // With --nofork the daemon stays the child that stop() can end, and --print-address=1 makes it
    // write its address to standard output, where firstLine picks it up.
    _bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    const QByteArray address = _bus.waitForStarted(10000) ? firstLine(_bus) : QByteArray();
    if (address.isEmpty()) {
        std::fprintf(stderr, "The session bus did not start.\n");
        return false;
    }
    // Set before any further child starts, since each takes its environment at that moment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!setup.screen.isEmpty()) {
        const QByteArray display = zq::testing::startXvfb(_server, setup.screen);
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start.\n");
            return false;
        }
        qputenv("DISPLAY", display);
        if (!startWindowManager(setup.windowManager))
            return false;
        if (setup.compositor) {
            _compositor.start(QStringLiteral("xcompmgr"), {});
            _compositor.waitForStarted(5000);
        }
        if (!startTray(setup.tray))
            return false;
    }
    if (!setup.keyring)
        return true;
    // The keyring is made and unlocked with a password it reads from standard input.
    _keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!_keyring.waitForStarted(5000))
        return false;
    _keyring.write("a-password-for-this-test-only\n");
    // No event loop runs yet: push the password out before closing, or the daemon waits for it.
    _keyring.waitForBytesWritten(5000);
    _keyring.closeWriteChannel();
    // The daemon is ready once its name has an owner on the bus, not when its process runs. Up to
    // 100 tries, 50 ms apart, each giving dbus-send at most two seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                               QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(2000);
        if (ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    std::fprintf(stderr, "The keyring did not start.\n");
    return false;
}

} // namespace zq::testing
