#pragma once

// One computer running the Couch without a window: its session, central state, call stack on test
// media and WatchCenter with the real room factory, against the local backend, in real time.

#include "app/state/app_state.h"
#include "app/tests/signed_in_app.h"
#include "app/watch/room_factory.h"
#include "app/watch/watch_center.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_media/gst_rtc_stack.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_watch/watch_room.h"

#include <QDateTime>

#include <memory>

namespace zq::testing {

inline GstRtcSettings couchTestMedia()
{
    GstRtcSettings settings;
    settings.testMedia = true;
    settings.loopbackOnly = true;
    settings.playSound = false;
    return settings;
}

struct CouchClient : SignedInApp {
    CouchClient(LocalBackend &backend, const TestUser &user)
        : SignedInApp(backend, user), stack(couchTestMedia())
    {
        RoomParts parts;
        parts.backend = config;
        parts.token = [this] { return auth.token(); };
        parts.clock = &realClock();
        parts.timers = &realTimers();
        parts.stack = &stack;
        center = std::make_unique<WatchCenter>(nullptr, nullptr, makeRoomFactory(parts), nullptr, *state, centerTime);
    }
    ~CouchClient()
    {
        if (center)
            center->dispose();
        pumpUntil([] { return false; }, 200);
        center.reset();
        state.reset();
    }

    WatchRoom &room() const { return *center->room(); }

    GstRtcStack stack;
    // The center's clock, moved by hand: the rooms run in real time with their real players.
    VirtualTime centerTime{double(QDateTime::currentSecsSinceEpoch())};
    std::unique_ptr<WatchCenter> center;
};

} // namespace zq::testing
