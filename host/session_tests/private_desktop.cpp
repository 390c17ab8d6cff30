#include "host/session_tests/private_desktop.h"

#include "zq_testing/x_server.h"

#include <QDBusConnection>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

namespace zq::testing {

QStringList StatusNotifierWatcher::items() const
{
    QMutexLocker lock(&_mutex);
    return _registered;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    QMutexLocker lock(&_mutex);
    _registered << service;
}

WatcherThread::WatcherThread()
{
    start();
    _ready.acquire();
}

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
    StatusNotifierWatcher own;
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &own, QDBusConnection::ExportAllContents);
    bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    _watcher = &own;
    _ready.release();
    exec();
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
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
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Item {
    int id;
    QString label;
};

QList<Item> menuItems(const QString &service)
{
    const QString text = gdbus(service, {QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("--"),
                                         QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    QList<Item> found;
    static const QRegularExpression item(QStringLiteral("<\\((\\d+), \\{([^{}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("'label': <'((?:[^'\\\\]|\\\\.)*)'>"));
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QRegularExpressionMatch named = label.match(match.captured(2));
        if (!named.hasMatch())
            continue;
        // As a panel shows it: "_" marks the shortcut letter, "__" is an underscore.
        QString shown = named.captured(1);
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

PrivateHome::PrivateHome()
{
    const QString home = _dir.path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.toUtf8());
}

PrivateDesktop::~PrivateDesktop()
{
    for (QProcess *process : {&_keyring, &_bus, &_compositor, &_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
}

bool PrivateDesktop::start(bool display, bool keyring, bool compositor)
{
    if (display) {
        const QByteArray display = zq::testing::startXvfb(_server, QSize(1440, 900));
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start.\n");
            return false;
        }
        qputenv("DISPLAY", display);
        if (compositor) {
            _compositor.start(QStringLiteral("xcompmgr"), {});
            _compositor.waitForStarted(5000);
        }
    }
    _bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    const QByteArray address = _bus.waitForStarted(10000) ? firstLine(_bus) : QByteArray();
    if (address.isEmpty()) {
        std::fprintf(stderr, "The session bus did not start.\n");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!keyring)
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
