// The tray on a desktop of its own: this program starts Xvfb and a private session bus with a
// minimal status-notifier watcher, shows the tray icon through Qt and reads its menu back over
// D-Bus as a panel would.
#include "app/shell/system_tray.h"
#include "host/qt_tray_icon.h"
#include "host/session_tests/private_desktop.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zq {
namespace {

TEST(TraySession, TheIconComesUpAndItsMenuReadsBackInOrder)
{
    testing::WatcherThread watcher;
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
    const QStringList shown = testing::trayMenuLabels(service);
    EXPECT_EQ(shown, (QStringList{"Open Vimbo Zorli", "Wave hello to…", "Tom & Jerry", "Send a hug to…", "Tom & Jerry",
                                  "Work mode (hide avatars and sounds)", "Quit Vimbo Zorli"}))
        << shown.join(QLatin1Char('|')).toStdString();

    // What a panel shows, drawn by Qt here: the menu with its first submenu open beside it.
    QMenu *menu = icon.menu();
    ASSERT_NE(menu, nullptr);
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap main = menu->grab();
    QMenu *people = nullptr;
    for (QAction *action : menu->actions())
        if (!people && action->menu())
            people = action->menu();
    ASSERT_NE(people, nullptr);
    people->adjustSize();
    const QPixmap sub = people->grab();
    QImage picture(main.width() + sub.width() + 4, std::max(main.height(), sub.height()), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, main);
        painter.drawPixmap(main.width() + 4, 0, sub);
    }
    EXPECT_TRUE(picture.save(testing::outputDir(QStringLiteral("desktop")) + QStringLiteral("/tray_menu.png")));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateDesktop desktop;
    if (!desktop.start(true, false))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
