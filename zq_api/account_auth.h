#pragma once

#include "zq_api/account_session.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/clock.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zq {

// The account session: sign-in by password, e-mailed code or Google code exchange, sign-up, the
// stored session, access tokens (refreshed when they expire within 90 s, one refresh at a time),
// the password change and sign-out. One for the whole process. Every failure is a ZqFailure.
class AccountAuth {
public:
    // `network` may be the process's shared manager; without one the auth client makes its own.
    AccountAuth(BackendConfig config, SessionStore &store, Clock &clock, Timers &timers,
                QNetworkAccessManager *network = nullptr);
    ~AccountAuth();
    AccountAuth(const AccountAuth &) = delete;
    AccountAuth &operator=(const AccountAuth &) = delete;

    QCoro::Task<AccountSession> signIn(QString email, QString password);
    // The new session, or none while the account waits for the e-mailed code.
    QCoro::Task<std::optional<AccountSession>> signUp(QString email, QString password);
    QCoro::Task<void> sendCode(QString email);
    // Confirms a new account (`signUp` true) or completes a sign-in by e-mailed code.
    QCoro::Task<AccountSession> verify(QString email, QString code, bool signUp);
    QCoro::Task<AccountSession> exchange(QString authCode, QString codeVerifier);
    // A usable access token.
    QCoro::Task<QString> token();
    // The current session, else the stored one (which becomes current), else none.
    QCoro::Task<std::optional<AccountSession>> restore();
    QCoro::Task<void> signOut();
    QCoro::Task<void> changePassword(QString password);

    const std::optional<AccountSession> &session() const { return _session; }
    int generation() const { return _generation; }
    // True while a refresh request is still out, including one that a sign-out has overtaken.
    bool refreshing() const { return _refreshesOut > 0; }
    // `token` as the relay client's token provider.
    TokenProvider tokenProvider();

private:
    struct Flight;

    QCoro::Task<QJsonObject> post(QString path, OrderedJson body, std::optional<QString> bearer = std::nullopt,
                                  QByteArray method = "POST");
    QCoro::Task<AccountSession> remember(QJsonObject reply);
    // Refreshes the current session for the flight in `_flight`.
    QCoro::Task<void> refresh();
    void newGeneration();
    void settle(const std::shared_ptr<Flight> &flight);

    BackendConfig _config;
    SessionStore &_store;
    Clock &_clock;
    Timers &_timers;
    std::unique_ptr<QNetworkAccessManager> _ownNetwork;
    QNetworkAccessManager *_network;
    std::optional<AccountSession> _session;
    int _generation = 0;
    std::shared_ptr<Flight> _flight; // the refresh in flight
    int _refreshesOut = 0;
    // False once this object is gone: a refresh runs on its own and can wake after that (its reply
    // ends with the network manager), and must then touch nothing of it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zq
