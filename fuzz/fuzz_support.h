#pragma once

// What every harness shares: a quiet Qt application and the bytes as the texts and JSON they arrive as.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zq::fuzz {

// A QCoreApplication for the harness's lifetime, with Qt's and the app's log output silenced (a
// log line per input would be all the harness measured).
void startApplication();

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input as UTF-8 text, as a stored preference or a typed line reaches the app.
inline QString textOf(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input as a JSON document's value (object or array), none when it does not parse.
std::optional<QJsonValue> jsonOf(const QByteArray &bytes);

} // namespace zq::fuzz
