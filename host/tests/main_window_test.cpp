/*
 * Checks the main window through the interface App uses, and the registry that holds the platform
 * services. The window tests act through `window` and look at the real widget through `main`, two
 * names for one object. The registry test fills an empty registry and compares lookups by name
 * with lookups by type.
 */
#include "host/host_services.h"
#include "platform/notification_service.h"
#include "host/main_window.h"
#include "platform/global_hot_keys.h"
#include "platform/platform_services.h"
#include "platform/screen_cast_portal.h"
#include "platform/screen_information.h"
#include "platform/tray_icon.h"
#include "platform/window_manager.h"
#include "zq_core/virtual_time.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace zq;

namespace {

struct MainWindowTest : ::testing::Test {
    VirtualTime time;
    // The empty third argument gives the window no way to make a pointer watcher; these tests
    // never ask for one.
    MainWindow main{time, time, {}};
    // App sees the window only through its interface.
    AppWindow &window = main;
};

} // namespace

TEST_F(MainWindowTest, ContentFillsTheWindowAndNewContentReplacesTheOld)
{
    // A hidden widget gets its resize event only when shown, so the window is shown before its
    // size changes.
    window.showWindow();
    main.resize(500, 600);
    QPointer<QWidget> first = new QWidget;
    window.setContent(first);
    EXPECT_EQ(first->parentWidget(), &main);
    EXPECT_EQ(first->geometry(), main.rect());
    main.resize(700, 650);
    EXPECT_EQ(first->geometry(), main.rect());

    auto *second = new QWidget;
    window.setContent(second);
    EXPECT_EQ(main.content(), second);
    // No event loop runs here to carry out a deleteLater, so pending deletions are delivered by
    // hand before checking that the old content is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainWindowTest, ClosingAsksAppAndTheWindowStaysOpen)
{
    int asked = 0;
    window.setCloseRequestHandler([&asked] { ++asked; });
    window.showWindow();
    ASSERT_TRUE(main.isVisible());
    main.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(main.isVisible());
}

TEST_F(MainWindowTest, BringingToFrontShowsAHiddenOrMinimisedWindow)
{
    window.showWindow();
    main.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(main.isVisible());
    // Qt counts a minimised window as visible, so isVisible() alone would not prove it was
    // restored.
    EXPECT_FALSE(main.isMinimized());
    main.hide();
    window.bringToFront();
    EXPECT_TRUE(main.isVisible());
}

TEST(HostServices, TheBuiltServicesFillTheirSlotsAndTheOtherSlotsHoldPlaceholders)
{
    PlatformRegistry registry;
    registerPlatformServices(registry);
    GlobalHotKeys *hotKeys = registry.get<GlobalHotKeys>();
    ASSERT_NE(hotKeys, nullptr);
    EXPECT_EQ(registry.find("global hot keys"), hotKeys);
    EXPECT_TRUE(hotKeys->available());
    NotificationService *notifications = registry.get<NotificationService>();
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(registry.find("local notifications"), notifications);
    EXPECT_EQ(registry.find("window manager"), registry.get<WindowManager>());
    EXPECT_EQ(registry.find("screen information"), registry.get<ScreenInformation>());
    EXPECT_EQ(registry.find("menu-bar tray"), registry.get<TrayIcon>());
    ASSERT_NE(registry.get<ScreenCastPortal>(), nullptr);
    EXPECT_EQ(registry.find("webrtc"), registry.get<ScreenCastPortal>());
    const QStringList built{"global hot keys", "local notifications", "window manager", "screen information",
                            "menu-bar tray", "webrtc"};
    // Slots outside `built` must report themselves unavailable, so a service that starts to report
    // itself available needs its name in `built`.
    for (const QString &name : registry.names()) {
        if (!built.contains(name)) {
            EXPECT_FALSE(registry.find(name)->available()) << name.toStdString();
        }
    }
}
