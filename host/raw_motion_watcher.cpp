/*
 * Listens for raw motion on the root window over a private X connection. open() makes every check
 * and returns null on failure, so a constructed watcher owns a connection whose selection is in
 * place; the socket notifier then runs _drain() whenever data arrives. The factory falls back to
 * polling when open() gives nothing.
 */
#include "host/raw_motion_watcher.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace zq {

namespace {

bool selectRawMotion(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    // The request expects the mask words directly behind the header; the 1 in the header announces
    // one 32-bit word.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, screen->root, 1, &mask.head));
    std::free(error);
    return error == nullptr;
}

} // namespace

std::unique_ptr<RawMotionWatcher> RawMotionWatcher::open(std::function<void()> onMoved)
{
    // An X server can be reachable under another platform too, as Xwayland is, so a successful
    // connection alone would not settle it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even on failure, and it must still be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    // xcb owns this reply: it is not freed here, and it is valid only while the connection is.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    bool usable = extension && extension->present;
    if (usable) {
        xcb_input_xi_query_version_reply_t *version =
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 0), nullptr);
        // The order matters: the client must announce its XInput version before it selects XInput
        // 2 events.
        usable = version && version->major_version >= 2 && selectRawMotion(connection);
        std::free(version);
    }
    if (!usable) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<RawMotionWatcher>(
        new RawMotionWatcher(connection, extension->major_opcode, std::move(onMoved)));
}

RawMotionWatcher::RawMotionWatcher(xcb_connection_t *connection, std::uint8_t opcode, std::function<void()> onMoved)
    : _connection(connection), _opcode(opcode), _onMoved(std::move(onMoved)),
      _readable(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read))
{
    // The _drain() call below can run onMoved before open() has returned, so the callback must be
    // ready by then.
    QObject::connect(_readable.get(), &QSocketNotifier::activated, _readable.get(), [this] { _drain(); });
    // Events read while the selection was checked are already queued.
    _drain();
}

RawMotionWatcher::~RawMotionWatcher()
{
    // The notifier goes first, because disconnecting closes the descriptor it watches.
    _readable.reset();
    xcb_disconnect(_connection);
}

void RawMotionWatcher::_drain()
{
    // A burst of events is one movement: the throttle behind spaces them anyway.
    bool moved = false;
    // The queue must be emptied: events xcb has already read no longer make the socket readable,
    // so leftovers would wait for the next arrival.
    while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
        // The top bit marks events sent by another client; 163 & 0x7f gives 35, the generic event.
        // Event types are numbered per extension, hence the opcode check as well.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            moved = moved || (generic->extension == _opcode && generic->event_type == XCB_INPUT_RAW_MOTION);
        }
        std::free(event);
    }
    // A lost server leaves nothing to watch; the app's own periodic check still runs.
    if (xcb_connection_has_error(_connection))
        _readable->setEnabled(false);
    if (moved)
        _onMoved();
}

PointerWatcherFactory pointerWatcherFactory()
{
    return [](std::function<void()> onMoved) -> std::unique_ptr<PointerWatcher> {
        // onMoved is copied here, not moved, so that the fallback still has it.
        if (auto raw = RawMotionWatcher::open(onMoved))
            return raw;
        return std::make_unique<CursorPollWatcher>(std::move(onMoved));
    };
}

} // namespace zq
