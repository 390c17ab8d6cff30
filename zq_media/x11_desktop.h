#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace zq {

// What of the X11 desktop can be shared: the screen and the named top-level windows. Empty where
// there is no X11 display (a Wayland session has no capture portal here).
class X11Desktop {
public:
    struct Source {
        quint64 window = 0; // 0 for the whole screen
        QString name;
        bool isScreen = false;
    };

    // The screen first, then the window manager's client list, else the root's named children.
    static QList<Source> sources();
    // Whether the window exists and is shown, so a capture of it can give a picture.
    static bool viewable(quint64 window);
};

} // namespace zq
