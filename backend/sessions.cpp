/*
 * Issues, rotates, checks and ends account sessions in two tables: sessions holds the hash of the
 * current refresh token, and access_tokens holds one row per issued access token. create and
 * refresh both finish in issue, which adds an access token and builds the reply. The plain tokens
 * exist only in that reply, since the tables receive hashes. authenticate reads access_tokens
 * alone, so ending a session has to clear that table too.
 */
#include "backend/sessions.h"

#include "backend/secrets.h"

#include <QDateTime>

#include <cmath>

namespace zq::backend {

double nowSeconds()
{
    // The division keeps milliseconds as a fraction: 1500 ms gives 1.5.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QJsonObject Sessions::issue(const QString &sessionId, const QString &userId, const QString &email, const QString &refreshToken)
{
    const QString access = randomToken();
    const double now = nowSeconds();
    // Rounded down to a whole second: issued at 1000.7 with a lifetime of 3600, the token expires
    // at 4600.
    const qint64 expiresAt = static_cast<qint64>(std::floor(now)) + _lifetime;
    _db.exec(QStringLiteral("INSERT INTO access_tokens (hash, session_id, user_id, expires_at) VALUES (?, ?, ?, ?)"),
             {tokenHash(access), sessionId, userId, static_cast<double>(expiresAt)});
    QJsonObject user{{QStringLiteral("id"), userId},
                     {QStringLiteral("email"), email.isEmpty() ? QJsonValue() : QJsonValue(email)},
                     {QStringLiteral("aud"), QStringLiteral("authenticated")}};
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), _lifetime},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("user"), user}};
}

QJsonObject Sessions::create(const QString &userId, const QString &email)
{
    const QString sessionId = randomUuid();
    const QString refresh = randomToken();
    const double now = nowSeconds();
    _db.exec(QStringLiteral("INSERT INTO sessions (id, user_id, refresh_hash, created_at, refreshed_at) VALUES (?, ?, ?, ?, ?)"),
             {sessionId, userId, tokenHash(refresh), now, now});
    return issue(sessionId, userId, email, refresh);
}

std::optional<QJsonObject> Sessions::refresh(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    // Lookup, rotation and the new access token share one transaction, and the reply is returned
    // only after the commit.
    Transaction tx(_db);
    const Row session = _db.row(QStringLiteral("SELECT s.id, s.user_id, u.email FROM sessions s JOIN users u ON u.id = s.user_id "
                                               "WHERE s.refresh_hash = ?"),
                                {tokenHash(refreshToken)});
    if (session.isEmpty())
        return std::nullopt;
    const QString next = randomToken();
    // Overwriting the hash is what retires the old refresh token: it no longer matches a row, so
    // using it again returns nothing.
    _db.exec(QStringLiteral("UPDATE sessions SET refresh_hash = ?, refreshed_at = ? WHERE id = ?"),
             {tokenHash(next), nowSeconds(), session[0]});
    QJsonObject reply = issue(session[0].toString(), session[1].toString(), session[2].toString(), next);
    tx.commit();
    return reply;
}

std::optional<Caller> Sessions::authenticate(const QString &accessToken)
{
    // Refuses overlong input before hashing or querying; issued tokens encode 32 bytes and are far
    // shorter.
    if (accessToken.isEmpty() || accessToken.size() > 200)
        return std::nullopt;
    const Row row = _db.row(QStringLiteral("SELECT user_id, session_id, expires_at FROM access_tokens WHERE hash = ?"),
                            {tokenHash(accessToken)});
    // The expiry instant itself is already too late: a token with expires_at 4600 is refused at
    // 4600.0.
    if (row.isEmpty() || row[2].toDouble() <= nowSeconds())
        return std::nullopt;
    return Caller{row[0].toString(), row[1].toString(), row[2].toDouble()};
}

void Sessions::end(const QString &sessionId)
{
    // Without this delete, the session's access tokens would go on passing authenticate until they
    // expired.
    _db.exec(QStringLiteral("DELETE FROM access_tokens WHERE session_id = ?"), {sessionId});
    _db.exec(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {sessionId});
}

void Sessions::endAll(const QString &userId)
{
    _db.exec(QStringLiteral("DELETE FROM access_tokens WHERE user_id = ?"), {userId});
    _db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {userId});
}

void Sessions::sweep()
{
    // Rows stay for 60 seconds past expiry, though authenticate refuses them by then: one expiring
    // at 4600 goes once the clock passes 4660.
    _db.exec(QStringLiteral("DELETE FROM access_tokens WHERE expires_at < ?"), {nowSeconds() - 60});
}

} // namespace zq::backend
