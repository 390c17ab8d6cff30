#pragma once

#include "zq_api/snapshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zq {

class AppState;

// The rows of the friend-requests block, worked out from the central state: the incoming requests
// under their header, then the outgoing ones. A request without the map of the person it concerns
// ("sender" for incoming, "recipient" for outgoing) cannot be shown and is left out.
class RequestList {
public:
    static constexpr int kMaxName = 32;

    struct Row {
        FriendRequest request;
        QJsonObject person; // the other person, as the relay sent it
        bool incoming = false;
        QString name;       // the name, else the e-mail, else "Someone"; plain, cut
        QString detail;     // "wants to be friends" or "request sent"
    };

    RequestList() = default;
    explicit RequestList(const AppState &state);

    const QList<Row> &incoming() const { return _incoming; }
    const QList<Row> &outgoing() const { return _outgoing; }
    bool empty() const { return _incoming.isEmpty() && _outgoing.isEmpty(); }
    // The gap above "WAITING FOR AN ANSWER": only when incoming rows come before it.
    int gapAboveOutgoing() const { return _incoming.isEmpty() ? 0 : 6; }

    static QString nameOf(const QJsonObject &person);

private:
    QList<Row> _incoming;
    QList<Row> _outgoing;
};

} // namespace zq
