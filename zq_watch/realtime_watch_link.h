/*
 * Fits the realtime room link to the WatchLink interface by passing each call straight to the one
 * link it owns, so that link's rules hold here too, such as refusing a second open while a client
 * is held.
 */
#pragma once

#include "zq_watch/room_link.h"
#include "zq_watch/watch_link.h"

namespace zq {

// A room's transport on the backend's realtime channels.
class RealtimeWatchLink final : public WatchLink {
public:
    RealtimeWatchLink(BackendConfig config, TokenProvider token, Timers &timers) : _link(std::move(config), std::move(token), timers) {}

    QCoro::Task<void> open(QString name, QJsonObject presence, MessageCallback onMessage, PresenceCallback onPresence,
                           StatusCallback onStatus) override
    {
        return _link.open(std::move(name), std::move(presence), std::move(onMessage), std::move(onPresence), std::move(onStatus));
    }
    void send(const OrderedJson &message) override { _link.send(message); }
    QCoro::Task<void> close() override { return _link.close(); }

    // The reference is valid only as long as this object lives.
    RealtimeRoomLink &link() { return _link; }

private:
    RealtimeRoomLink _link;
};

} // namespace zq
