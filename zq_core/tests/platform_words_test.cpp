/*
 * Fixes the wording shown for each platform. forLinux and forMacOS can both be called on either
 * system, so one build checks both sets, while current is compared with the set that matches the
 * build.
 */
#include "zq_core/platform_words.h"

#include <gtest/gtest.h>

using namespace zq;

TEST(PlatformWords, LinuxReadsItsOwnKeysIconAndSettingsAndMacOSKeepsItsTexts)
{
    const PlatformWords onLinux = PlatformWords::forLinux();
    for (const QString &text : {onLinux.quickHugKeys, onLinux.minimiseKeys, onLinux.trayIcon, onLinux.reopenFrom,
                                onLinux.allowScreenSharing}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.isEmpty());
        // Words that belong to macOS; finding one in a Linux text means that text was carried over
        // unadapted.
        for (const char *mac : {"⌘", "Option", "menu-bar", "System Settings →", "Cmd"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(mac)));
    }
    EXPECT_EQ(onLinux.quickHugKeys, "Ctrl + Alt + H");
    EXPECT_EQ(onLinux.trayIcon, "tray icon");

    const PlatformWords mac = PlatformWords::forMacOS();
    EXPECT_EQ(mac.quickHugKeys, "Control + Option + H");
    EXPECT_EQ(mac.minimiseKeys, "⌘M");
    EXPECT_EQ(mac.trayIcon, "menu-bar icon");
    EXPECT_EQ(mac.reopenFrom, "menu-bar or tray icon");
    EXPECT_EQ(mac.allowScreenSharing, "Allow Vimbo Zorli under System Settings → Privacy & Security → Screen & System "
                                      "Audio Recording, then try again.");
#ifdef Q_OS_MACOS
    EXPECT_EQ(PlatformWords::current().quickHugKeys, mac.quickHugKeys);
#else
    // Two fields stand for the whole set here; the remaining ones are checked above on forLinux
    // directly.
    EXPECT_EQ(PlatformWords::current().quickHugKeys, onLinux.quickHugKeys);
    EXPECT_EQ(PlatformWords::current().allowScreenSharing, onLinux.allowScreenSharing);
#endif
}
