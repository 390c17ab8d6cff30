#pragma once

// What every test app of the Couch starts from: an AppState signed in as one user against the local
// backend, on real time, with its session in memory.

#include "app/state/app_state.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"

#include <memory>

namespace zq::testing {

struct SignedInApp {
    SignedInApp(LocalBackend &backend, const TestUser &user)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), store(secrets),
          auth(config, store, realClock(), realTimers())
    {
        auto factory = [this](TokenProvider tokens) {
            return std::make_shared<RelayClient>(config, realClock(), realTimers(), QStringLiteral("Test"),
                                                 QStringLiteral("00112233445566778899aabbccddeeff"), std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, realClock(), realTimers());
        runTask(state->start());
        runTask(state->signIn(user.email, user.password));
    }

    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    std::unique_ptr<AppState> state;
};

} // namespace zq::testing
