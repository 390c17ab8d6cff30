#pragma once

#include "backend/backend_server.h"
#include "backend/realtime_subscription.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QTcpSocket;
class QTimer;
class QWebSocketServer;

namespace zq::backend {

class RealtimeConnection;

// The realtime service under /realtime/v1: Phoenix channels (protocol 1.0.0) on WebSockets that the
// HTTP server hands over, on the backend's own port. One kind of channel exists, a watch party's
// "realtime:watch:<PARTY>", open to joined members of that open party with a valid access token; it
// carries broadcasts to the other members and their presence. A channel ends when its token expires
// without a new one, when its member leaves the party, and when the party ends.
class RealtimeService : public QObject, public RouteGroup {
    Q_OBJECT
public:
    // Takes WebSocket upgrades from `http` and party changes from `context` while it exists.
    RealtimeService(BackendContext &context, HttpServer &http, QObject *parent = nullptr);
    ~RealtimeService() override;

    QStringList prefix() const override { return {QStringLiteral("realtime"), QStringLiteral("v1")}; }
    // Plain requests, and upgrades that were not taken: 403 for a wrong key, 400 for a wrong version.
    void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) override;

    // Takes the socket when the path, the publishable key and the protocol version are right.
    bool offerUpgrade(const HttpRequest &head, QTcpSocket *socket);
    // Ends the channels of people who are no longer in the party.
    void partyChanged(const QString &partyId);

    int connectionCount() const { return static_cast<int>(_connections.size()); }

    // From a connection: one frame about a channel, and the end of the socket.
    void receive(RealtimeConnection &connection, const QString &topic, const QString &event, const QJsonObject &payload,
                 const QJsonValue &ref, const QJsonValue &joinRef);
    void dropped(RealtimeConnection &connection);

private:
    void accept();
    void join(RealtimeConnection &connection, const QString &topic, const QJsonObject &payload, const QJsonValue &ref,
              const QJsonValue &joinRef);
    void broadcast(RealtimeSubscription &sender, const QJsonObject &payload, const QJsonValue &ref, const QJsonValue &joinRef);
    void presence(RealtimeSubscription &member, const QJsonObject &payload, const QJsonValue &ref, const QJsonValue &joinRef);
    void accessToken(RealtimeSubscription &member, const QJsonObject &payload);
    bool isMember(const QString &userId, const QString &partyId);
    bool stillAllowed(RealtimeSubscription &subscription, QString *reason);
    void armExpiry(RealtimeSubscription &subscription, double expiresAt);
    // Tells the member why, closes the channel and forgets it.
    void end(RealtimeSubscription *subscription, const QString &reason);
    // Forgets the channel; the others hear its presence leave.
    void remove(RealtimeSubscription *subscription);
    void presenceDiff(const QString &room, const QJsonObject &joins, const QJsonObject &leaves);
    QJsonObject presenceState(const QString &room) const;
    void sweep();

    BackendContext &_ctx;
    HttpServer &_http;
    QWebSocketServer *_server;
    QSet<RealtimeConnection *> _connections;
    QHash<QString, QList<RealtimeSubscription *>> _rooms; // party identifier upper-cased → channels
    quint64 _presenceRefs = 0;
    QTimer *_sweep;
    bool _stopping = false;
};

} // namespace zq::backend
