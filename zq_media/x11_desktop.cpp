/*
 * Asks the X server which windows can be captured and whether one is on screen. Each public call
 * opens its own connection, swaps in an error handler that ignores failures, runs its queries,
 * then syncs and puts the old handler back. Nothing is kept between calls, so a listed window may
 * be gone by the time it is used.
 */
#include "zq_media/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace zq {

namespace {

// A Wayland session often sets DISPLAY too, for XWayland, so DISPLAY alone does not decide. An
// unset session type still counts as X11.
bool hasX11()
{
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    return !qEnvironmentVariableIsEmpty("DISPLAY") && session != "wayland";
}

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayRef = std::unique_ptr<Display, DisplayCloser>;

// Errors about windows that vanished while we looked are expected, not fatal.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

QString nameOf(Display *display, Window window)
{
    // With True the atom is only looked up, not created: None means that no client has ever used
    // the name, so the property cannot exist.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", True);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (netName != None && utf8 != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of the title are read. The returned
        // buffer belongs to Xlib and needs XFree.
        if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
            XFree(data);
            if (!name.isEmpty())
                return name;
        }
    }
    char *plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
        const QString name = QString::fromLocal8Bit(plain);
        XFree(plain);
        return name;
    }
    return {};
}

QList<Window> clientList(Display *display, Window root)
{
    QList<Window> windows;
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (list != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data) {
            // Xlib hands back 32-bit items as an array of C longs, also where a long has 64 bits,
            // so reading them as Window is right.
            const auto *ids = reinterpret_cast<const Window *>(data);
            for (unsigned long i = 0; i < count; ++i)
                windows.append(ids[i]);
            XFree(data);
        }
    }
    if (!windows.isEmpty())
        return windows;
    // No window manager: the root's children that are shown.
    Window rootReturn = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Override-redirect windows, such as menus and tooltips, bypass window management and
            // are left out.
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                !attributes.override_redirect)
                windows.append(children[i]);
        }
        XFree(children);
    }
    return windows;
}

} // namespace

QList<X11Desktop::Source> X11Desktop::sources()
{
    if (!hasX11())
        return {};
    DisplayRef display(XOpenDisplay(nullptr));
    if (!display)
        return {};
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    QList<Source> found{Source{0, QString(), true}};
    for (Window window : clientList(display.get(), DefaultRootWindow(display.get()))) {
        const QString name = nameOf(display.get(), window);
        // nameOf gives a null string when neither title property exists, and such windows are not
        // offered.
        if (!name.isNull())
            found.append(Source{window, name, false});
    }
    // Errors arrive asynchronously. The sync brings in those still under way while ignoreErrors is
    // installed; otherwise they would reach the previous handler, and Xlib's default one ends the
    // process.
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return found;
}

bool X11Desktop::viewable(quint64 window)
{
    // 0 stands for the whole screen in a Source, not for a window, so it is answered with false
    // before a connection is opened.
    if (!hasX11() || window == 0)
        return false;
    DisplayRef display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    const bool shown = XGetWindowAttributes(display.get(), static_cast<Window>(window), &attributes) && attributes.map_state == IsViewable;
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return shown;
}

} // namespace zq
