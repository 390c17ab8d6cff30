/*
 * Turns the JSON of a sync reply into typed records. The record classes here keep their JSON
 * object and read a field from it at each call, while check() calls the getters that can fail, so
 * a bad record is found during parsing and not at some later use. Snapshot::fromJson runs these
 * checks on each list it reads through objects() and gives up on the first malformed part, so a
 * caller never receives a half-filled snapshot.
 */
#include "zq_api/snapshot.h"

#include "zq_api/wire_read_p.h"

#include <QJsonArray>

namespace zq {

using namespace wire;

QString FriendCircle::id() const
{
    const QJsonValue value = _json.value(QStringLiteral("id"));
    // An id of another type, such as a number, reads as empty instead of failing.
    return value.isString() ? value.toString() : QString();
}

QString FriendCircle::name() const
{
    return requiredText(_json, QStringLiteral("name"));
}

QStringList FriendCircle::members() const
{
    const QJsonValue value = _json.value(QStringLiteral("members"));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        malformed();
    QStringList members;
    for (const QJsonValue &item : value.toArray()) {
        // One item that is not a string rejects the whole list, so no member is dropped silently.
        if (!item.isString())
            malformed();
        members << item.toString();
    }
    return members;
}

bool FriendCircle::isOwner() const
{
    return flag(_json, QStringLiteral("isOwner"));
}

void FriendCircle::check() const
{
    // Both are called only for the failure they may raise. The id is left out because its getter
    // accepts anything.
    name();
    members();
}

QString FriendRequest::id() const
{
    return requiredText(_json, QStringLiteral("id"));
}

QString FriendRequest::direction() const
{
    return requiredText(_json, QStringLiteral("direction"));
}

Profile FriendRequest::sender() const
{
    const QJsonValue value = _json.value(QStringLiteral("sender"));
    // An absent or null sender is not an object either, so it fails here too.
    if (!value.isObject())
        malformed();
    return Profile(value.toObject());
}

std::optional<Profile> FriendRequest::recipient() const
{
    const QJsonValue value = _json.value(QStringLiteral("recipient"));
    // Unlike the sender, a recipient of the wrong type counts as none and does not fail the
    // request.
    if (!value.isObject())
        return std::nullopt;
    return Profile(value.toObject());
}

void FriendRequest::check() const
{
    id();
    direction();
    sender().check();
}

QString PersonResult::id() const
{
    return requiredText(_json, QStringLiteral("id"));
}

QJsonObject PersonResult::avatar() const
{
    return _json.value(QStringLiteral("avatar")).toObject();
}

QString PersonResult::name() const
{
    const QJsonValue value = _json.value(QStringLiteral("name"));
    return value.isString() ? value.toString() : QString();
}

QString PersonResult::handle() const
{
    const QJsonValue value = _json.value(QStringLiteral("handle"));
    return value.isString() ? value.toString() : QString();
}

QString PersonResult::status() const
{
    const QJsonValue value = _json.value(QStringLiteral("status"));
    return value.isString() ? value.toString() : QString();
}

void PersonResult::check() const
{
    // Only the id is required; the other getters fall back to an empty value.
    id();
}

namespace {

// A list of objects: absent or null is empty; anything else must be a list of objects only.
template <typename Record>
QList<Record> objects(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        malformed();
    QList<Record> records;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            malformed();
        Record record(item.toObject());
        // Checked before it is stored, so one bad record fails the whole list. Each Record type
        // needs a constructor from QJsonObject and a check().
        record.check();
        records.append(std::move(record));
    }
    return records;
}

} // namespace

Snapshot Snapshot::fromJson(const QJsonObject &json)
{
    Snapshot snapshot;
    const QJsonValue profile = json.value(QStringLiteral("profile"));
    // The profile must be present, whereas the lists read through objects() may be absent or null.
    if (!profile.isObject())
        malformed();
    snapshot.profile = Profile(profile.toObject());
    snapshot.profile.check();
    snapshot.watchParties = WatchParty::listFrom(json.value(QStringLiteral("watchParties")));
    snapshot.connections = objects<Profile>(json, QStringLiteral("connections"));
    snapshot.moments = objects<Moment>(json, QStringLiteral("moments"));
    snapshot.circles = objects<FriendCircle>(json, QStringLiteral("circles"));
    snapshot.groupPeople = objects<Profile>(json, QStringLiteral("groupPeople"));
    snapshot.groupMoments = objects<CircleMoment>(json, QStringLiteral("groupMoments"));
    snapshot.requests = objects<FriendRequest>(json, QStringLiteral("requests"));

    const QJsonValue nicknames = json.value(QStringLiteral("nicknames"));
    if (nicknames.isObject()) {
        const QJsonObject map = nicknames.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString())
                malformed();
            // Keys keep the case they were sent in, unlike the comparison in preference(), so a
            // lookup must use the same case.
            snapshot.nicknames.insert(it.key(), it.value().toString());
        }
    } else if (!nicknames.isUndefined() && !nicknames.isNull()) {
        malformed();
    }

    const QJsonValue preferences = json.value(QStringLiteral("chatPreferences"));
    if (preferences.isArray()) {
        for (const QJsonValue &item : preferences.toArray()) {
            if (!item.isObject())
                malformed();
            const QJsonObject entry = item.toObject();
            snapshot.chatPreferences.append(ChatPreference{requiredText(entry, QStringLiteral("kind")),
                                                           requiredText(entry, QStringLiteral("target")),
                                                           flag(entry, QStringLiteral("partner")),
                                                           flag(entry, QStringLiteral("pinned"))});
        }
    } else if (!preferences.isUndefined() && !preferences.isNull()) {
        malformed();
    }

    // Copies of the snapshot share this one object, so json() returns the same reference for all
    // of them.
    snapshot._json = std::make_shared<const QJsonObject>(json);
    return snapshot;
}

ChatPreference Snapshot::preference(const QString &friendId) const
{
    // Asking for "ab-1" finds a target "AB-1". The first match wins, and entries of another kind
    // are passed over.
    const QString wanted = friendId.toUpper();
    for (const ChatPreference &entry : chatPreferences) {
        if (entry.kind == QLatin1String("friend") && entry.target.toUpper() == wanted)
            return entry;
    }
    return ChatPreference{QStringLiteral("friend"), friendId, false, false};
}

const QJsonObject &Snapshot::json() const
{
    // json() returns a reference, so a snapshot not made by fromJson needs an object that outlives
    // the call.
    static const QJsonObject empty;
    return _json ? *_json : empty;
}

} // namespace zq
