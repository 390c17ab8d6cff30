#pragma once

#include "zq_api/moment.h"
#include "zq_api/profile.h"
#include "zq_api/watch_party.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zq {

// A circle (group) the user belongs to.
class FriendCircle {
public:
    FriendCircle() = default;
    explicit FriendCircle(QJsonObject json) : _json(std::move(json)) {}

    QString id() const; // empty when absent
    QString name() const;
    QStringList members() const; // user identifiers; empty when absent
    bool isOwner() const;

    const QJsonObject &toJson() const { return _json; }
    void check() const;

private:
    QJsonObject _json;
};

// A pending friend request, received ("incoming") or sent ("outgoing").
class FriendRequest {
public:
    FriendRequest() = default;
    explicit FriendRequest(QJsonObject json) : _json(std::move(json)) {}

    QString id() const;
    QString direction() const;
    Profile sender() const;
    std::optional<Profile> recipient() const; // none when absent or not an object

    const QJsonObject &toJson() const { return _json; }
    void check() const;

private:
    QJsonObject _json;
};

// One hit of the people search.
class PersonResult {
public:
    PersonResult() = default;
    explicit PersonResult(QJsonObject json) : _json(std::move(json)) {}

    QString id() const;
    QJsonObject avatar() const; // empty when absent
    QString name() const;       // empty when absent
    QString handle() const;     // empty when absent
    QString status() const;     // "friend", "requested", …; empty when absent

    const QJsonObject &toJson() const { return _json; }
    void check() const;

private:
    QJsonObject _json;
};

// A per-conversation preference.
struct ChatPreference {
    QString kind = QStringLiteral("friend");
    QString target;
    bool partner = false;
    bool pinned = false;
};

// What one sync returns, and the reply of most relay changes.
struct Snapshot {
    Profile profile;
    QList<WatchParty> watchParties;
    QList<Profile> connections;  // friends
    QList<Moment> moments;       // direct moments, sent and received
    QList<FriendCircle> circles;
    QList<Profile> groupPeople;  // people of the user's circles
    QList<CircleMoment> groupMoments;
    QList<FriendRequest> requests;
    QMap<QString, QString> nicknames; // user identifier → nickname
    QList<ChatPreference> chatPreferences;

    // Reads a whole reply; any malformed part is the unreadable-reply ZqFailure.
    static Snapshot fromJson(const QJsonObject &json);

    // The friend's chat preference (identifiers compared upper-cased), or a default one for `friendId`.
    ChatPreference preference(const QString &friendId) const;

    // The reply this snapshot was read from. A sync answered "unchanged" hands out the earlier
    // snapshot, and with it the very same reply object.
    const QJsonObject &json() const;

private:
    std::shared_ptr<const QJsonObject> _json;
};

} // namespace zq
