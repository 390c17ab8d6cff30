/*
 * Accepts HTTP connections on loopback, cuts the incoming bytes into requests and replies as the
 * test dictates. Bytes go from readyRead through readFrom() to take(); a complete request is
 * logged in _requests and its index becomes the connection's pending mark. replyTo() then gives a
 * reply, which answer() writes at once, or none, which leaves the request held until the test
 * calls answer() or release(). An index is a position in _requests, which only grows, so it stays
 * valid as long as the server lives. Requests arrive only while the event loop runs.
 */
#include "zq_testing/scripted_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace zq::testing {

ScriptedReply ScriptedReply::json(int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> extra)
{
    // write() finds this header in the list and so doesn't add its own default Content-Type.
    extra.prepend({"Content-Type", "application/json"});
    return ScriptedReply{status, std::move(extra), body};
}

ScriptedReply ScriptedReply::json(int status, const QJsonObject &body)
{
    return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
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
    return ScriptedReply{status, {}, {}};
}

ScriptedReply ScriptedReply::silent()
{
    // The status of 0 is only a filler: with hold set, replyTo() turns a queued or routed reply
    // into none before it can be written.
    return ScriptedReply{0, {}, {}, true};
}

QByteArray ScriptedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // A missing header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool ScriptedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> ScriptedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &pair : headers)
        names << pair.first;
    return names;
}

QJsonObject ScriptedRequest::json() const
{
    // A body that is not valid JSON, or whose top level is not an object, gives an empty object.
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
    // The 7 is the length of "Bearer " with its space. The scheme is matched with exact case,
    // unlike header names.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

std::optional<ScriptedRequest> ScriptedRequest::take(QByteArray &buffer)
{
    // The head ends at the first blank line. The buffer stays untouched until head and body are
    // both complete, so the caller can simply try again when more bytes have come.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    ScriptedRequest request;
    request.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    const qsizetype question = request.target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? request.target : request.target.left(question));
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon and lines whose name would be empty.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 counts the blank line's two CRLF pairs: a head of 100 bytes with Content-Length 20
    // needs 124 bytes in the buffer. Without that header the body counts as empty.
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    // Only this request is removed; bytes of a following one stay at the front for the next call.
    buffer.remove(0, headEnd + 4 + length);
    return request;
}

ScriptedServer::ScriptedServer(const Clock *clock, QObject *parent)
    : QObject(parent), _clock(clock), _server(new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
    // Port 0 lets the system pick a free port, so tests running side by side don't collide;
    // baseUrl() reads the chosen number back.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        qFatal("The scripted server could not listen");
}

ScriptedServer::~ScriptedServer()
{
    stop();
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

void ScriptedServer::queue(ScriptedReply reply)
{
    _queued.push_back(std::move(reply));
}

QList<ScriptedRequest> ScriptedServer::to(const QString &relayPath) const
{
    QList<ScriptedRequest> found;
    for (const ScriptedRequest &request : _requests) {
        if (request.relayPath() == relayPath)
            found.append(request);
    }
    return found;
}

QList<int> ScriptedServer::held(const QString &relayPath) const
{
    QList<int> found;
    for (const ScriptedRequest &request : _requests) {
        if (!request.answered && !request.gone && (relayPath.isEmpty() || request.relayPath() == relayPath))
            found.append(request.index);
    }
    return found;
}

void ScriptedServer::accept()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        auto *connection = new Connection{socket, {}, -1};
        _connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            // A client that leaves while its request is held marks it gone, which takes it out of
            // held() and makes answer() ignore it.
            if (connection->pending >= 0)
                _requests[connection->pending].gone = true;
            connection->pending = -1;
        });
    }
}

std::optional<ScriptedReply> ScriptedServer::replyTo(const ScriptedRequest &request)
{
    std::optional<ScriptedReply> reply;
    if (!_queued.empty()) {
        reply = std::move(_queued.front());
        _queued.pop_front();
    } else if (route) {
        reply = route(request);
    } else {
        reply = ScriptedReply::json(200, QByteArrayLiteral("{}"));
    }
    // A held reply still uses up its place in the queue. From here on it is the same as a route
    // that returned none.
    if (reply && reply->hold)
        return std::nullopt;
    return reply;
}

void ScriptedServer::readFrom(Connection *connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    // One request at a time per connection, as the client sends them.
    while (connection->pending < 0) {
        std::optional<ScriptedRequest> request = ScriptedRequest::take(connection->buffer);
        if (!request)
            return;
        // Taken before the append, so the index equals the position the request is about to get.
        request->index = static_cast<int>(_requests.size());
        request->at = _clock ? _clock->now() : 0;
        _requests.append(*request);
        connection->pending = request->index;
        // answer() clears the pending mark, which lets the loop take the next buffered request. A
        // held request keeps the mark set and ends the loop.
        if (const std::optional<ScriptedReply> reply = replyTo(_requests.last()))
            answer(request->index, *reply);
    }
}

void ScriptedServer::write(Connection *connection, const ScriptedReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    bool typed = false;
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // The default type is added only when there is a body and the reply named no type itself, so a
    // test can send HTML or an empty reply unchanged.
    if (!typed && !reply.body.isEmpty())
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    connection->socket->write(out);
    connection->socket->flush();
}

void ScriptedServer::answer(int index, const ScriptedReply &reply)
{
    ScriptedRequest &request = _requests[index];
    // A second answer, or one after the client has left, does nothing. The index itself must be
    // valid.
    if (request.answered || request.gone)
        return;
    for (Connection *connection : std::as_const(_connections)) {
        if (connection->pending != index || !connection->socket)
            continue;
        // Both marks change before the write, so a disconnect from here on no longer flags this
        // request as gone, and readFrom() below is free to take another one.
        request.answered = true;
        connection->pending = -1;
        write(connection, reply);
        // The next request on this connection may already wait in the buffer.
        if (!connection->buffer.isEmpty())
            readFrom(connection);
        return;
    }
}

void ScriptedServer::release(const ScriptedReply &reply)
{
    const QList<int> waiting = held();
    if (!waiting.isEmpty())
        answer(waiting.first(), reply);
}

void ScriptedServer::stop()
{
    // Once the callback is dropped, nothing the test's lambda captured is used by this server
    // again.
    route = nullptr;
    _server->close();
    closeAll();
}

void ScriptedServer::closeAll()
{
    for (Connection *connection : std::as_const(_connections)) {
        if (connection->socket) {
            // abort() emits disconnected, and that handler uses the Connection deleted below, so
            // the signals are cut first. Requests still held are therefore not marked gone;
            // answering one later finds no connection and does nothing.
            connection->socket->disconnect(this);
            connection->socket->abort();
            connection->socket->deleteLater();
        }
        delete connection;
    }
    _connections.clear();
}

} // namespace zq::testing
