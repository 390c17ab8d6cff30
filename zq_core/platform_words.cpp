/*
 * Holds the wording that differs between macOS and Linux and picks one set at compile time.
 * current() builds its set on the first call and returns a reference to that same object from then
 * on.
 */
#include "zq_core/platform_words.h"

namespace zq {

PlatformWords PlatformWords::forMacOS()
{
    // The strings are matched to the members by position, so both sets must keep the same order.
    return {QStringLiteral("Control + Option + H"), QStringLiteral("⌘M"), QStringLiteral("menu-bar icon"),
            QStringLiteral("menu-bar or tray icon"),
            QStringLiteral("Allow Vimbo Zorli under System Settings → Privacy & Security → Screen & System Audio "
                           "Recording, then try again.")};
}

PlatformWords PlatformWords::forLinux()
{
    return {QStringLiteral("Ctrl + Alt + H"), QStringLiteral("Ctrl+M"), QStringLiteral("tray icon"), QStringLiteral("tray icon"),
            QStringLiteral("The screen could not be shared. Choose a screen or window when your desktop asks, and "
                           "allow sharing there, then try again.")};
}

const PlatformWords &PlatformWords::current()
{
#ifdef Q_OS_MACOS
    static const PlatformWords words = forMacOS();
#else
    // Any system other than macOS gets the Linux words.
    static const PlatformWords words = forLinux();
#endif
    return words;
}

} // namespace zq
