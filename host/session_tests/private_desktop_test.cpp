// The private desktop itself: a window manager that manages windows, and a tray host whose panel
// has the colour asked for and takes tray icons, swapped for one of the other colour.
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/x11_probe.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace zq {
namespace {

using namespace zq::testing;

PrivateDesktop *desktop = nullptr;

// Most of the panel shows its own colour.
bool panelShows(const QColor &colour)
{
    const QImage panel = screenshot(desktop->trayPanelArea());
    int same = 0;
    for (int x = 0; x < panel.width(); ++x)
        same += QColor(panel.pixel(x, panel.height() / 2)) == colour;
    return same > panel.width() * 9 / 10;
}

TEST(PrivateDesktop, TheWindowManagerFramesWindowsAndTheTrayPanelTakesIcons)
{
    ASSERT_EQ(property(rootWindow(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).size(), 1);
    QWidget window;
    window.resize(300, 200);
    window.show();
    // A managed window gets its frame's extents from the window manager.
    EXPECT_TRUE(QTest::qWaitFor([&] { return property(window.winId(), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4; }, 10000));

    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(QTest::qWaitFor([] { return panelShows(desktop->trayPanelColour()); }, 10000));
    ASSERT_TRUE(desktop->startTray(TrayPanel::Light));
    EXPECT_TRUE(QTest::qWaitFor([] { return panelShows(desktop->trayPanelColour()); }, 10000));
    EXPECT_GT(desktop->trayPanelColour().lightness(), 200);
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateDesktop desktop;
    zq::testing::DesktopSetup setup;
    setup.compositor = true;
    setup.windowManager = zq::testing::WindowManager::Openbox;
    setup.tray = zq::testing::TrayPanel::Dark;
    if (!desktop.start(setup))
        return 1;
    zq::desktop = &desktop;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
