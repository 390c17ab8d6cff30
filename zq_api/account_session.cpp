/*
 * Converts an account session to and from JSON and keeps it as one text item in the secure store.
 * fromJson() reads the service's replies as well as the stored text, so toJson() has to write the
 * same nested shape. On reading, unusable content means no session rather than an error.
 */
#include "zq_api/account_session.h"

#include <QJsonDocument>

namespace zq {

// Both tokens and the user's id must be strings, or there is no session at all. Expiry and e-mail
// may be missing or of another type and are then left unset.
std::optional<AccountSession> AccountSession::fromJson(const QJsonObject &json)
{
    const QJsonValue access = json.value(QStringLiteral("access_token"));
    const QJsonValue refresh = json.value(QStringLiteral("refresh_token"));
    const QJsonValue user = json.value(QStringLiteral("user"));
    if (!access.isString() || !refresh.isString() || !user.isObject())
        return std::nullopt;
    const QJsonValue id = user.toObject().value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;

    AccountSession session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    session.userId = id.toString();
    const QJsonValue expires = json.value(QStringLiteral("expires_at"));
    if (expires.isDouble())
        session.expiresAt = expires.toDouble();
    const QJsonValue email = user.toObject().value(QStringLiteral("email"));
    if (email.isString())
        session.email = email.toString();
    return session;
}

OrderedJson AccountSession::toJson() const
{
    // An unset expiry or e-mail is written as null, which fromJson() takes as neither number nor
    // string, so it comes back unset.
    return OrderedJson::object(
        {{QStringLiteral("access_token"), accessToken},
         {QStringLiteral("refresh_token"), refreshToken},
         {QStringLiteral("expires_at"), expiresAt ? OrderedJson(*expiresAt) : OrderedJson()},
         {QStringLiteral("user"), OrderedJson::object({{QStringLiteral("id"), userId},
                                                       {QStringLiteral("email"), email ? OrderedJson(*email)
                                                                                       : OrderedJson()}})}});
}

QCoro::Task<std::optional<AccountSession>> SecureSessionStore::read()
{
    std::optional<QString> text;
    try {
        text = co_await _store.read(itemName());
    } catch (const SecureStoreError &) {
        // A store that cannot be read looks the same as an empty one, so restore() reports no
        // session instead of failing.
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        co_return std::nullopt;
    co_return AccountSession::fromJson(document.object());
}

QCoro::Task<void> SecureSessionStore::write(AccountSession session)
{
    // Unlike in read(), a store error is not caught here and reaches the caller.
    co_await _store.write(itemName(), session.toJson().toJsonString());
}

QCoro::Task<void> SecureSessionStore::clear()
{
    co_await _store.remove(itemName());
}

} // namespace zq
