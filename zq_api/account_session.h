#pragma once

#include "zq_core/ordered_json.h"
#include "zq_core/secure_store.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zq {

// One signed-in session, as the sign-in service sends it and as the keychain keeps it.
struct AccountSession {
    QString accessToken;
    QString refreshToken;
    std::optional<double> expiresAt; // epoch seconds
    QString userId;
    std::optional<QString> email;

    // None unless `user` is an object and the three required texts are present.
    static std::optional<AccountSession> fromJson(const QJsonObject &json);
    // Exactly access_token, refresh_token, expires_at (null when absent) and user {id, email}.
    OrderedJson toJson() const;

    bool operator==(const AccountSession &) const = default;
};

// Where AccountAuth keeps its session between runs.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<std::optional<AccountSession>> read() = 0;
    virtual QCoro::Task<void> write(AccountSession session) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// The session in the secure store, item "vimbozorli.session". An unreadable item reads as none.
class SecureSessionStore final : public SessionStore {
public:
    explicit SecureSessionStore(SecureStore &store) : _store(store) {}

    static QString itemName() { return QStringLiteral("vimbozorli.session"); }

    QCoro::Task<std::optional<AccountSession>> read() override;
    QCoro::Task<void> write(AccountSession session) override;
    QCoro::Task<void> clear() override;

private:
    SecureStore &_store;
};

} // namespace zq
