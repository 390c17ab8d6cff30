#pragma once

// Shared pieces of the central state's tests: wire records as JSON, a look inside AppState, and a
// fixture that runs one AppState in virtual time against the scripted relay.

#include "app/state/app_state.h"
#include "app/tests/app_on_backend.h"
#include "zq_api/account_auth.h"
#include "zq_api/backend_config.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace zq {

// What the tests look at inside AppState: its parts, through their own interfaces, and a snapshot
// put in place as if a sync had brought it.
struct AppStateTestAccess {
    static void remember(AppState &state, const Snapshot &snapshot, bool later) { state._moments.fold(snapshot, later); }
    static void setSnapshot(AppState &state, const Snapshot &snapshot) { state._snapshot = snapshot; }
    // The current sleep is open (the loop's pause or a replay gap).
    static bool sleeping(const AppState &state) { return state._sleeper.sleeping(); }
    static int loops(const AppState &state) { return state._syncLoop.running(); }
    static const QSet<QString> &seen(const AppState &state) { return state._moments.seen(); }
};

// The helpers of these tests, apart from any other test's.
namespace statetest {

using testing::pumpUntil;
using ScriptedRelay = testing::ScriptedServer;
using testing::ScriptedReply;
using testing::ScriptedRequest;

inline QJsonObject profileJson(const QString &id, const QString &name, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("name"), name);
    return extra;
}

inline QJsonObject momentJson(const QString &id, const QString &sender, const QString &recipient, double date,
                              QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("sender"), sender);
    extra.insert(QStringLiteral("recipient"), recipient);
    if (!extra.contains(QStringLiteral("gesture")))
        extra.insert(QStringLiteral("gesture"), QStringLiteral("hug"));
    if (date != 0)
        extra.insert(QStringLiteral("date"), date);
    return extra;
}

inline QJsonArray array(const QList<QJsonObject> &items)
{
    QJsonArray list;
    for (const QJsonObject &item : items)
        list.append(item);
    return list;
}

inline QJsonObject snapshotJson(const QJsonObject &profile, const QList<QJsonObject> &connections = {},
                                const QList<QJsonObject> &moments = {}, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("profile"), profile);
    extra.insert(QStringLiteral("connections"), array(connections));
    extra.insert(QStringLiteral("moments"), array(moments));
    return extra;
}

inline Snapshot snapshotOf(const QJsonObject &json)
{
    return Snapshot::fromJson(json);
}

inline QString sessionJson(const QString &userId, const QString &token, std::optional<QString> email, double expiresAt)
{
    AccountSession session{token, QStringLiteral("refresh-") + token, expiresAt, userId, std::move(email)};
    return session.toJson().toJsonString();
}

inline QJsonObject authReply(const QString &userId, const QString &token, const QString &email, double expiresAt)
{
    return QJsonObject{{QStringLiteral("access_token"), token},
                       {QStringLiteral("refresh_token"), QStringLiteral("refresh-") + token},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId}, {QStringLiteral("email"), email}}}};
}

// Pumps the event loop until the condition holds; generous, because the machine may be busy.
template <typename Condition>
bool until(Condition condition)
{
    return pumpUntil(condition, 30000);
}

// One AppState in virtual time whose relay and sign-in service are the scripted server.
class ScriptedState {
public:
    static inline const QString kMe = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    static inline const QString kFriend = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
    static inline const QString kToken = QStringLiteral("token-me");

    ScriptedState()
        : relay(&time), config(BackendConfig::at(relay.baseUrl(), QStringLiteral("test-key"))),
          store(secrets), auth(config, store, time, time)
    {
        relay.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path.startsWith(QStringLiteral("/auth/v1/logout")))
                return holdLogout ? std::nullopt : std::optional<ScriptedReply>(ScriptedReply::empty(204));
            return route ? route(request) : std::nullopt;
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory(), time, time);
    }

    ~ScriptedState()
    {
        // The state goes first; a poll still out then ends when the server goes away, while the
        // clock it was started on is still here.
        state.reset();
        route = nullptr;
        relay.stop();
        if (!until([this] { return *clients == 0; }))
            ADD_FAILURE() << "a relay client outlived the test";
    }

    AppState::RelayFactory factory()
    {
        return [this](TokenProvider tokens) {
            std::shared_ptr<RelayClient> client = testing::testRelayClient(config, time, time, std::move(tokens), clients);
            if (sealer)
                client->setSealer(sealer);
            return client;
        };
    }

    // A stored session, as a signed-in computer has at start.
    void storeSession(const QString &userId = kMe, const QString &token = kToken,
                      std::optional<QString> email = QStringLiteral("me@example.com"))
    {
        secrets.set(SecureSessionStore::itemName(), sessionJson(userId, token, std::move(email), time.now() + 86400));
    }

    // Starts the state with the stored session; the first sync is answered by the route.
    void startSignedIn()
    {
        storeSession();
        startTask = std::make_unique<QCoro::Task<void>>(state->start());
        until([this] { return state->phase() != Phase::starting; });
    }

    int syncs() const { return relay.count(QStringLiteral("v2/sync")); }

    VirtualTime time;
    ScriptedRelay relay;
    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    std::shared_ptr<int> clients = std::make_shared<int>(0);
    MessageSealer *sealer = nullptr;
    bool holdLogout = false;
    std::function<std::optional<ScriptedReply>(const ScriptedRequest &)> route;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QCoro::Task<void>> startTask;
};

} // namespace statetest
} // namespace zq
