// The tray on a desktop of its own: this program starts Xvfb and a private session bus with a
// minimal status-notifier watcher, shows the tray icon through Qt and reads its menu back over
// D-Bus as a panel would.
#include "app/companion/system_tray.h"
#include "host/qt_tray_icon.h"
#include "zq_testing/run_task.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
    QStringList items() const { return registered; }
    QStringList registered;

public slots:
    void RegisterStatusNotifierItem(const QString &service) { registered << service; }
    void RegisterStatusNotifierHost(const QString &) {}
};

// The menu's labels in order, as `gdbus` prints the layout.
QStringList labels(const QString &service)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                          service, QStringLiteral("--object-path"), QStringLiteral("/MenuBar"),
                                          QStringLiteral("--method"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                          QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    // The answer comes from this process's own loop, so it keeps running meanwhile.
    if (!QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 10000))
        return {QStringLiteral("gdbus did not answer")};
    const QString text = QString::fromUtf8(gdbus.readAllStandardOutput());
    QStringList found;
    static const QRegularExpression label(QStringLiteral("'label': <'((?:[^'\\\\]|\\\\.)*)'>"));
    for (auto it = label.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

TEST(TraySession, TheIconComesUpAndItsMenuReadsBackInOrder)
{
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllContents));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered.isEmpty(); }, 10000));

    QString service = watcher.registered.first();
    if (service.startsWith(QLatin1Char('/')))
        service = bus.baseService();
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
