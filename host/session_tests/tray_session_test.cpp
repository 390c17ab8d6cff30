// The tray on a desktop of its own: this program starts Xvfb and a private session bus with a
// minimal status-notifier watcher, shows the tray icon through Qt and reads its menu back over
// D-Bus as a panel would.
#include "app/companion/system_tray.h"
#include "host/qt_tray_icon.h"
#include "zq_testing/run_task.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace zq {
namespace {

// What a panel offers to tray icons: the watcher that items register with.
class Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&_mutex);
        return _registered;
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&_mutex);
        _registered << service;
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex _mutex;
    QStringList _registered;
};

// The watcher answers on a thread and a connection of its own: the tray asks it with calls that
// block until the answer comes.
class WatcherThread final : public QThread {
public:
    Watcher *watcher = nullptr;
    QSemaphore ready;

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
        Watcher own;
        bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &own, QDBusConnection::ExportAllContents);
        bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        watcher = &own;
        ready.release();
        exec();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        watcher = nullptr;
    }
};

// The menu's labels in order, as `gdbus` prints the layout.
QStringList labels(const QString &service)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                          service, QStringLiteral("--object-path"), QStringLiteral("/MenuBar"),
                                          QStringLiteral("--method"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                          QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    // The answer comes from this process's own loop, so it keeps running meanwhile.
    if (!QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 10000))
        return {QStringLiteral("gdbus did not answer")};
    const QString text = QString::fromUtf8(gdbus.readAllStandardOutput());
    if (text.isEmpty())
        return {service + QStringLiteral(": ") + QString::fromUtf8(gdbus.readAllStandardError())};
    QStringList found;
    static const QRegularExpression label(QStringLiteral("'label': <'((?:[^'\\\\]|\\\\.)*)'>"));
    for (auto it = label.globalMatch(text); it.hasNext();) {
        // As a panel shows it: "_" marks the shortcut letter, "__" is an underscore.
        QString shown = it.next().captured(1);
        shown.replace(QStringLiteral("__"), QStringLiteral("\x01")).remove(QLatin1Char('_'));
        found << shown.replace(QStringLiteral("\x01"), QStringLiteral("_"));
    }
    return found;
}

TEST(TraySession, TheIconComesUpAndItsMenuReadsBackInOrder)
{
    WatcherThread thread;
    thread.start();
    thread.ready.acquire();
    struct Stop {
        WatcherThread &thread;
        ~Stop()
        {
            thread.quit();
            thread.wait();
        }
    } stop{thread};
    Watcher &watcher = *thread.watcher;
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    QtTrayIcon icon;
    SystemTray tray(&icon);
    SystemTray::Callbacks callbacks;
    callbacks.people = [] {
        return QList<QPair<QString, QString>>{{QStringLiteral("B1"), QStringLiteral("Tom & Jerry")}};
    };
    callbacks.sendToPerson = [](const QString &, const QString &) {};
    callbacks.workMode = [] { return false; };
    callbacks.zorliEnabled = [] { return false; };
    EXPECT_TRUE(testing::runTask(tray.start(std::move(callbacks))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000));

    const QString service = watcher.items().first();
    const QStringList shown = labels(service);
    EXPECT_EQ(shown, (QStringList{"Open Vimbo Zorli", "Wave hello to…", "Tom & Jerry", "Send a hug to…", "Tom & Jerry",
                                  "Work mode (hide avatars and sounds)", "Quit Vimbo Zorli"}))
        << shown.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    QByteArray display;
    if (server.waitForStarted(10000))
        while (!display.contains('\n') && server.waitForReadyRead(10000))
            display += server.readAllStandardOutput();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    QByteArray address;
    if (bus.waitForStarted(10000))
        while (!address.contains('\n') && bus.waitForReadyRead(10000))
            address += bus.readAllStandardOutput();
    if (display.trimmed().isEmpty() || address.trimmed().isEmpty()) {
        std::fprintf(stderr, "Xvfb or the session bus did not start.\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    for (QProcess *process : {&bus, &server}) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
    return result;
}

#include "tray_session_test.moc"
