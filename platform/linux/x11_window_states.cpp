/*
 * Sets window manager hints and the input region of a window through raw xcb requests.
 * setOverlay() and setPinned() write each state twice: as properties, which a window manager reads
 * when it maps a window, and as messages to the root window, which it acts on for a window already
 * shown. keepInput() and takeAllInput() limit and restore where the window receives the mouse.
 * Atoms are looked up through a cache, and each public change ends with a flush, since requests
 * are otherwise only buffered.
 */
#include "platform/x11_window_states.h"

#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zq {

// Gives null when the application does not run on X11, so callers must check. The connection
// remains Qt's and is only borrowed.
std::unique_ptr<X11WindowStates> X11WindowStates::forApplication()
{
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<X11WindowStates>(x11->connection());
}

X11WindowStates::X11WindowStates(xcb_connection_t *connection) : _connection(connection)
{
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
}

void X11WindowStates::setOverlay(quint32 window, bool on)
{
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const std::vector<xcb_atom_t> wanted{atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_ABOVE"),
                                         atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    // The property is replaced as a whole below, so the present list is read first; states not
    // named here, such as fullscreen, are then carried over.
    QList<quint32> now = read(window, state);
    for (xcb_atom_t a : wanted) {
        // Checked before adding, so turning it on twice does not list an atom twice.
        if (on && !now.contains(a))
            now.append(a);
        else if (!on)
            now.removeAll(a);
    }
    xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(now.size()),
                        now.constData());
    // Every workspace, or no claim at all.
    const xcb_atom_t desktop = atom("_NET_WM_DESKTOP");
    if (on) {
        // By the window manager convention this value stands for all desktops instead of a desktop
        // number.
        const uint32_t all = 0xFFFFFFFF;
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    } else {
        xcb_delete_property(_connection, window, desktop);
    }
    // One message has room for two states, so the four go out in pairs: sticky with above, then
    // the two skip hints. The first value is 1 to add and 0 to remove; the 1 after the atoms marks
    // a normal application as the sender.
    for (std::size_t i = 0; i + 1 < wanted.size(); i += 2)
        message(window, state, {on ? 1u : 0u, wanted[i], wanted[i + 1], 1, 0});
    if (on)
        message(window, desktop, {0xFFFFFFFF, 1, 0, 0, 0});
    xcb_flush(_connection);
}

void X11WindowStates::setPinned(quint32 window, bool on)
{
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t sticky = atom("_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    QList<quint32> now = read(window, state);
    // Touches two of the four overlay states and leaves the skip hints alone. The two setters
    // share sticky, above and the desktop property, so switching one off also takes these from the
    // other.
    for (xcb_atom_t a : {sticky, above}) {
        if (on && !now.contains(a))
            now.append(a);
        else if (!on)
            now.removeAll(a);
    }
    xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(now.size()), now.constData());
    const xcb_atom_t desktop = atom("_NET_WM_DESKTOP");
    if (on) {
        const uint32_t all = 0xFFFFFFFF;
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    } else {
        xcb_delete_property(_connection, window, desktop);
    }
    message(window, state, {on ? 1u : 0u, sticky, above, 1, 0});
    if (on)
        message(window, desktop, {0xFFFFFFFF, 1, 0, 0, 0});
    xcb_flush(_connection);
}

void X11WindowStates::keepInput(quint32 window, const QList<QRect> &keep, double ratio)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : keep) {
        // Rounds outwards so scaled edges lose no pixel: at ratio 1.5 a rectangle from 3 with
        // width 5 covers 4.5 to 12 and becomes 4 to 12. The far edge is left plus width because
        // QRect::right() is one less.
        const int left = int(std::floor(r.left() * ratio));
        const int top = int(std::floor(r.top() * ratio));
        const int right = int(std::ceil((r.left() + r.width()) * ratio));
        const int bottom = int(std::ceil((r.top() + r.height()) * ratio));
        if (right <= left || bottom <= top)
            continue;
        // The protocol stores positions as signed and sizes as unsigned 16-bit numbers; without
        // the limits a large value would wrap round.
        rects.push_back({int16_t(std::clamp(left, -32768, 32767)), int16_t(std::clamp(top, -32768, 32767)),
                         uint16_t(std::min(right - left, 65535)), uint16_t(std::min(bottom - top, 65535))});
    }
    // Replaces the former region. An empty list leaves no input area, so every click goes through
    // to what lies below.
    xcb_shape_rectangles(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         uint32_t(rects.size()), rects.data());
    xcb_flush(_connection);
}

void X11WindowStates::takeAllInput(quint32 window)
{
    // Having no mask removes the region altogether, which differs from an empty one: the whole
    // window takes input again.
    xcb_shape_mask(_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    xcb_flush(_connection);
}

quint32 X11WindowStates::atom(const char *name)
{
    const auto it = _atoms.find(name);
    if (it != _atoms.end())
        return it->second;
    // Asks the server and waits, once per name; the atom is created if it does not exist yet. A
    // failed request yields XCB_ATOM_NONE, which is cached like any other value.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    _atoms.emplace(name, value);
    return value;
}

QList<quint32> X11WindowStates::read(quint32 window, quint32 property)
{
    QList<quint32> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    // A property that is not set comes back with format 0, giving an empty list. The request reads
    // at most 64 atoms, and the length is in bytes, so 12 bytes make 3 atoms.
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            atoms.append(data[i]);
    }
    free(reply);
    return atoms;
}

void X11WindowStates::message(quint32 window, quint32 type, const std::array<quint32, 5> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // The window is named inside the event while the root is the destination; these two masks pick
    // out the window manager, which listens there. Nothing is flushed here, so the caller has to
    // do it.
    xcb_send_event(_connection, 0, _root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace zq
