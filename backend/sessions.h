#pragma once

#include "backend/database.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zq::backend {

// Who a valid bearer token belongs to.
struct Caller {
    QString userId;
    QString sessionId;
    double expiresAt = 0; // epoch seconds when the token stops working
};

// Account sessions: random access and refresh tokens, kept only as SHA-256 hashes.
// Refresh tokens rotate; an access token stays valid until its own expiry, so a request that
// took the old token just before a refresh still goes through.
class Sessions {
public:
    Sessions(Database &db, int tokenLifetime)
        : _db(db)
        , _lifetime(tokenLifetime)
    {
    }

    // A new session for the user; its JSON as the sign-in service returns it. Call inside a
    // transaction.
    QJsonObject create(const QString &userId, const QString &email);
    // Rotates the refresh token; nothing when it is unknown or already used.
    std::optional<QJsonObject> refresh(const QString &refreshToken);
    // The caller behind an unexpired access token.
    std::optional<Caller> authenticate(const QString &accessToken);
    // Ends one session (all its tokens).
    void end(const QString &sessionId);
    // Ends every session of a user.
    void endAll(const QString &userId);
    // Drops expired access tokens.
    void sweep();

    int lifetime() const { return _lifetime; }

private:
    QJsonObject issue(const QString &sessionId, const QString &userId, const QString &email, const QString &refreshToken);

    Database &_db;
    int _lifetime;
};

double nowSeconds();

} // namespace zq::backend
