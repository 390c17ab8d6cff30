#pragma once

#include "app/watch/watch_center.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"

#include <QUrl>

#include <functional>

namespace zq {

class BrowserBridge;
class Clock;
class RtcStack;
class Timers;

// What the rooms of this app are made with.
struct RoomParts {
    BackendConfig backend;
    TokenProvider token;
    const Clock *clock = nullptr;
    Timers *timers = nullptr;
    // None: rooms have no browser player.
    BrowserBridge *bridge = nullptr;
    RtcStack *stack = nullptr;
    // Hands a link to the system's default browser.
    std::function<bool(const QUrl &)> openUrl;
    // How long the video player waits for a medium's length (seconds).
    double videoDeadline = 20.0;
};

// The realtime link, the in-app video player, the call and, with a bridge, the browser player of
// each opened party, and the room over them.
RoomFactory makeRoomFactory(RoomParts parts);

} // namespace zq
