#pragma once

#include "zq_api/realtime_channel.h"
#include "zq_api/relay_client.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

namespace zq {

// The client of the backend's realtime service: Phoenix channels (protocol 1.0.0, one JSON object a
// frame) over one WebSocket. It keeps the socket alive with a heartbeat every 25 s (a beat still
// unanswered at the next one drops the socket), reconnects after 1, 2 and 5 s and then every 10 s,
// and joins every channel again after a reconnect. Access tokens reach the server in each join and
// in an "access_token" push on every `setAuth`. Neither the token nor the key is ever logged.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    static constexpr double heartbeatInterval = 25;
    static constexpr double pushTimeout = 10; // joins and pushes that wait for a reply
    static constexpr qsizetype maxFrameBytes = 64 * 1024;

    // `endpoint` as endpointFor gives it; `tokens`, when given, is asked for a fresh token before a
    // channel joins again.
    RealtimeClient(QString endpoint, QString apikey, Timers &timers, TokenProvider tokens = {}, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The realtime endpoint of a backend address: "https://" becomes "wss://" and, for the local
    // backend, "http://" becomes "ws://"; then "/realtime/v1".
    static QString endpointFor(const QString &baseUrl);
    // endpoint + "/websocket?apikey=…&vsn=1.0.0".
    QUrl socketUrl() const;

    void connectSocket();
    // Closes the socket for good (no reconnect); completes once it is closed.
    QCoro::Task<void> disconnectSocket();
    bool isConnected() const;

    // The token for later joins, pushed at once to every joined channel.
    QCoro::Task<void> setAuth(QString token);

    // A new channel on topic "realtime:" + name, owned by the client.
    RealtimeChannel *channel(const QString &name, RealtimeChannelConfig config);
    // Leaves the channel and forgets it.
    QCoro::Task<void> removeChannel(RealtimeChannel *channel);
    QList<RealtimeChannel *> channels() const;

private:
    friend class RealtimeChannel;
    using ReplyHandler = std::function<void(const QString &status, const QJsonObject &response)>;

    QString makeRef() { return QString::number(++_ref); }
    bool sendFrame(const QString &topic, const QString &event, const OrderedJson &payload, const QString &ref,
                   const QString &joinRef);
    static QByteArray frame(const QString &topic, const QString &event, const OrderedJson &payload, const QString &ref,
                            const QString &joinRef);
    void expectReply(const QString &ref, ReplyHandler handler) { _replies.insert(ref, std::move(handler)); }
    void forgetReply(const QString &ref) { _replies.remove(ref); }
    QCoro::Task<void> freshenToken();
    const QString &token() const { return _token; }
    Timers &timers() { return _timers; }

    void open();
    void opened();
    void ended();
    void scheduleReconnect();
    void beat();
    void receive(const QString &text);

    QString _endpoint;
    QString _apikey;
    Timers &_timers;
    TokenProvider _tokens;
    QString _token;
    QPointer<QWebSocket> _socket;
    bool _wanted = false;     // connected or trying to be
    bool _connected = false;
    int _opens = 0;           // successful connections so far
    int _tries = 0;           // failed attempts since the last success
    Timers::Id _reconnectTimer = 0;
    Timers::Id _connectTimer = 0;
    Timers::Id _heartbeatTimer = 0;
    QString _heartbeatRef;    // the beat still waiting for its reply
    quint64 _ref = 0;
    QHash<QString, ReplyHandler> _replies;
    QList<RealtimeChannel *> _channels;
    LifetimeGuard _lifetime;
};

} // namespace zq
