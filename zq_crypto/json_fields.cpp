/*
 * Turns JSON into checked Qt values, throwing where a plain QJsonValue conversion would quietly
 * give a default. parseObject takes raw bytes to one object, textField and objectField pick
 * members out of it, and bytesField passes textField's result to decodeText. The key also serves
 * as the name in the error message.
 */
#include "zq_crypto/json_fields_p.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"

#include <QJsonDocument>
#include <QUtf8StringView>

namespace zq::detail {

QString textField(const QJsonObject &object, QLatin1StringView key)
{
    // A missing key yields an Undefined value, which is no string either, so one test covers both
    // cases.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw CryptoDataError(QStringLiteral("\"%1\" is missing or not a text").arg(key));
    return value.toString();
}

QByteArray decodeText(const QString &text, QLatin1StringView what)
{
    auto decoded = base64UrlDecode(text);
    if (!decoded)
        throw CryptoDataError(QStringLiteral("\"%1\" is not base64url").arg(what));
    return *decoded;
}

QByteArray bytesField(const QJsonObject &object, QLatin1StringView key)
{
    return decodeText(textField(object, key), key);
}

QJsonObject objectField(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw CryptoDataError(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    return value.toObject();
}

QJsonObject parseObject(const QByteArray &utf8, QLatin1StringView what)
{
    // Tested before parsing so that bad bytes get their own message rather than a parser error.
    if (!QUtf8StringView(utf8).isValidUtf8())
        throw CryptoDataError(QStringLiteral("%1 is not UTF-8").arg(what));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        throw CryptoDataError(QStringLiteral("%1 is not JSON: %2").arg(what, error.errorString()));
    if (!document.isObject())
        throw CryptoDataError(QStringLiteral("%1 is not a JSON object").arg(what));
    return document.object();
}

bool isVersionOne(const QJsonValue &value)
{
    // The type test comes first, so the string "1" and the value true are refused.
    return value.isDouble() && value.toDouble() == 1.0;
}

} // namespace zq::detail
