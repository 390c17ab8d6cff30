/*
 * Reads the relay's JSON for watch parties and their network set-up, forgiving what it can.
 * listFrom hands each item to fromJson and keeps those that parse, so one bad party does not lose
 * the rest. Within a party only id and host are required; another field of the wrong type leaves
 * the struct's default in place.
 */
#include "zq_api/watch_party.h"

#include <QJsonArray>

#include <cmath>

namespace zq {

std::optional<WatchParty> WatchParty::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue id = json.value(QStringLiteral("id"));
    const QJsonValue host = json.value(QStringLiteral("host"));
    if (!id.isString() || !host.isString())
        return std::nullopt;

    WatchParty party;
    // Ids take one letter case here and in the member list below, so a host can be matched to a
    // member by plain comparison.
    party.id = id.toString().toUpper();
    party.host = host.toString().toUpper();
    const QJsonValue maxPeople = json.value(QStringLiteral("maxPeople"));
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. 3.9 gives 3, while 2147483647 itself fails the strict test and leaves 2.
    if (maxPeople.isDouble() && std::fabs(maxPeople.toDouble()) < 2147483647.0)
        party.maxPeople = static_cast<int>(std::trunc(maxPeople.toDouble()));
    const QJsonValue me = json.value(QStringLiteral("me"));
    if (me.isString())
        party.me = me.toString();
    // toArray and toObject give empty results for other types, so a missing list runs no loop and
    // a non-object member has no id.
    for (const QJsonValue &member : json.value(QStringLiteral("members")).toArray()) {
        const QJsonValue memberId = member.toObject().value(QStringLiteral("id"));
        if (memberId.isString())
            party.members.append(WatchMember{memberId.toString().toUpper()});
    }
    return party;
}

QList<WatchParty> WatchParty::listFrom(const QJsonValue &value)
{
    QList<WatchParty> parties;
    for (const QJsonValue &item : value.toArray()) {
        if (auto party = fromJson(item))
            parties.append(std::move(*party));
    }
    return parties;
}

WatchIce WatchIce::fromJson(const QJsonObject &json, const QDateTime &arrivedAt)
{
    WatchIce ice;
    for (const QJsonValue &server : json.value(QStringLiteral("iceServers")).toArray()) {
        if (server.isObject())
            ice.iceServers.append(server.toObject());
    }
    const QJsonValue now = json.value(QStringLiteral("now"));
    // The number is read as milliseconds, not seconds, since the epoch.
    ice.now = now.isDouble() ? QDateTime::fromMSecsSinceEpoch(std::llround(now.toDouble())) : arrivedAt;
    return ice;
}

} // namespace zq
