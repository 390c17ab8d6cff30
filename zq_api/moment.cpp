/*
 * Reads direct and circle moments straight from the JSON they wrap, on each call, so nothing is
 * cached and unknown keys stay in the object. The keys a moment depends on go through the strict
 * readers, the rest through lenient ones that fall back to an empty value. check() runs strict
 * readers up front, before a screen needs them.
 */
#include "zq_api/moment.h"

#include "zq_api/wire_read_p.h"

namespace zq {

using namespace wire;

namespace {

// A number, null or missing key all read as empty text, so callers cannot tell these cases apart.
QString lenientText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

QString Moment::sender() const { return requiredText(_json, QStringLiteral("sender")); }
QString Moment::recipient() const { return requiredText(_json, QStringLiteral("recipient")); }
QString Moment::gesture() const { return requiredText(_json, QStringLiteral("gesture")); }
double Moment::date() const { return seconds(_json, QStringLiteral("date")); }
// Qualified with wire:: because inside this class plain text would find the member text() instead.
std::optional<QString> Moment::circleId() const { return wire::text(_json, QStringLiteral("circleID")); }
QDateTime Moment::at() const { return localAt(date()); }
QString Moment::id() const { return lenientText(_json, QStringLiteral("id")); }
QString Moment::text() const { return lenientText(_json, QStringLiteral("text")); }
QString Moment::tone() const { return lenientText(_json, QStringLiteral("tone")); }

std::optional<QString> Moment::surprise() const
{
    const QJsonValue value = _json.value(QStringLiteral("surprise"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool Moment::sealed() const { return flag(_json, QStringLiteral("sealed")); }
bool Moment::locked() const { return flag(_json, QStringLiteral("locked")); }

// The results are dropped on purpose: the calls are made for the failure a strict reader raises.
void Moment::check() const
{
    sender();
    recipient();
    gesture();
    circleId();
}

QString CircleMoment::id() const { return requiredText(_json, QStringLiteral("id")); }
double CircleMoment::date() const { return seconds(_json, QStringLiteral("date")); }
QDateTime CircleMoment::at() const { return localAt(date()); }
QString CircleMoment::circle() const { return lenientText(_json, QStringLiteral("circle")); }
QString CircleMoment::sender() const { return lenientText(_json, QStringLiteral("sender")); }
QString CircleMoment::gesture() const { return lenientText(_json, QStringLiteral("gesture")); }
QString CircleMoment::text() const { return lenientText(_json, QStringLiteral("text")); }
bool CircleMoment::sealed() const { return flag(_json, QStringLiteral("sealed")); }
bool CircleMoment::locked() const { return flag(_json, QStringLiteral("locked")); }

// Only the id is checked, since the other texts here are read leniently.
void CircleMoment::check() const
{
    id();
}

} // namespace zq
