#pragma once

#include <QtGlobal>

namespace zq::testing {

// Plain coloured windows on the X display of $DISPLAY, for capture tests.
class X11TestWindows {
public:
    // False when the display cannot be opened (yet).
    bool open();
    void close();
    ~X11TestWindows() { close(); }
    quint64 window(const char *name, unsigned long colour, int x, int y, int width, int height);

private:
    void *_display = nullptr;
};

} // namespace zq::testing
