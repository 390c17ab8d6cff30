#pragma once

#include "host/pointer_watcher.h"

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace zq {

// Pointer movement anywhere on an X display from the server's raw motion events (XInput 2), on a
// connection of its own: the process sleeps while the pointer stands still, where polling the
// cursor would wake it every few milliseconds.
class RawMotionWatcher final : public PointerWatcher {
public:
    // None when the display is not X11 or its server has no XInput 2.
    static std::unique_ptr<RawMotionWatcher> open(std::function<void()> onMoved);
    ~RawMotionWatcher() override;

private:
    RawMotionWatcher(xcb_connection_t *connection, std::uint8_t opcode, std::function<void()> onMoved);
    void _drain();

    xcb_connection_t *_connection;
    std::uint8_t _opcode;
    std::function<void()> _onMoved;
    std::unique_ptr<QSocketNotifier> _readable;
};

// Raw motion events where the display has them, else the cursor polled.
PointerWatcherFactory pointerWatcherFactory();

} // namespace zq
