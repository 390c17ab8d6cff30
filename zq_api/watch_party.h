#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace zq {

struct WatchMember {
    QString id; // upper-cased
};

// A watch party as the relay lists it. Malformed items and members are skipped, never fatal.
struct WatchParty {
    QString id;   // upper-cased
    QString host; // upper-cased
    int maxPeople = 2;
    QString me = QStringLiteral("invited"); // this user's state in the party
    QList<WatchMember> members;

    // None unless the value is an object whose id and host are texts.
    static std::optional<WatchParty> fromJson(const QJsonValue &value);
    // The parties of a list value, in order; anything but a list gives none.
    static QList<WatchParty> listFrom(const QJsonValue &value);
};

// The relay's answer for a party's network set-up.
struct WatchIce {
    QList<QJsonObject> iceServers;
    QDateTime now; // the relay's clock, or the local arrival time when the reply has none

    static WatchIce fromJson(const QJsonObject &json, const QDateTime &arrivedAt);
};

} // namespace zq
