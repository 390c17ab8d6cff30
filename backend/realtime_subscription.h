#pragma once

#include <QJsonObject>
#include <QString>

class QTimer;

namespace zq::backend {

class RealtimeConnection;

// One channel a socket has joined: who joined it, with which token and settings, and the presence
// entry it tracks.
struct RealtimeSubscription {
    RealtimeConnection *connection = nullptr;
    QString topic;        // as the client wrote it
    QString room;         // the party identifier, upper-cased
    QString joinRef;
    QString user;         // the stored user id
    QString member;       // the user id upper-cased: what "from" must say
    QString presenceKey;  // the user's own id as the client spelled it
    QString token;        // in memory only, to be checked again
    bool self = false;    // the sender hears its own broadcasts
    bool ack = false;     // broadcasts are confirmed
    QString presenceRef;  // phx_ref of the tracked entry; empty while untracked
    QJsonObject meta;     // the tracked entry, phx_ref included
    QTimer *expiry = nullptr;
    double nextCheck = 0; // epoch seconds of its next check against sessions and the party
};

} // namespace zq::backend
