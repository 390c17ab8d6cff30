// The tray icon as a panel shows it: a tint2 panel with its system tray (no status-notifier
// watcher, so Qt embeds the icon there), first dark, then light. Pictures of the panel go to
// build/pictures/session/tray/.
#include "app/shell/system_tray.h"
#include "host/qt_tray_icon.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/x11_probe.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace zq {
namespace {

testing::PrivateDesktop *desktop = nullptr;

double luminance(QRgb c)
{
    return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
}

// Pixels of the panel whose luminance differs from the panel's own by 100 levels or more.
int standingOut(const QImage &panel, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x)
            count += std::abs(luminance(panel.pixel(x, y)) - luminance(colour.rgb())) >= 100;
    return count;
}

TEST(TrayPanel, TheIconStandsOutOnADarkAndOnALightPanel)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QtTrayIcon icon;
    SystemTray tray(&icon);
    SystemTray::Callbacks callbacks;
    callbacks.people = [] { return QList<QPair<QString, QString>>{}; };
    callbacks.sendToPerson = [](const QString &, const QString &) {};
    callbacks.workMode = [] { return false; };
    callbacks.zorliEnabled = [] { return false; };
    ASSERT_TRUE(testing::runTask(tray.start(std::move(callbacks))));

    const QString folder = testing::outputDir(QStringLiteral("session/tray"));
    for (const testing::TrayPanel panel : {testing::TrayPanel::Dark, testing::TrayPanel::Light}) {
        const bool dark = panel == testing::TrayPanel::Dark;
        if (!dark) {
            ASSERT_TRUE(desktop->startTray(panel));
        }
        const QColor colour = desktop->trayPanelColour();
        QImage shown;
        // The icon is embedded once the panel shows more than its own colour.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            shown = testing::screenshot(desktop->trayPanelArea());
            return standingOut(shown, colour) >= 60;
        }, 15000)) << (dark ? "dark" : "light") << ": " << standingOut(shown, colour) << " pixels stand out";
        // The panel's tray end, large enough to look at.
        const QImage end = shown.copy(shown.width() - 96, 0, 96, shown.height());
        end.scaled(end.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(folder + (dark ? QStringLiteral("/dark_panel.png") : QStringLiteral("/light_panel.png")));
    }
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateDesktop desktop;
    zq::testing::DesktopSetup setup;
    setup.tray = zq::testing::TrayPanel::Dark;
    if (!desktop.start(setup))
        return 1;
    zq::desktop = &desktop;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
