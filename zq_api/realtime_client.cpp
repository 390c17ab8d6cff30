/*
 * Carries the frames of the client's channels over one WebSocket and keeps that socket up while
 * _wanted is set. open() creates the socket, opened() starts the heartbeat and has the channels
 * join, and ended() undoes the connection, tells the channels and schedules the next attempt.
 * Incoming replies are matched to their sender by ref, other events to channels by topic. Calls
 * into a channel may end the client or change _channels, so the loops that make them walk a copy
 * and check before each call that client and channel are still there.
 */
#include "zq_api/realtime_client.h"

#include "zq_api/api_log.h"
#include "zq_api/deferred.h"

#include <QAbstractSocket>
#include <QJsonDocument>
#include <QWebSocket>

#include <array>

namespace zq {

namespace {

// Pauses before the next connection attempt: 1, 2 and 5 s, then every 10 s.
constexpr std::array<double, 4> kReconnectDelays{1, 2, 5, 10};

// A ref may arrive as a string or a number: "7" and 7 both give "7", so it can be compared with
// what makeRef() produced. Null and other types give an empty string, which the callers read as no
// ref.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

RealtimeClient::RealtimeClient(QString endpoint, QString apikey, Timers &timers, TokenProvider tokens, QObject *parent)
    : QObject(parent)
    , _endpoint(std::move(endpoint))
    , _apikey(std::move(apikey))
    , _timers(timers)
    , _tokens(std::move(tokens))
{
}

RealtimeClient::~RealtimeClient()
{
    // Ends the guard first, so that a coroutine or loop that still holds a token finds the client
    // gone and does not touch its members.
    _lifetime.end();
    _wanted = false;
    // A copy, because releasing a channel makes it forget the client's side, which may change
    // _channels during the loop.
    const auto channels = _channels;
    for (RealtimeChannel *channel : channels)
        channel->release();
    _timers.cancel(_reconnectTimer);
    _timers.cancel(_connectTimer);
    _timers.cancel(_heartbeatTimer);
    if (_socket) {
        // Disconnected before the abort; otherwise the state change could run ended() on a client
        // that is being destroyed.
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
    }
}

QString RealtimeClient::endpointFor(const QString &baseUrl)
{
    QString endpoint = baseUrl;
    // Trailing slashes go first, however many, so the appended path does not start with a double
    // slash. The scheme match is case-sensitive, and an address with another scheme keeps it.
    while (endpoint.endsWith(u'/'))
        endpoint.chop(1);
    if (endpoint.startsWith(QLatin1String("https://")))
        endpoint.replace(0, 8, QStringLiteral("wss://"));
    else if (endpoint.startsWith(QLatin1String("http://")))
        endpoint.replace(0, 7, QStringLiteral("ws://"));
    return endpoint + QStringLiteral("/realtime/v1");
}

QUrl RealtimeClient::socketUrl() const
{
    QUrl url(_endpoint + QStringLiteral("/websocket"));
    // The key is percent-encoded because a "&" in it would otherwise start a new parameter; it is
    // sent as %26.
    url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(_apikey)) + QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);
    return url;
}

bool RealtimeClient::isConnected() const
{
    // _socket is already set while the connection is being made, so it alone does not mean that
    // frames can be sent; _connected follows in opened().
    return _connected && _socket;
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    return _channels;
}

RealtimeChannel *RealtimeClient::channel(const QString &name, RealtimeChannelConfig config)
{
    // Names are not checked for duplicates: two calls with one name give two channels on the same
    // topic, and receive() hands that topic's events to both.
    auto *channel = new RealtimeChannel(*this, QStringLiteral("realtime:") + name, std::move(config));
    _channels.append(channel);
    return channel;
}

QCoro::Task<void> RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // Only the pointer value is compared, so a channel that was already removed is not
    // dereferenced here.
    if (!channel || !_channels.contains(channel))
        co_return;
    // The client or the channel may be destroyed while the leave waits for its reply, so both are
    // checked before either is used again.
    const QPointer<RealtimeChannel> kept = channel;
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await channel->unsubscribe();
    if (!alive.alive() || !kept)
        co_return;
    // Later, never inside one of the channel's own callbacks.
    kept->release();
    kept->deleteLater();
}

void RealtimeClient::connectSocket()
{
    _wanted = true;
    // A pending reconnect keeps its delay and opens the socket itself. If the old socket is still
    // closing, setting _wanted is enough: ended() then schedules the new attempt.
    if (_socket || _reconnectTimer)
        return;
    open();
}

void RealtimeClient::open()
{
    qCInfo(zqApi).noquote() << "realtime: connecting to" << _endpoint;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(8 * 1024 * 1024);
    _socket = socket;
    // Each handler compares its own socket with _socket, so late signals of a replaced socket
    // cannot disturb the current connection.
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == _socket)
            opened();
    });
    // UnconnectedState follows both a failed attempt and a lost connection, so ended() serves the
    // two cases.
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState && socket == _socket)
            ended();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == _socket)
            receive(text);
    });
    // Limits an attempt to 10 s. The abort leads to UnconnectedState and so to ended(), which
    // plans the next attempt.
    _connectTimer = _timers.singleShot(pushTimeout, [this, socket] {
        _connectTimer = 0;
        if (socket == _socket && !_connected)
            socket->abort();
    });
    socket->open(socketUrl());
}

void RealtimeClient::opened()
{
    _timers.cancel(_connectTimer);
    _connectTimer = 0;
    // Frames are small and each should leave at once, not wait for the last one's acknowledgement.
    if (auto *tcp = _socket->findChild<QAbstractSocket *>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _connected = true;
    _tries = 0;
    ++_opens;
    _heartbeatRef.clear();
    _heartbeatTimer = _timers.periodic(heartbeatInterval, [this] { beat(); });
    qCInfo(zqApi) << "realtime: connected";
    // Every channel that wants to be in joins (again), after a reconnect with a fresh token.
    auto rejoinAll = [](RealtimeClient *self, bool reconnect) -> QCoro::Task<void> {
        // The client is a parameter and not a capture: captures live in the lambda object, which
        // is gone once opened() returns, while parameters are kept in the coroutine's frame.
        const LifetimeGuard::Token alive = self->_lifetime.token();
        if (reconnect)
            co_await self->freshenToken();
        // The connection may have dropped during the wait for the token; the next opened() then
        // starts the joins anew.
        if (!alive.alive() || !self->isConnected())
            co_return;
        const auto channels = self->_channels;
        for (RealtimeChannel *channel : channels) {
            if (alive.alive() && self->_channels.contains(channel) && channel->wantsJoin() && channel->state() != RealtimeChannel::State::joined)
                channel->rejoin();
        }
    };
    // The first connection makes _opens 1 and joins with the token already held; from the second
    // on a fresh one is fetched. The coroutine runs on after this task object is destroyed.
    [[maybe_unused]] auto rejoining = rejoinAll(this, _opens > 1);
}

void RealtimeClient::ended()
{
    QWebSocket *socket = _socket;
    if (!socket)
        return;
    _timers.cancel(_connectTimer);
    _connectTimer = 0;
    _timers.cancel(_heartbeatTimer);
    _heartbeatTimer = 0;
    const bool wasConnected = _connected;
    _connected = false;
    // Cleared before the channels are told, so that they see no connection, and a second call for
    // the same socket returns at the top.
    _socket = nullptr;
    _heartbeatRef.clear();
    socket->disconnect(this);
    socket->deleteLater();
    if (wasConnected)
        qCInfo(zqApi) << "realtime: connection closed, code" << socket->closeCode();
    else
        qCInfo(zqApi) << "realtime: could not connect";
    const LifetimeGuard::Token alive = _lifetime.token();
    const auto channels = _channels;
    for (RealtimeChannel *channel : channels) {
        if (!alive.alive())
            return;
        if (_channels.contains(channel))
            channel->connectionLost();
    }
    if (!alive.alive())
        return;
    // Replies that were still due will not come on a new connection.
    _replies.clear();
    // A channel's callback may have called connectSocket() and opened a new socket already; then
    // no timer is needed.
    if (_wanted && !_socket)
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    if (_reconnectTimer)
        return;
    // With _tries at 0, 1, 2 and 3 the delay is 1, 2, 5 and 10 s; higher counts stay at the last
    // entry. opened() sets the count back to 0.
    const double delay = kReconnectDelays[std::min<size_t>(_tries, kReconnectDelays.size() - 1)];
    ++_tries;
    qCInfo(zqApi) << "realtime: trying again in" << delay << "s";
    _reconnectTimer = _timers.singleShot(delay, [this] {
        // Zeroed before open(), since a non-zero id means to connectSocket() that an attempt is
        // still pending.
        _reconnectTimer = 0;
        if (_wanted && !_socket)
            open();
    });
}

void RealtimeClient::beat()
{
    if (!isConnected())
        return;
    // A ref still set here has waited a full interval: sent at 25 s, it ends the connection at 50
    // s. The abort takes the usual way through ended() and a reconnect.
    if (!_heartbeatRef.isEmpty()) {
        qCInfo(zqApi) << "realtime: the heartbeat went unanswered; dropping the connection";
        _socket->abort();
        return;
    }
    _heartbeatRef = makeRef();
    sendFrame(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), OrderedJson::object(), _heartbeatRef, {});
}

QCoro::Task<void> RealtimeClient::disconnectSocket()
{
    // Cleared before the socket is closed, so that ended() does not schedule a reconnect.
    _wanted = false;
    _timers.cancel(_reconnectTimer);
    _reconnectTimer = 0;
    if (!_socket)
        co_return;
    Deferred<bool> closed;
    const QPointer<QWebSocket> socket = _socket.data();
    connect(socket, &QWebSocket::stateChanged, this, [closed](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            closed.resolve(true);
    });
    const Timers::Id giveUp = _timers.singleShot(pushTimeout, [closed, socket] {
        if (socket)
            socket->abort();
        closed.resolve(false);
    });
    // An open connection gets the closing handshake; one still being made has nothing to say
    // goodbye to and is cut off.
    if (_connected)
        socket->close();
    else
        socket->abort();
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await closed;
    if (alive.alive())
        _timers.cancel(giveUp);
}

QCoro::Task<void> RealtimeClient::setAuth(QString token)
{
    // Stored even without a connection, so later joins can use it. No handler is registered for
    // the refs sent below, so receive() drops their replies.
    _token = token;
    for (RealtimeChannel *channel : std::as_const(_channels)) {
        if (channel->state() == RealtimeChannel::State::joined)
            sendFrame(channel->topic(), QStringLiteral("access_token"),
                      OrderedJson::object({{QStringLiteral("access_token"), token}}), makeRef(), channel->_joinRef);
    }
    co_return;
}

// Does not throw: a failing provider or an empty token leaves _token as it was, and the callers go
// on with that one.
QCoro::Task<void> RealtimeClient::freshenToken()
{
    if (!_tokens)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        const QString token = co_await _tokens();
        if (alive.alive() && !token.isEmpty())
            _token = token;
    } catch (...) {
        // The token we hold is tried; a refusal will say so.
    }
}

QByteArray RealtimeClient::frame(const QString &topic, const QString &event, const OrderedJson &payload, const QString &ref,
                                 const QString &joinRef)
{
    return OrderedJson::object({{QStringLiteral("topic"), topic},
                                {QStringLiteral("event"), event},
                                {QStringLiteral("payload"), payload},
                                {QStringLiteral("ref"), ref.isEmpty() ? OrderedJson() : OrderedJson(ref)},
                                {QStringLiteral("join_ref"), joinRef.isEmpty() ? OrderedJson() : OrderedJson(joinRef)}})
        .toJson();
}

bool RealtimeClient::sendFrame(const QString &topic, const QString &event, const OrderedJson &payload, const QString &ref,
                               const QString &joinRef)
{
    if (!isConnected())
        return false;
    // The limit is for the whole encoded frame, envelope included, so the payload has less than 64
    // KiB; exactly 65536 bytes still pass. True means handed to the socket, not delivered.
    const QByteArray bytes = frame(topic, event, payload, ref, joinRef);
    // The server closes a socket that sends a larger frame; what cannot go whole does not go.
    if (bytes.size() > maxFrameBytes)
        return false;
    _socket->sendTextMessage(QString::fromUtf8(bytes));
    return true;
}

void RealtimeClient::receive(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject frame = document.object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    const QString ref = textOf(frame.value(QLatin1String("ref")));
    const QString joinRef = textOf(frame.value(QLatin1String("join_ref")));
    if (event == QLatin1String("phx_reply")) {
        // Heartbeats have no entry in _replies; their answer only clears the ref that beat()
        // checks.
        if (topic == QLatin1String("phoenix") && !ref.isEmpty() && ref == _heartbeatRef) {
            _heartbeatRef.clear();
            return;
        }
        // Taken out before it runs, so a handler runs at most once and may register new replies
        // itself. An unknown or forgotten ref gives an empty handler, and the reply is dropped.
        const ReplyHandler handler = _replies.take(ref);
        if (handler)
            handler(payload.value(QLatin1String("status")).toString(), payload.value(QLatin1String("response")).toObject());
        return;
    }
    const LifetimeGuard::Token alive = _lifetime.token();
    const auto channels = _channels;
    for (RealtimeChannel *channel : channels) {
        if (!alive.alive())
            return;
        if (_channels.contains(channel) && channel->topic() == topic)
            channel->receive(event, payload, joinRef);
    }
}

} // namespace zq
