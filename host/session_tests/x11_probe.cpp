/*
 * Questions the X server over Qt's own xcb connection and fakes pointer input there. A query
 * blocks for its reply, copies what it needs and frees it; without a reply the result is empty or
 * zero. The input functions end in sync(), so callers can look at the effect next. An application
 * on Qt's xcb platform must exist first, as connection() takes the connection from it.
 */
#include "host/session_tests/x11_probe.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace zq::testing {

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
    // The 0 lets the server create a name it does not know yet, so NONE here means that no reply
    // came.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

QList<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type)
{
    QList<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), type, 0, 64), nullptr);
    // An absent property has format 0 and one of another type comes without data, so both give an
    // empty list.
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes give 3 values.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

QByteArray textProperty(xcb_window_t window, const char *name)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QByteArray text;
    if (reply)
        text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return text;
}

QRect geometry(xcb_window_t window)
{
    // The position is relative to the parent window, which need not be the root.
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
    const QRect bounds = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    free(reply);
    return bounds;
}

QList<QRect> inputShape(xcb_window_t window)
{
    QList<QRect> rects;
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        connection(), xcb_shape_get_rectangles(connection(), window, XCB_SHAPE_SK_INPUT), nullptr);
    // An empty list can mean an empty shape, which lets clicks through, or no reply.
    if (reply) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            rects << QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    free(reply);
    return rects;
}

QImage screenshot(const QRect &area)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection(),
        xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    QImage image;
    // The QImage only borrows the reply's memory, so copy() must come before the free below.
    if (reply && reply->depth == 24)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
    free(reply);
    return image;
}

void sync()
{
    // The server handles a connection's requests in order, so this reply shows that the earlier
    // ones are done; the focus itself is not used.
    free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    QCoreApplication::processEvents();
}

void pointTo(QPoint at)
{
    xcb_test_fake_input(connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(), int16_t(at.x()),
                        int16_t(at.y()), 0);
    xcb_flush(connection());
    sync();
}

void press()
{
    // Button 1 goes down wherever the pointer already is, so pointTo() comes first.
    xcb_test_fake_input(connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection());
    sync();
}

void release()
{
    xcb_test_fake_input(connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection());
    sync();
}

void clickAt(QPoint at)
{
    pointTo(at);
    press();
    release();
}

} // namespace zq::testing
