/*
 * Serves HTTP/1.1 on a loopback port for tests. Bytes gather in a per-connection buffer until a
 * head and its Content-Length body are whole; the request is then recorded and offered to `route`,
 * which answers it or leaves it pending for a later answer(). A request's index is its place in
 * _requests, which only grows, so an index stays valid for the life of the server. The pending
 * index on a connection ties a reply to its socket and keeps later buffered requests waiting until
 * that reply is written.
 */
#include "scripted_relay.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace zq::testing {

ScriptedReply ScriptedReply::json(int status, const QJsonObject &body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return reply;
}

ScriptedReply ScriptedReply::refusal(int status, const QString &message, const QString &reason)
{
    QJsonObject body{{QStringLiteral("error"), message}};
    if (!reason.isEmpty())
        body.insert(QStringLiteral("reason"), reason);
    return json(status, body);
}

ScriptedReply ScriptedReply::empty(int status)
{
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

QByteArray ScriptedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // Header names are matched without regard to case, and the first of several equal names
        // wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject ScriptedRequest::json() const
{
    // A body that is not a JSON object, or is empty, gives an empty object rather than an error.
    return QJsonDocument::fromJson(body).object();
}

QString ScriptedRequest::relayPath() const
{
    static const QString prefix = QStringLiteral("/functions/v1/relay/");
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

QString ScriptedRequest::bearer() const
{
    const QByteArray value = header("Authorization");
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

ScriptedRelay::ScriptedRelay(const Clock *clock, QObject *parent)
    : QObject(parent), _clock(clock), _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &ScriptedRelay::accept);
    // Port 0 lets the system pick a free port, so several relays can run side by side; baseUrl()
    // reads back the port that was given.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        qFatal("The scripted relay could not listen");
}

ScriptedRelay::~ScriptedRelay()
{
    stop();
}

QString ScriptedRelay::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

QList<ScriptedRequest> ScriptedRelay::to(const QString &relayPath) const
{
    QList<ScriptedRequest> found;
    for (const ScriptedRequest &request : _requests) {
        if (request.relayPath() == relayPath)
            found.append(request);
    }
    return found;
}

QList<int> ScriptedRelay::held(const QString &relayPath) const
{
    QList<int> found;
    for (const ScriptedRequest &request : _requests) {
        if (!request.answered && !request.gone && (relayPath.isEmpty() || request.relayPath() == relayPath))
            found.append(request.index);
    }
    return found;
}

void ScriptedRelay::accept()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        auto *connection = new Connection{socket, {}, -1};
        _connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            // Only a request still waiting is marked gone; one already answered has set pending
            // back to -1.
            if (connection->pending >= 0)
                _requests[connection->pending].gone = true;
            connection->pending = -1;
        });
    }
}

void ScriptedRelay::readFrom(Connection *connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    // One request at a time per connection, as the client sends them.
    while (connection->pending < 0) {
        const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting at '\n' leaves the '\r' on each line, which the trimmed() calls below take
        // off.
        const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
        ScriptedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With the head ending at 100 and a length of 20, the buffer needs 124 bytes. Until then
        // nothing is removed, and the head is parsed again when more bytes arrive.
        if (connection->buffer.size() < headEnd + 4 + length)
            return;
        request.body = connection->buffer.mid(headEnd + 4, length);
        connection->buffer.remove(0, headEnd + 4 + length);
        request.index = static_cast<int>(_requests.size());
        request.at = _clock ? _clock->now() : 0;
        _requests.append(request);
        // Set before `route` is asked, because answer() finds the connection by this index.
        connection->pending = request.index;
        const std::optional<ScriptedReply> reply = route ? route(_requests.last()) : std::nullopt;
        if (reply)
            answer(request.index, *reply);
    }
}

void ScriptedRelay::write(Connection *connection, const ScriptedReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    bool typed = false;
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed && !reply.body.isEmpty())
        out += "Content-Type: application/json\r\n";
    // Written for an empty body too, so the client knows the reply ends here while the connection
    // stays open.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    connection->socket->write(out);
    connection->socket->flush();
}

void ScriptedRelay::answer(int index, const ScriptedReply &reply)
{
    ScriptedRequest &request = _requests[index];
    if (request.answered || request.gone)
        return;
    for (Connection *connection : std::as_const(_connections)) {
        if (connection->pending != index || !connection->socket)
            continue;
        // Both marks are set before readFrom() below: it reads on only while nothing is pending,
        // and it may append to _requests, after which the `request` reference can no longer be
        // used.
        request.answered = true;
        connection->pending = -1;
        write(connection, reply);
        // The next request on this connection may already wait in the buffer.
        if (!connection->buffer.isEmpty())
            readFrom(connection);
        return;
    }
}

void ScriptedRelay::stop()
{
    // Cleared first, so a request that still gets read is no longer answered by the test's route.
    route = nullptr;
    _server->close();
    closeAll();
}

void ScriptedRelay::closeAll()
{
    for (Connection *connection : std::as_const(_connections)) {
        if (connection->socket) {
            // Must come before abort(), which emits disconnected: that handler uses the connection
            // deleted just below. As it no longer runs, requests held at this point are not marked
            // gone.
            connection->socket->disconnect(this);
            connection->socket->abort();
            connection->socket->deleteLater();
        }
        delete connection;
    }
    _connections.clear();
}

} // namespace zq::testing
