#pragma once

// One computer running the Couch without a window: its session, central state, call stack on test
// media and WatchCenter with the real room factory, against the local backend, in real time.

#include "app/state/app_state.h"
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

struct CouchClient {
    CouchClient(LocalBackend &backend, const TestUser &user)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), store(secrets),
          auth(config, store, realClock(), realTimers()), stack(couchTestMedia())
    {
        auto factory = [this](TokenProvider tokens) {
            return std::make_shared<RelayClient>(config, realClock(), realTimers(), QStringLiteral("Test"),
                                                 QStringLiteral("00112233445566778899aabbccddeeff"), std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, realClock(), realTimers());
        runTask(state->start());
        runTask(state->signIn(user.email, user.password));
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

    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    GstRtcStack stack;
    std::unique_ptr<AppState> state;
    // The center's clock, moved by hand: the rooms run in real time with their real players.
    VirtualTime centerTime{double(QDateTime::currentSecsSinceEpoch())};
    std::unique_ptr<WatchCenter> center;
};

} // namespace zq::testing
