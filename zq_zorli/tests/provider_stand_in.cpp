/*
 * Runs a small HTTP server on the loopback address that plays a chat function and three
 * provider-style APIs. accept() gives each socket its own buffer; readFrom() cuts complete
 * requests out of it, records them and passes them to respond(). That uses up the next scripted
 * step, or answers normally when none is queued, with answerFor() choosing the JSON by path and
 * credential. The steps form one queue across connections, used in the order requests complete, so
 * script() has to run before the request it is meant for.
 */
#include "provider_stand_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace zq::testing {

// Names match in any case and the first match wins. A missing header gives an empty array, the
// same as a header with no value.
QByteArray StandInRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> StandInRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names << header.first;
    return names;
}

ProviderStandIn::ProviderStandIn(QObject *parent) : QObject(parent), _server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which baseUrl() then reports.
    _server->listen(QHostAddress::LocalHost, 0);
    connect(_server, &QTcpServer::newConnection, this, &ProviderStandIn::accept);
}

ProviderStandIn::~ProviderStandIn()
{
    // Frees the connection records; the sockets belong to the server, which Qt deletes with this
    // object.
    qDeleteAll(_connections);
}

QString ProviderStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

void ProviderStandIn::script(Script script, int status, QByteArray body, QByteArray contentType)
{
    _steps << Step{script, status, std::move(body), std::move(contentType)};
}

void ProviderStandIn::accept()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        auto *connection = new Connection{socket, {}};
        _connections << connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
    }
}

void ProviderStandIn::readFrom(Connection *connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    // One read may bring part of a request or several at once. The loop runs until no full request
    // is left, and the remaining bytes wait for the next readyRead.
    while (true) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes
        // off.
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        StandInRequest request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        // value() gives an empty array for a missing part, where indexing would be out of range.
        request.method = first.value(0);
        request.path = first.value(1);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            request.headers << qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The 4 is the blank line that ends the headers. With end at 60 and a length of 20, the
        // request is whole at 84 bytes. Without a Content-Length the length is 0 and the headers
        // alone are enough.
        if (connection->buffer.size() < end + 4 + length)
            return;
        request.body = connection->buffer.mid(end + 4, length);
        // Removing exactly this request puts the start of the next one at index 0 for the next
        // pass.
        connection->buffer.remove(0, end + 4 + length);
        _requests << request;
        respond(connection->socket, request);
    }
}

// The expected credential depends on the path: a bearer token for the chat function, a bearer key
// for completions, and the bare key in a separate header for the other two. A mismatch returns
// early with 401.
QByteArray ProviderStandIn::answerFor(const StandInRequest &request, int *status) const
{
    const QString path = QString::fromUtf8(request.path);
    QByteArray key;
    QJsonObject answer;
    if (path == QLatin1String("/functions/v1/zorli-chat")) {
        key = request.header("Authorization");
        if (key != QByteArray("Bearer ") + acceptedToken) {
            *status = 401;
            return R"({"error":"Please sign in again."})";
        }
        answer = {{"reply", replyText}, {"remaining", remaining}, {"kind", "chat"}};
    } else if (path == QLatin1String("/v1/chat/completions")) {
        key = request.header("Authorization");
        if (key != QByteArray("Bearer ") + acceptedKey) {
            *status = 401;
            return R"({"error":{"message":"Incorrect API key"}})";
        }
        answer = {{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", replyText}}}}}}};
    } else if (path == QLatin1String("/v1/messages")) {
        if (request.header("x-api-key") != acceptedKey) {
            *status = 401;
            return R"({"type":"error","error":{"type":"authentication_error"}})";
        }
        answer = {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", replyText}}}}};
    } else if (path.startsWith(QLatin1String("/v1beta/models/")) && path.endsWith(QLatin1String(":generateContent"))) {
        if (request.header("x-goog-api-key") != acceptedKey) {
            *status = 401;
            return R"({"error":"API key not valid"})";
        }
        const QJsonArray parts{QJsonObject{{"text", replyText}}};
        const QJsonObject candidate{{"content", QJsonObject{{"parts", parts}}}};
        answer = {{"candidates", QJsonArray{candidate}}};
    } else {
        *status = 404;
        return R"({"error":"not here"})";
    }
    *status = 200;
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void ProviderStandIn::respond(QTcpSocket *socket, const StandInRequest &request)
{
    const Step step = _steps.isEmpty() ? Step{Script::answer, 200, {}, "application/json"} : _steps.takeFirst();
    // The extra text must bring its own line ending, since the last one written here closes the
    // header block.
    auto head = [](int status, const QByteArray &type, qint64 length, const QByteArray &extra = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + extra + "\r\n";
    };
    switch (step.script) {
    case Script::answer: {
        int status = 200;
        // The step's own status, body and type are not used for this script; answerFor() decides
        // them.
        const QByteArray body = answerFor(request, &status);
        socket->write(head(status, "application/json", body.size()) + body);
        return;
    }
    case Script::reply:
        socket->write(head(step.status, step.contentType, step.body.size()) + step.body);
        return;
    case Script::stallBeforeHeaders:
        // The socket stays open with nothing written, so the client waits without even a status
        // line.
        return;
    case Script::stallAfterHeaders:
        // Announces 100 bytes but sends 9, so the client has its headers and then waits for the
        // rest of the body.
        socket->write(head(200, "application/json", 100) + "{\"reply\":");
        return;
    case Script::hugeBody:
        socket->write(head(200, "application/json", 5'000'000));
        stream(socket, 5'000'000, 5'000'000);
        return;
    case Script::redirect: {
        // The request path is appended, so the redirect leads to the same endpoint under the other
        // base address.
        const QByteArray location = redirectTo.toUtf8() + request.path;
        socket->write(head(302, "application/json", 2, "Location: " + location + "\r\n") + "{}");
        return;
    }
    }
}

// Writes blanks as the socket drains, so what was handed over is what the client took.
void ProviderStandIn::stream(QTcpSocket *socket, qint64 total, qint64 stopAt)
{
    // The count belongs to the whole object, so run one stream at a time.
    _sent = 0;
    // A small system buffer keeps the count near what the client has read; a large one could take
    // in much of the body at once.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    auto more = [this, socket, total, stopAt] {
        Q_UNUSED(total);
        while (socket->bytesToWrite() < 64 * 1024 && _sent < stopAt) {
            // The last chunk is cut to fit: 5,000,000 bytes go out as 76 chunks of 65,536 and one
            // of 19,264.
            const qint64 chunk = std::min<qint64>(64 * 1024, stopAt - _sent);
            socket->write(QByteArray(chunk, ' '));
            _sent += chunk;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    // The client hanging up ends the stream.
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->disconnect(); });
    // Makes the first fill; later ones follow from bytesWritten as the socket drains.
    more();
}

} // namespace zq::testing
