#pragma once

// The app on a backend as one test computer runs it: its keychain, its stored session, sign-in and
// the relay clients the central state makes, all named as the same computer.

#include "app/state/app_state.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_testing/real_time.h"

#include <memory>
#include <optional>

namespace zq::testing {

// What the test computer's relay clients tell the relay about themselves.
inline QString testDeviceName()
{
    return QStringLiteral("Test Mac");
}
inline QString testInstallId()
{
    return QStringLiteral("00112233445566778899aabbccddeeff");
}

// One relay client of the test computer; `clients`, when given, counts the clients still alive.
inline std::shared_ptr<RelayClient> testRelayClient(const BackendConfig &config, Clock &clock, Timers &timers,
                                                    TokenProvider tokens, std::shared_ptr<int> clients = {},
                                                    std::optional<QString> installId = testInstallId())
{
    auto *client = new RelayClient(config, clock, timers, testDeviceName(), std::move(installId), std::move(tokens));
    if (!clients)
        return std::shared_ptr<RelayClient>(client);
    ++*clients;
    return std::shared_ptr<RelayClient>(client, [clients](RelayClient *gone) {
        --*clients;
        delete gone;
    });
}

// The central state's relay factory on the test computer.
inline AppState::RelayFactory testRelayFactory(BackendConfig config, Clock &clock, Timers &timers,
                                               std::shared_ptr<int> clients = {})
{
    return [config = std::move(config), &clock, &timers, clients](TokenProvider tokens) {
        return testRelayClient(config, clock, timers, std::move(tokens), clients);
    };
}

// The central state of the app on the backend at `config`, not started. The keychain is the
// computer's own unless one that outlives this app is given (a computer whose app restarts).
struct AppOnBackend {
    explicit AppOnBackend(BackendConfig backend, SecureStore *keychain = nullptr, std::shared_ptr<int> clients = {},
                          Clock &clock = realClock(), Timers &timers = realTimers())
        : config(std::move(backend)), store(keychain ? *keychain : secrets), auth(config, store, clock, timers),
          state(std::make_unique<AppState>(auth, Catalogue::loadDefault(), testRelayFactory(config, clock, timers, clients),
                                           clock, timers))
    {
    }

    MemorySecureStore secrets;
    BackendConfig config;
    SecureSessionStore store;
    AccountAuth auth;
    std::unique_ptr<AppState> state;
};

} // namespace zq::testing
