#pragma once

#include "backend/backend_limits.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zq::backend {

// One HTTP/1.1 request as read from the wire.
struct HttpRequest {
    QByteArray method;          // upper case, e.g. "GET"
    QByteArray target;          // the raw request target, e.g. "/auth/v1/token?grant_type=password"
    QByteArray rawPath;         // the target without its query, still percent-encoded
    QByteArray rawQuery;        // the query without "?", still encoded
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in arrival order
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
    // The query value for `key`, form-decoded ("+" is a blank); empty when absent.
    QString query(const QString &key) const;
    bool hasQuery(const QString &key) const;
    // The path split at "/" with each segment percent-decoded on its own, so an encoded "/" stays
    // inside its segment (and is then refused by the identifier check).
    QStringList segments() const;
};

// A request head (the bytes before the blank line) as read, or the text of its 400 answer.
struct RequestHead {
    HttpRequest request; // without peer and body
    bool http10 = false;
    QByteArray problem;  // empty when the head is well formed
};
RequestHead parseRequestHead(const QByteArray &head);

// Form-decodes an application/x-www-form-urlencoded text into pairs.
QList<QPair<QString, QString>> formDecode(const QByteArray &encoded);

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray &compactJson);
    static HttpResponse empty(int status);
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

class HttpConnection;

// The one way to answer a request. It may be kept and answered later (a held long poll);
// once the client has gone, answering does nothing and the gone callback has run.
class Responder {
public:
    Responder() = default;
    void send(HttpResponse response) const;
    bool isOpen() const;
    // Runs once when the connection closes before an answer was sent.
    void onGone(std::function<void()> callback) const;
    // Identity for bookkeeping of held requests.
    const void *id() const { return _state.get(); }

private:
    friend class HttpConnection;
    struct State;
    std::shared_ptr<State> _state;
};

// Answers one request. Route groups (auth, relay, later realtime and the assistant) plug in here.
using RequestHandler = std::function<void(const HttpRequest &, const Responder &)>;
// Offered a WebSocket upgrade request before its bytes are consumed; returns true when it took
// the socket (for example with QWebSocketServer::handleConnection).
using UpgradeHandler = std::function<bool(const HttpRequest &head, QTcpSocket *socket)>;

// Looks at a request's head before its body is read; an answer given here goes out at once, and
// the body that follows is read and dropped, never held.
using HeadScreen = std::function<std::optional<HttpResponse>(const HttpRequest &head, qint64 contentLength)>;

struct HttpLimits {
    int maxHeaderBytes = BackendLimits::maxHeaderBytes;
    qint64 maxBodyBytes = BackendLimits::maxBodyBytes;
    qint64 maxBufferedBodyBytes = BackendLimits::maxBufferedBodyBytes;
    int maxConnectionsPerPeer = BackendLimits::maxConnectionsPerPeer;
    int idleTimeoutMs = BackendLimits::idleTimeoutMs;
};

// A small HTTP/1.1 server on QTcpServer: keep-alive, one request in flight per connection,
// answers that may be held open for as long as the handler likes.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(RequestHandler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    void close();

    void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }
    void setHeadScreen(HeadScreen screen) { _screen = std::move(screen); }
    void setLimits(HttpLimits limits) { _limits = limits; }
    int connectionCount() const;
    // Body bytes read and not yet handed to a handler, all connections together.
    qint64 bufferedBodyBytes() const { return _buffered; }

private:
    void accept();

    RequestHandler _handler;
    UpgradeHandler _upgrade;
    HeadScreen _screen;
    HttpLimits _limits;
    qint64 _buffered = 0;
    QTcpServer *_server;
    QList<QPointer<HttpConnection>> _connections;
    friend class HttpConnection;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, HttpServer *server);
    ~HttpConnection() override;

    void answer(const std::shared_ptr<Responder::State> &state, HttpResponse response);
    const QHostAddress &peer() const { return _peer; }

private:
    void readMore();
    bool readHead();
    bool readBody();
    void dispatch();
    void fail(int status, const QByteArray &message);
    // Answers from the head and drops the `bodyLength` bytes that follow, then closes.
    void refuseHead(const HttpResponse &response, qint64 bodyLength);
    void closed();
    void restartIdleTimer();
    void release();

    QTcpSocket *_socket;
    HttpServer *_server;
    QHostAddress _peer;
    QTimer *_idle;
    HttpRequest _request;
    qint64 _bodyLength = -1; // -1 while reading the head
    qint64 _discard = 0;     // body bytes of a request answered from its head, still to drop
    bool _inFlight = false;
    bool _closeAfter = false;
    bool _gone = false;
    std::shared_ptr<Responder::State> _pending;
};

QByteArray reasonPhrase(int status);
// The bytes of an answer, with "Connection: close" when the connection ends after it.
QByteArray responseBytes(const HttpResponse &response, bool close);

} // namespace zq::backend
