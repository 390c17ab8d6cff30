#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reading the fields of received and stored JSON; every problem is a CryptoDataError.
namespace zq::detail {

QString textField(const QJsonObject &object, QLatin1StringView key);
QByteArray decodeText(const QString &text, QLatin1StringView what);
QByteArray bytesField(const QJsonObject &object, QLatin1StringView key);
QJsonObject objectField(const QJsonObject &object, QLatin1StringView key);
// UTF-8 JSON that must be one object.
QJsonObject parseObject(const QByteArray &utf8, QLatin1StringView what);
// A JSON number equal to 1 (1 and 1.0 alike).
bool isVersionOne(const QJsonValue &value);

} // namespace zq::detail
