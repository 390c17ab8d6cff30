/*
 * Accepts clients on a loopback port, records each parsed request and then settles it in one of
 * three ways: a faked 200, a status or drop chosen by the test, or a round trip to the backend.
 * Everything runs in socket signals, so the event loop must turn for anything to move. A request's
 * entry in the list is made on arrival with status 0 and gets its final status when it is settled,
 * which is what open() counts.
 */
#include "zq_testing/relay_proxy.h"

#include "zq_testing/local_backend.h"
#include "zq_testing/scripted_server.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace zq::testing {

namespace {

const QByteArray kRelayPrefix = "/functions/v1/relay/";

QByteArray reasonFor(int status)
{
    switch (status) {
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

} // namespace

// The state of one client socket, shared by the lambdas on both sockets. The QPointers turn null
// when a socket is deleted, so a late signal from the other side can check first.
struct RelayProxy::Connection {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray in;
    QByteArray reply;
    // A position in _requests, not a pointer, since the list may move its entries as it grows.
    qsizetype index = -1;
    // Set at the first whole request and not cleared: a client connection carries one request.
    bool busy = false;
};

RelayProxy::RelayProxy(const LocalBackend &backend, const Clock &clock)
    : _backend(backend)
    , _clock(clock)
{
    connect(&_server, &QTcpServer::newConnection, this, &RelayProxy::accept);
    if (!_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the relay proxy could not listen");
}

RelayProxy::~RelayProxy()
{
    _server.close();
}

QString RelayProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

QList<RelayProxy::Request> RelayProxy::matching(const QString &device, const char *method, const char *path) const
{
    QList<Request> found;
    for (const Request &request : _requests) {
        // An empty device matches requests from every device.
        if ((device.isEmpty() || request.device == device) && request.is(method, path))
            found.append(request);
    }
    return found;
}

int RelayProxy::open() const
{
    int count = 0;
    for (const Request &request : _requests)
        count += request.status == 0 ? 1 : 0;
    return count;
}

void RelayProxy::accept()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        auto connection = std::make_shared<Connection>();
        connection->client = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [connection] {
            // A client that goes away takes its upstream call with it, so the backend is not left
            // holding a long poll for nobody.
            if (connection->upstream)
                connection->upstream->abort();
            if (connection->client)
                connection->client->deleteLater();
        });
    }
}

void RelayProxy::readFrom(const std::shared_ptr<Connection> &connection)
{
    if (!connection->client)
        return;
    connection->in += connection->client->readAll();
    if (connection->busy)
        return;
    // With no request to take yet, the next readyRead tries again with more bytes.
    const std::optional<ScriptedRequest> parsed = ScriptedRequest::take(connection->in);
    if (!parsed)
        return;
    connection->busy = true;

    Request request;
    request.method = parsed->method;
    QByteArray target = parsed->target;
    // "/functions/v1/relay/v2/keys" is recorded as "v2/keys"; a target outside the relay keeps its
    // full path.
    if (target.startsWith(kRelayPrefix))
        target = target.mid(kRelayPrefix.size());
    request.path = QString::fromUtf8(target);
    request.device = QUrl::fromPercentEncoding(parsed->header("X-ZQ-Device"));
    request.body = parsed->json();
    request.at = _clock.now();
    _requests.append(request);
    const qsizetype index = _requests.size() - 1;

    // The fake is asked before intercept, so a request it answers does not reach intercept.
    if (const std::optional<QJsonObject> reply = fake ? fake(_requests[index]) : std::nullopt) {
        _requests[index].status = 200;
        const QByteArray json = QJsonDocument(*reply).toJson(QJsonDocument::Compact);
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size());
        out += "\r\nConnection: close\r\n\r\n" + json;
        connection->client->write(out);
        connection->client->disconnectFromHost();
        return;
    }
    const int decision = intercept ? intercept(_requests[index]) : 0;
    if (decision != 0) {
        answer(connection, index, decision);
        return;
    }
    // One request per upstream connection, which the backend closes after its answer.
    QByteArray out = parsed->requestLine + "\r\n";
    // The client's own Connection header is left out because "close" is added below; the backend
    // closing the connection is what marks the end of the reply.
    for (const auto &[name, value] : parsed->headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    out += "Connection: close\r\n\r\n" + parsed->body;
    forward(connection, index, out);
}

void RelayProxy::answer(const std::shared_ptr<Connection> &connection, qsizetype index, int status)
{
    _requests[index].status = status;
    // A negative status closes the socket without a byte of reply, and the entry keeps that
    // status.
    if (status < 0) {
        connection->client->abort();
        return;
    }
    const QByteArray body = R"({"error":"The test relay refused this request.","reason":"test"})";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size());
    out += "\r\nConnection: close\r\n\r\n" + body;
    connection->client->write(out);
    connection->client->disconnectFromHost();
}

void RelayProxy::forward(const std::shared_ptr<Connection> &connection, qsizetype index, const QByteArray &request)
{
    auto *upstream = new QTcpSocket(this);
    connection->upstream = upstream;
    connection->index = index;
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, connection] { connection->reply += upstream->readAll(); });
    // Runs on disconnection or on an error, and both can come for one socket, so the "done"
    // property lets only the first call through.
    const auto finish = [this, upstream, connection] {
        if (!upstream->property("done").toBool()) {
            upstream->setProperty("done", true);
            connection->reply += upstream->readAll();
            // The reply's first line gives the status: "HTTP/1.1 304 Not Modified" splits at
            // spaces and its second part becomes 304. An empty reply has no second part and gives
            // -1.
            const QList<QByteArray> statusLine = connection->reply.left(connection->reply.indexOf('\r')).split(' ');
            _requests[connection->index].status = statusLine.size() > 1 ? statusLine[1].toInt() : -1;
            if (connection->client) {
                // The backend's bytes go to the client unchanged, headers included; without a
                // usable status the client sees a broken connection instead.
                if (_requests[connection->index].status > 0) {
                    connection->client->write(connection->reply);
                    connection->client->disconnectFromHost();
                } else {
                    connection->client->abort();
                }
            }
            upstream->deleteLater();
        }
    };
    connect(upstream, &QTcpSocket::disconnected, this, finish);
    connect(upstream, &QTcpSocket::errorOccurred, this, [finish](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the answer is complete; disconnected() follows
        finish();
    });
    upstream->connectToHost(QHostAddress::LocalHost, _backend.port());
}

} // namespace zq::testing
