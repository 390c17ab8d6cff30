#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zq::backend {

// A plain identifier: 1 to 128 characters of [A-Za-z0-9_-]. Nothing else may name a record.
bool isIdentifier(const QString &text);
// Trimmed and lower-cased; nothing when it is not a usable address.
std::optional<QString> normalizeEmail(const QString &text);
// A Vimbo ID: 3 to 20 of [a-z0-9_.] after lower-casing.
bool isHandle(const QString &text);
// base64url without padding that decodes to exactly `bytes` bytes.
bool isBase64UrlOfLength(const QString &text, int bytes);

// The key under which an identifier is kept in memory: identifiers compare ignoring case, and
// user identifiers are lower-case already, so this seldom copies.
inline QString idKey(const QString &id)
{
    return id.toLower();
}

// The decoded body as an object, or nothing when it is not one.
std::optional<QJsonObject> jsonObjectBody(const QByteArray &body);

} // namespace zq::backend
