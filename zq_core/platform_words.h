#pragma once

#include <QString>

namespace zq {

// The few texts that name the computer's own keys, icons and settings: one table for macOS and
// one for every other desktop, so each user reads the words of the computer in front of them.
struct PlatformWords {
    QString quickHugKeys;        // the quick-hug hot key as the keyboard labels it
    QString minimiseKeys;        // the panel's minimise shortcut
    QString trayIcon;            // the app's own icon in the system's bar
    QString reopenFrom;          // where a put-away panel is opened again
    QString allowScreenSharing;  // what helps when the screen could not be shared

    static PlatformWords forMacOS();
    static PlatformWords forLinux();
    // The table of the system this build runs on.
    static const PlatformWords &current();
};

} // namespace zq
