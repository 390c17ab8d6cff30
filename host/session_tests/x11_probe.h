#pragma once

// What the session tests read back from the X server, and the pointer they move there, through
// this process's own connection: atoms and properties, window bounds, input shapes, screenshots,
// and XTest motion and clicks (which land where the server's input shapes let them).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

namespace zq::testing {

xcb_connection_t *connection();
xcb_window_t rootWindow();
xcb_atom_t atom(const char *name);
// A property of 32-bit values (atoms, cardinals), as the server keeps it.
QList<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type);
QByteArray textProperty(xcb_window_t window, const char *name);
QRect geometry(xcb_window_t window);
// The window's input shape as the server keeps it (in bands).
QList<QRect> inputShape(xcb_window_t window);
// What the screen shows inside `area`.
QImage screenshot(const QRect &area);

// Everything sent so far has reached the server and Qt has handled what came back.
void sync();
void pointTo(QPoint at);
void press();
void release();
void clickAt(QPoint at);

} // namespace zq::testing
