#pragma once

// Readers shared by the wire records. A value of the wrong shape is the unreadable-reply failure, so
// callers that handle ZqFailure stay sound whatever the relay sends.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zq::wire {

[[noreturn]] void malformed();

QString requiredText(const QJsonObject &json, const QString &key);
// A string, or none when absent or null; any other type fails.
std::optional<QString> text(const QJsonObject &json, const QString &key);
// True only for JSON true.
inline bool flag(const QJsonObject &json, const QString &key) { return json.value(key) == QJsonValue(true); }
// A number with its fraction dropped; none for anything else.
std::optional<int> integer(const QJsonObject &json, const QString &key);
// A number of seconds, or 0.
double seconds(const QJsonObject &json, const QString &key);
// The local date-time of epoch seconds, rounded to whole milliseconds.
QDateTime localAt(double epochSeconds);
// The text form of any value (a number without a needless fraction); empty for absent or null.
QString textForm(const QJsonValue &value);

} // namespace zq::wire
