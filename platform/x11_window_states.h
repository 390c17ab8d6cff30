#pragma once

#include <QList>
#include <QRect>

#include <array>
#include <map>
#include <memory>
#include <string>

struct xcb_connection_t;

namespace zq {

// The X11 side of the overlay window: its states (every workspace, above, out of the taskbar and
// pager) and its input shape. With a window manager the states are asked for by client messages;
// without one nobody answers those, so they are also written on the window.
class X11WindowStates {
public:
    // None when the app does not run on X11.
    static std::unique_ptr<X11WindowStates> forApplication();

    explicit X11WindowStates(xcb_connection_t *connection);

    void setOverlay(quint32 window, bool on);
    // Above others and on every workspace, staying in the taskbar.
    void setPinned(quint32 window, bool on);
    // Pointer input reaches the window only inside `keep` (logical pixels); drawing is never cut.
    void keepInput(quint32 window, const QList<QRect> &keep, double ratio);
    void takeAllInput(quint32 window);

private:
    quint32 atom(const char *name);
    QList<quint32> read(quint32 window, quint32 property);
    void message(quint32 window, quint32 type, const std::array<quint32, 5> &data);

    xcb_connection_t *_connection;
    quint32 _root = 0;
    std::map<std::string, quint32> _atoms;
};

} // namespace zq
