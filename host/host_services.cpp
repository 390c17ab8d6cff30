/*
 * Fills the registry by walking a fixed list of names and adding one service for each, so the
 * registration order follows the list and not the order of the branches. Names that match a
 * service constant get the real implementation, and the rest get a placeholder carrying the same
 * name.
 */
#include "host/host_services.h"

#include "host/qt_tray_icon.h"

#include "platform/global_hot_keys.h"
#include "platform/notification_service.h"
#include "platform/platform_services.h"
#include "platform/screen_cast_portal.h"
#include "platform/screen_information.h"
#include "host/qt_window_manager.h"

#include <QStringList>

namespace zq {

void registerPlatformServices(PlatformRegistry &registry)
{
    // The order is part of the host's contract with App.
    static const char *const kOrder[] = {
        "audio player",
        "file picker",
        "local notifications",
        "secure storage",
        "webrtc",
        "global hot keys",
        "media player libraries",
        "media player video output",
        "app version information",
        "screen information",
        "preferences",
        "menu-bar tray",
        "opening urls",
        "display wake lock",
        "window manager",
    };
    for (const char *name : kOrder) {
        // Compares the characters, since equal literals may have different addresses. To replace a
        // placeholder with a real service, add a branch here whose kServiceName is spelled exactly
        // like its entry in the list.
        if (qstrcmp(name, GlobalHotKeys::kServiceName) == 0)
            registry.add(makeGlobalHotKeys());
        else if (qstrcmp(name, NotificationService::kServiceName) == 0)
            registry.add(makeDesktopNotifications());
        else if (qstrcmp(name, WindowManager::kServiceName) == 0)
            registry.add(makeWindowManager());
        else if (qstrcmp(name, ScreenInformation::kServiceName) == 0)
            registry.add(makeScreenInformation());
        else if (qstrcmp(name, ScreenCastPortal::kServiceName) == 0)
            registry.add(makeScreenCastPortal());
        else if (qstrcmp(name, TrayIcon::kServiceName) == 0)
            registry.add(std::make_unique<QtTrayIcon>());
        else
            registry.add(std::make_unique<PlaceholderService>(QString::fromLatin1(name)));
    }
}

} // namespace zq
