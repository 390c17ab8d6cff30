/*
 * Makes plain coloured windows over one Xlib connection, which open() must have set up before
 * window() is called and which close() may end repeatedly.
 */
#include "x11_test_windows.h"

#include <X11/Xlib.h>

namespace zq::testing {

bool X11TestWindows::open()
{
    _display = XOpenDisplay(nullptr);
    return _display != nullptr;
}

void X11TestWindows::close()
{
    if (_display)
        XCloseDisplay(static_cast<Display *>(_display));
    _display = nullptr;
}

quint64 X11TestWindows::window(const char *name, unsigned long colour, int x, int y, int width, int height)
{
    auto *display = static_cast<Display *>(_display);
    const Window made = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, colour);
    XStoreName(display, made, name);
    XMapWindow(display, made);
    // Xlib buffers requests; without the flush the window might not appear.
    XFlush(display);
    return made;
}

} // namespace zq::testing
