/*
 * Runs a WebSocket server on this machine's loopback address, through which a browser extension
 * reports the film in its tab and takes commands. A connection goes from the TCP server to
 * _readHead(), which judges its HTTP head under a time limit, then to the upgrader, and
 * _accepted() makes it the one current socket in place of the one before. _receive() turns its
 * messages into the kept state, from which position() estimates between reports. start() must
 * succeed before anything can connect; after stop() it may be called again, unless the bridge is
 * disposed.
 */
#include "zq_watch/browser_bridge.h"

#include "zq_core/clock.h"
#include "zq_core/ordered_json.h"
#include "zq_watch/messages.h"
#include "zq_watch/watch_log.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>
#include <cmath>

#ifndef ZQ_EXTENSION_IDS
#define ZQ_EXTENSION_IDS ""
#endif

namespace zq {

namespace {

// This socket property holds the id of the timer for its head. Being set also marks the head as
// still awaited; storing an invalid QVariant removes it.
const char *const headProperty = "zqHeadTimer";

// 2^53: as the party's own messages bound their numbers; past it a double no longer counts whole
// milliseconds, and past 2^63 rounding to an integer wraps negative.
constexpr double kMaxExact = 9007199254740992.0;

// A finite, non-negative number of milliseconds up to 2^53, rounded; anything else is zero.
qint64 millis(const QJsonValue &value)
{
    // A number sent as text, such as "1500", is not converted and gives zero.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > kMaxExact)
        return 0;
    // 1500.6 becomes 1501.
    return qint64(std::llround(number));
}

struct Head {
    QByteArray method;
    QByteArray target;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
};

// Takes the head without its closing blank line. Splitting at the line feed and trimming also
// removes the carriage returns. One malformed line refuses the whole head: a request line with a
// doubled space, for instance, splits into four parts instead of three.
std::optional<Head> parseHead(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1."))
        return std::nullopt;
    Head head{request[0], request[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon and one whose name is empty.
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        // A repeated header is ambiguous; Origin above all must be one value.
        if (head.headers.contains(name))
            return std::nullopt;
        head.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    return head;
}

// Finds a word in a comma-separated header value, whatever its case: "keep-alive, Upgrade" holds
// "upgrade". Comparing the whole value would turn such a browser away.
bool hasToken(const QByteArray &value, const char *token)
{
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QStringList BrowserBridge::allowedExtensions()
{
    return QString::fromLatin1(ZQ_EXTENSION_IDS).split(u',', Qt::SkipEmptyParts);
}

// The origin must be the extension scheme and an id of 32 letters from a to p, with nothing after
// it, and the id must be listed. An empty list refuses every origin.
bool BrowserBridge::originAllowed(const QString &origin, const QStringList &allowed)
{
    static const QRegularExpression pattern(QStringLiteral("^chrome-extension://([a-p]{32})$"));
    const QRegularExpressionMatch match = pattern.match(origin.trimmed());
    return match.hasMatch() && allowed.contains(match.captured(1));
}

BrowserBridge::BrowserBridge(const Clock &clock, Timers &timers, QList<quint16> ports, QStringList allowed, QObject *parent)
    : QObject(parent), _clock(clock), _timers(timers), _ports(std::move(ports)), _allowed(std::move(allowed))
{
}

// A stop() still waiting sees the ended lifetime and leaves. The socket is a child of this object
// and is deleted after the members, so its signals are cut first; otherwise a late disconnect
// would reach _ended() on a half-destroyed bridge.
BrowserBridge::~BrowserBridge()
{
    _lifetime.end();
    _disposed = true;
    _timers.cancel(_ping);
    if (_socket)
        _socket->disconnect(this);
}

// The clock's seconds as whole milliseconds, rounded down: 12.3456 gives 12345.
qint64 BrowserBridge::_now() const
{
    return qint64(std::floor(_clock.now() * 1000.0));
}

void BrowserBridge::_notify()
{
    if (!_disposed)
        emit changed();
}

quint16 BrowserBridge::port() const
{
    return _server && _server->isListening() ? _server->serverPort() : 0;
}

QString BrowserBridge::origin() const
{
    return _socket ? _socket->origin() : QString();
}

// Tries the ports in order and keeps the first that can be opened. A second call while the server
// exists changes nothing and answers true.
QCoro::Task<bool> BrowserBridge::start()
{
    if (_server)
        co_return true;
    if (_disposed)
        co_return false;
    for (quint16 port : _ports) {
        auto *server = new QTcpServer(this);
        if (server->listen(QHostAddress::LocalHost, port)) {
            _server = server;
            // The upgrader does not listen itself; it is handed the sockets whose head _readHead()
            // has accepted.
            _upgrader = new QWebSocketServer(QStringLiteral("Vimbo Zorli"), QWebSocketServer::NonSecureMode, this);
            _upgrader->setHandshakeTimeout(std::chrono::milliseconds(int(headSeconds * 1000)));
            // Checked again here, on the upgrade's own reading of the head.
            connect(_upgrader, &QWebSocketServer::originAuthenticationRequired, this,
                    [this](QWebSocketCorsAuthenticator *check) { check->setAllowed(originAllowed(check->origin(), _allowed)); });
            connect(_upgrader, &QWebSocketServer::newConnection, this, &BrowserBridge::_accepted);
            connect(_server, &QTcpServer::newConnection, this, &BrowserBridge::_newConnection);
            co_return true;
        }
        // Read before the server is deleted. A port that is taken or denied leads on to the next;
        // another error ends the search.
        const QAbstractSocket::SocketError error = server->serverError();
        delete server;
        if (error != QAbstractSocket::AddressInUseError && error != QAbstractSocket::SocketAccessError) {
            qCWarning(zqWatch) << "browser bridge: could not listen on port" << port << "error" << error;
            co_return false;
        }
    }
    qCWarning(zqWatch) << "browser bridge: every port is taken:" << _ports;
    co_return false;
}

void BrowserBridge::_newConnection()
{
    // One signal can stand for several waiting connections.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _readHead(socket); });
        QPointer<QTcpSocket> weak(socket);
        // Closes a connection that does not send its whole head in time. The socket may be deleted
        // before that, hence the weak pointer.
        const Timers::Id timer = _timers.singleShot(headSeconds, [this, weak] {
            if (weak && weak->property(headProperty).isValid())
                _refuse(weak);
        });
        socket->setProperty(headProperty, QVariant::fromValue(timer));
        // Bytes that came before readyRead was connected would not be announced again. The
        // property must already be set here, or _readHead() would return at once.
        if (socket->bytesAvailable() > 0)
            _readHead(socket);
    }
}

// Runs on each arrival and looks at the head from its start again, until the blank line is there.
// The socket is then refused or handed to the upgrader.
void BrowserBridge::_readHead(QTcpSocket *socket)
{
    if (!socket->property(headProperty).isValid())
        return;
    // Peeked, not read: the upgrade reads the same head again from the socket.
    const QByteArray seen = socket->peek(headLimit + 1);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > headLimit)
            _refuse(socket);
        return;
    }
    // The four bytes of the blank line count too: with `end` at 96 the head is 100 bytes long.
    if (end + 4 > headLimit) {
        _refuse(socket);
        return;
    }
    const std::optional<Head> head = parseHead(seen.left(end));
    // The target must equal `path` exactly, so one with a query added is refused.
    const bool fits = head && head->method == "GET" && head->target == path
        && hasToken(head->headers.value("upgrade"), "websocket") && hasToken(head->headers.value("connection"), "upgrade")
        && !head->headers.value("sec-websocket-key").isEmpty() && head->headers.contains("origin")
        && originAllowed(QString::fromUtf8(head->headers.value("origin")), _allowed);
    if (!fits) {
        // The origin is the caller's own words: cut, so a long one cannot fill the log.
        qCWarning(zqWatch).noquote() << "browser bridge: refused a connection from origin"
                                     << QString::fromUtf8(head ? head->headers.value("origin").left(100) : QByteArray());
        _refuse(socket);
        return;
    }
    // From here the upgrader reads the socket, so neither the timer nor _readHead() may act on it
    // any more.
    _timers.cancel(socket->property(headProperty).value<Timers::Id>());
    socket->setProperty(headProperty, QVariant());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    _upgrader->handleConnection(socket);
}

// Answers 403 and closes. With the property removed, _readHead() passes this socket by.
// disconnectFromHost() sends the written answer before closing, and the disconnected signal then
// deletes the socket.
void BrowserBridge::_refuse(QTcpSocket *socket)
{
    _timers.cancel(socket->property(headProperty).value<Timers::Id>());
    socket->setProperty(headProperty, QVariant());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // What is still coming is read and dropped, so the close does not cut off the answer.
    socket->readAll();
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

void BrowserBridge::_accepted()
{
    while (_upgrader && _upgrader->hasPendingConnections()) {
        QWebSocket *socket = _upgrader->nextPendingConnection();
        if (!originAllowed(socket->origin(), _allowed)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(frameLimit);
        socket->setMaxAllowedIncomingFrameSize(frameLimit);
        QPointer<QWebSocket> previous = _socket;
        // The newest socket is stored first, so the older one's late close finds itself replaced.
        _socket = socket;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { _receive(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { _ended(socket); });
        if (previous)
            previous->close();
        _timers.cancel(_ping);
        // Restarted with each new socket, so its first ping comes a full `pingSeconds` after it
        // was accepted.
        _ping = _timers.periodic(pingSeconds, [this] { _send(OrderedJson::object({{QStringLiteral("t"), "ping"}}).toJson()); });
        _notify();
    }
}

void BrowserBridge::_ended(QWebSocket *socket)
{
    socket->deleteLater();
    // A socket that was replaced is just deleted; the state now belongs to its successor.
    if (_socket != socket)
        return;
    _socket = nullptr;
    _timers.cancel(_ping);
    _ping = 0;
    // Clearing the service and the ready mark is enough for hasFilm() to answer false.
    _service.reset();
    _ready = false;
    _notify();
}

void BrowserBridge::_receive(QWebSocket *socket, const QString &text)
{
    // Drops late messages from a replaced socket, and texts of `textLimit` characters or more
    // before any parsing.
    if (_disposed || socket != _socket || text.size() >= textLimit)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QString type = message.value(QStringLiteral("t")).toString();
    // A status replaces the whole picture: a missing field becomes none, false or zero instead of
    // keeping its old value. Flags must be JSON true; 1 or "true" counts as false.
    if (type == QLatin1String("status")) {
        const QJsonValue url = message.value(QStringLiteral("url"));
        if (url.isString() && isPlayableLink(url.toString()))
            _url = url.toString();
        else
            _url.reset();
        _service = _url ? streamingService(*_url) : std::nullopt;
        const QJsonValue title = message.value(QStringLiteral("title"));
        _title = title.isString() ? std::optional<QString>(title.toString()) : std::nullopt;
        _ready = message.value(QStringLiteral("ready")) == QJsonValue(true);
        _playing = message.value(QStringLiteral("playing")) == QJsonValue(true);
        _position = millis(message.value(QStringLiteral("pos")));
        _duration = millis(message.value(QStringLiteral("dur")));
        // The moment position() counts on from while the film plays.
        _statusAt = _now();
        _blocked = false;
    } else if (type == QLatin1String("tab")) {
        // Without a service hasFilm() answers false until the next status names one.
        _service.reset();
        _ready = false;
    } else if (type == QLatin1String("user")) {
        const QString what = message.value(QStringLiteral("action")).toString();
        if (what == QLatin1String("play") || what == QLatin1String("pause") || what == QLatin1String("seek")) {
            const QJsonValue pos = message.value(QStringLiteral("pos"));
            // A seek past what a double counts, or past the end of a film of known length, would
            // move the whole party there.
            if (what == QLatin1String("seek") && pos.isDouble()
                && (!(pos.toDouble() <= kMaxExact) || (_duration > 0 && pos.toDouble() > double(_duration))))
                return;
            // With a length of 5400000, a seek to 5400001 was dropped above without a notice,
            // while 5400000 gets here. A seek to -50 goes on as 0.
            _position = millis(pos);
            _statusAt = _now();
            emit action(BrowserAction{what, _position});
        }
    } else if (type == QLatin1String("blocked")) {
        _blocked = true;
    } else {
        // An unknown type changes nothing, so no notice is sent.
        return;
    }
    _notify();
}

// Without a connected socket the message is dropped, not kept for later.
void BrowserBridge::_send(const QByteArray &json)
{
    if (_socket && _socket->state() == QAbstractSocket::ConnectedState)
        _socket->sendTextMessage(QString::fromUtf8(json));
}

void BrowserBridge::open(const QString &url)
{
    _send(OrderedJson::object({{QStringLiteral("t"), "open"}, {QStringLiteral("url"), url}}).toJson());
}

// Sends the command and takes its effect as given, so position() follows at once; the next status
// from the tab overwrites the assumption. The position is left out of the message when none is
// passed.
void BrowserBridge::command(const QString &what, std::optional<qint64> position)
{
    OrderedJson inner = OrderedJson::object({{QStringLiteral("action"), what}});
    if (position)
        inner.insert(QStringLiteral("pos"), *position);
    _send(OrderedJson::object({{QStringLiteral("t"), "cmd"}, {QStringLiteral("command"), inner}}).toJson());
    if (what == QLatin1String("play"))
        _playing = true;
    else if (what == QLatin1String("pause"))
        _playing = false;
    if (position) {
        _position = *position;
        _statusAt = _now();
    }
}

void BrowserBridge::duck(double level)
{
    // Tested for being finite first, as clamping a NaN would give a NaN back. 1.7 becomes 1, -0.2
    // becomes 0, and infinity or NaN means full volume.
    const double bounded = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 1.0;
    const OrderedJson inner = OrderedJson::object({{QStringLiteral("action"), "duck"}, {QStringLiteral("level"), bounded}});
    _send(OrderedJson::object({{QStringLiteral("t"), "cmd"}, {QStringLiteral("command"), inner}}).toJson());
}

// While playing, adds the time since the last report: 60000 reported 1500 ms ago gives 61500, or
// 61000 if the film ends there. The added time stays between zero and `estimateLimit`, so a clock
// set back or reports that stop cannot carry it far off.
qint64 BrowserBridge::position() const
{
    const qint64 estimate = _playing ? _position + std::clamp<qint64>(_now() - _statusAt, 0, estimateLimit) : _position;
    // Never past the end of a film of known length.
    return _duration > 0 ? std::min(estimate, _duration) : estimate;
}

// A length of zero is also what millis() makes of a missing or unusable number, so it does not
// count as a film.
bool BrowserBridge::hasFilm() const
{
    return connected() && _service && _ready && _duration > 0;
}

QCoro::Task<void> BrowserBridge::stop()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    _timers.cancel(_ping);
    _ping = 0;
    // Held in a local weak pointer, because _ended() may clear `_socket` and delete the object
    // during the wait.
    if (QPointer<QWebSocket> socket = _socket) {
        socket->close();
        // Gives the closing handshake up to two seconds; a socket still there afterwards is
        // aborted.
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            co_await qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::milliseconds(2000));
        // The bridge may have been destroyed during the wait, and its members must not be touched
        // then.
        if (!alive.alive())
            co_return;
        if (socket)
            socket->abort();
    }
    if (_upgrader) {
        _upgrader->close();
        _upgrader->deleteLater();
        _upgrader = nullptr;
    }
    if (_server) {
        _server->close();
        // Requests still being read are cut.
        for (QTcpSocket *open : _server->findChildren<QTcpSocket *>())
            open->abort();
        _server->deleteLater();
        _server = nullptr;
    }
}

void BrowserBridge::dispose()
{
    // The task is not awaited: it starts at once and, if it has to wait for the socket, finishes
    // after this returns. Once `_disposed` is set, _notify() is silent and _receive() drops what
    // still arrives.
    stop();
    _disposed = true;
}

} // namespace zq
