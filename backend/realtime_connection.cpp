/*
 * Carries one client's socket from its first frame to its removal. Incoming text passes the rate
 * and size limits and is parsed; heartbeats are answered here and other topics go to the service,
 * which sends its answers back through send and reply. Once _closing is set nothing more is sent
 * or handled, and the socket's disconnected signal leads to gone, which has the service release
 * the channels before the object deletes itself. The connection owns its subscriptions, while the
 * service's rooms hold bare pointers to them.
 */
#include "backend/realtime_connection.h"

#include "backend/backend_log.h"
#include "backend/realtime_service.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <exception>

namespace zq::backend {

RealtimeConnection::RealtimeConnection(QWebSocket *socket, RealtimeService &service)
    : QObject(&service)
    , _socket(socket)
    , _service(service)
    , _watchdog(new QTimer(this))
{
    // The socket becomes a child, so it lives exactly as long as this connection unless it is
    // deleted earlier.
    _socket->setParent(this);
    _socket->setMaxAllowedIncomingFrameSize(maxFrameBytes);
    _socket->setMaxAllowedIncomingMessageSize(maxFrameBytes);
    _clock.start();
    _watchdog->setSingleShot(true);
    connect(_watchdog, &QTimer::timeout, this, [this] {
        logLine(QStringLiteral("realtime: closed a socket without a heartbeat for 60 s"));
        close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("No heartbeat"));
    });
    // Started before any frame arrives, so a client that connects and stays silent is closed too.
    _watchdog->start(heartbeatLimitMs);
    connect(_socket, &QWebSocket::textMessageReceived, this, &RealtimeConnection::receive);
    connect(_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        // Not part of the protocol, but it counts against the limit all the same.
        if (!_closing && tooFast())
            close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many messages"));
    });
    connect(_socket, &QWebSocket::disconnected, this, &RealtimeConnection::gone);
}

RealtimeConnection::~RealtimeConnection()
{
    // The socket is destroyed after this body, by the QObject destructor. Cutting its signals
    // first keeps a late disconnected from calling gone on a half-destroyed object.
    if (_socket)
        _socket->disconnect(this);
}

// Runs once, however the socket ended. The service must drop the channels before the list is
// cleared, because its rooms still point into that list. Deletion is deferred since this runs
// inside a signal of the socket, which is a child of this object.
void RealtimeConnection::gone()
{
    if (_gone)
        return;
    _gone = true;
    _closing = true;
    _watchdog->stop();
    _service.dropped(*this);
    _subscriptions.clear();
    deleteLater();
}

void RealtimeConnection::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    if (_closing)
        return;
    // Only starts the closing handshake; the channels stay in their rooms until disconnected
    // arrives, and send ignores them meanwhile.
    _closing = true;
    _socket->close(code, reason);
}

void RealtimeConnection::send(const QByteArray &frame)
{
    if (_closing)
        return;
    // A socket that does not read would make the backend hold everything it is sent.
    if (_socket->bytesToWrite() + frame.size() > maxUnsentBytes) {
        logLine(QStringLiteral("realtime: closed a socket that left too much unread"));
        // Set at once, so the rest of the caller's loop and later broadcasts skip this socket
        // before the queued abort runs.
        _closing = true;
        // Its unsent bytes can never carry a close frame; cut it, after the caller's loop over
        // the room is done with its channels.
        QMetaObject::invokeMethod(this, [this] { _socket->abort(); }, Qt::QueuedConnection);
        return;
    }
    _socket->sendTextMessage(QString::fromUtf8(frame));
}

// Builds the Phoenix reply to one request: ref and join_ref go back as they came, so the client
// can match the answer to its call.
void RealtimeConnection::reply(const QString &topic, const QJsonValue &ref, const QJsonValue &joinRef, bool ok,
                               const QJsonObject &response)
{
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), QStringLiteral("phx_reply")},
                            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")},
                                                                   {QStringLiteral("response"), response}}},
                            {QStringLiteral("ref"), ref},
                            {QStringLiteral("join_ref"), joinRef}};
    send(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// A sliding window over a ring of arrival times; once the ring is full, _recentNext points at the
// oldest. With four slots holding 0, 100, 200 and 300 ms, a frame at 900 is refused, while one at
// 1000 is accepted and overwrites the 0. A refused frame isn't recorded.
bool RealtimeConnection::tooFast()
{
    const qint64 now = _clock.elapsed();
    if (_recentCount == static_cast<int>(_recent.size()) && now - _recent[_recentNext] < 1000)
        return true;
    _recent[_recentNext] = now;
    _recentNext = (_recentNext + 1) % static_cast<int>(_recent.size());
    _recentCount = std::min(_recentCount + 1, static_cast<int>(_recent.size()));
    return false;
}

void RealtimeConnection::receive(const QString &text)
{
    if (_closing)
        return;
    if (tooFast()) {
        logLine(QStringLiteral("realtime: closed a socket that sent too many frames"));
        close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many messages"));
        return;
    }
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > maxFrameBytes) {
        close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Message too large"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return; // without a reference there is nobody to answer
    const QJsonObject frame = document.object();
    const QJsonValue ref = frame.value(QLatin1String("ref"));
    const QJsonValue joinRef = frame.value(QLatin1String("join_ref"));
    // Only a string or a number counts as a reference; a frame without one is handled but gets no
    // reply.
    const bool answerable = ref.isString() || ref.isDouble();
    const QJsonValue topicValue = frame.value(QLatin1String("topic"));
    const QJsonValue eventValue = frame.value(QLatin1String("event"));
    const QJsonValue payloadValue = frame.value(QLatin1String("payload"));
    const QString topic = topicValue.toString();
    const QString event = eventValue.toString();
    // A missing or null payload is allowed and later becomes an empty object; an array, string or
    // number is refused. When the topic isn't a string, the refusal goes out under "phoenix".
    if (topic.isEmpty() || event.isEmpty() || !(payloadValue.isObject() || payloadValue.isUndefined() || payloadValue.isNull())) {
        if (answerable)
            reply(topicValue.isString() ? topic : QStringLiteral("phoenix"), ref, joinRef, false,
                  {{QStringLiteral("reason"), QStringLiteral("A frame needs a topic, an event and an object as payload.")}});
        return;
    }
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("heartbeat")) {
            // Only a heartbeat restarts the watchdog, so a socket busy with other frames but
            // without heartbeats is still closed.
            _watchdog->start(heartbeatLimitMs);
            if (answerable)
                reply(topic, ref, joinRef, true, {});
        } else if (answerable) {
            reply(topic, ref, joinRef, false, {{QStringLiteral("reason"), QStringLiteral("unknown event")}});
        }
        return;
    }
    // An exception must not escape into Qt's event loop, so a failure costs this one frame and the
    // socket stays open.
    try {
        _service.receive(*this, topic, event, payloadValue.toObject(), ref, joinRef);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("realtime: a frame failed: ") + QString::fromUtf8(e.what()));
        if (answerable && !_closing)
            reply(topic, ref, joinRef, false, {{QStringLiteral("reason"), QStringLiteral("The realtime service failed. Try again.")}});
    }
}

// Matches the topic exactly as the client spelled it at the join, case included; null when there
// is none.
RealtimeSubscription *RealtimeConnection::find(const QString &topic) const
{
    for (const auto &subscription : _subscriptions) {
        if (subscription->topic == topic)
            return subscription.get();
    }
    return nullptr;
}

// Rooms are stored in upper case, so the caller must pass the id in upper case as well.
RealtimeSubscription *RealtimeConnection::findRoom(const QString &room) const
{
    for (const auto &subscription : _subscriptions) {
        if (subscription->room == room)
            return subscription.get();
    }
    return nullptr;
}

bool RealtimeConnection::holdsChannelOf(const QString &userId) const
{
    return std::any_of(_subscriptions.begin(), _subscriptions.end(), [&userId](const auto &subscription) {
        return subscription->user.compare(userId, Qt::CaseInsensitive) == 0;
    });
}

// Takes ownership and returns a bare pointer. Each subscription is a separate allocation, so that
// pointer stays valid while the vector grows or shrinks, until forget or gone destroys it.
RealtimeSubscription *RealtimeConnection::add(std::unique_ptr<RealtimeSubscription> subscription)
{
    subscription->connection = this;
    _subscriptions.push_back(std::move(subscription));
    return _subscriptions.back().get();
}

// Destroys the subscription. The service must have taken it out of its room and stopped its timer
// first, or both would keep a dangling pointer.
void RealtimeConnection::forget(RealtimeSubscription *subscription)
{
    std::erase_if(_subscriptions, [subscription](const auto &held) { return held.get() == subscription; });
}

// A copy of the pointers, so the caller's loop doesn't depend on the list itself staying
// unchanged.
std::vector<RealtimeSubscription *> RealtimeConnection::subscriptions() const
{
    std::vector<RealtimeSubscription *> out;
    for (const auto &subscription : _subscriptions)
        out.push_back(subscription.get());
    return out;
}

} // namespace zq::backend
