/*
 * Serves HTTP/1.1 on Qt's event loop: HttpServer accepts sockets, and an HttpConnection for each
 * reads a head, then the body, then calls the handler with a Responder. The answer returns through
 * Responder::send, at once or much later, and only then is the next request on that socket read.
 * Responder and connection share one State, so either may outlive the other. Connections charge
 * body bytes they hold to the server's _buffered, so code that drops or hands over a body must
 * subtract its size.
 */
#include "backend/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zq::backend {

// Held by the connection's _pending and by the copies of a Responder. The QPointer turns null once
// the connection is deleted, so a Responder kept by a handler can outlive its client.
struct Responder::State {
    QPointer<HttpConnection> connection;
    bool done = false;
    std::function<void()> gone;
};

namespace {

QByteArray percentDecode(QByteArray text, bool plusIsBlank)
{
    // Plus signs are replaced first because decoding can produce new ones: "a+b%2Bc" becomes "a
    // b+c", where the reverse order would give "a b c".
    if (plusIsBlank)
        text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

// Accepts visible ASCII without separators. Both the method and the header names have to pass, so
// neither can be empty or contain a blank.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || c == '(' || c == ')' || c == ',' || c == '/' || c == ':' || c == ';'
            || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']'
            || c == '{' || c == '}' || c == '"')
            return false;
    }
    return true;
}

} // namespace

// Compares exact bytes with the names parseRequestHead lower-cased, so an argument with capitals
// never matches. The first of several equal headers wins. An absent header and an empty one look
// alike here; hasHeader tells them apart.
QByteArray HttpRequest::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &pair : headers) {
        if (pair.first == lowerName)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> formDecode(const QByteArray &encoded)
{
    QList<QPair<QString, QString>> pairs;
    // Splitting comes before decoding, so an encoded "&" or "=" stays inside its key or value.
    // "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y).
    for (const QByteArray &part : encoded.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        pairs.append(qMakePair(QString::fromUtf8(percentDecode(key, true)), QString::fromUtf8(percentDecode(value, true))));
    }
    return pairs;
}

QString HttpRequest::query(const QString &key) const
{
    // The query is decoded anew on each call, and the first of several equal keys wins.
    for (const auto &[k, v] : formDecode(rawQuery)) {
        if (k == key)
            return v;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString &key) const
{
    for (const auto &pair : formDecode(rawQuery)) {
        if (pair.first == key)
            return true;
    }
    return false;
}

QStringList HttpRequest::segments() const
{
    QStringList out;
    const QList<QByteArray> parts = rawPath.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        // "/a//b+c/" gives "a" and "b+c": empty parts are dropped, and a plus in a path stays a
        // plus.
        out.append(QString::fromUtf8(percentDecode(part, false)));
    }
    return out;
}

RequestHead parseRequestHead(const QByteArray &head)
{
    RequestHead out;
    const QList<QByteArray> lines = head.split('\n');
    HttpRequest &request = out.request;
    // Trimming removes the CR that splitting at LF leaves behind. Two blanks in a row yield an
    // empty extra part, so such a line fails the count of three.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !isToken(requestLine[0])) {
        out.problem = "Malformed request.";
        return out;
    }
    request.method = requestLine[0].toUpper();
    request.target = requestLine[1];
    out.http10 = requestLine[2] == "HTTP/1.0";
    const int question = request.target.indexOf('?');
    request.rawPath = question < 0 ? request.target : request.target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
    // An absolute-form target carries scheme and host first.
    if (request.rawPath.startsWith("http://") || request.rawPath.startsWith("https://")) {
        const int slash = request.rawPath.indexOf('/', request.rawPath.indexOf("//") + 2);
        request.rawPath = slash < 0 ? QByteArray("/") : request.rawPath.mid(slash);
    }
    if (!request.rawPath.startsWith('/')) {
        out.problem = "Malformed request.";
        return out;
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        // The name is checked with any blank before the colon, so "Host : x" is refused, as is a
        // line without a colon (-1) or one that starts with it (0).
        if (colon <= 0 || !isToken(line.left(colon))) {
            out.problem = "Malformed header.";
            return out;
        }
        request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    return out;
}

HttpResponse HttpResponse::json(int status, const QByteArray &compactJson)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    response.body = compactJson;
    return response;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

void Responder::send(HttpResponse response) const
{
    if (!_state || _state->done)
        return;
    // Marked before the connection is called, so a second send() from any copy returns early.
    // Dropping the callback also frees whatever it captured.
    _state->done = true;
    _state->gone = nullptr;
    if (HttpConnection *connection = _state->connection)
        connection->answer(_state, std::move(response));
}

bool Responder::isOpen() const
{
    return _state && !_state->done && _state->connection;
}

void Responder::onGone(std::function<void()> callback) const
{
    if (!_state)
        return;
    if (!_state->done && !_state->connection) {
        // The connection has already ended and can't call back any more, so the callback runs
        // here, before onGone returns.
        callback();
        return;
    }
    _state->gone = std::move(callback);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

HttpServer::HttpServer(RequestHandler handler, QObject *parent)
    : QObject(parent)
    , _handler(std::move(handler))
    , _server(new QTcpServer(this))
{
    _server->setMaxPendingConnections(1024);
    connect(_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer()
{
    // Connections have to go before the members do, because their destructors subtract from
    // _buffered. As plain QObject children they would be deleted only after HttpServer's own part
    // is destroyed.
    close();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return _server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return _server->serverPort();
}

QString HttpServer::errorString() const
{
    return _server->errorString();
}

void HttpServer::close()
{
    _server->close();
    // Deleting a connection can run a gone callback, so the loop walks a copy and checks each
    // pointer again. Deletion is immediate: don't call close() from a handler, whose connection is
    // still on the call stack.
    const auto connections = _connections;
    for (const auto &connection : connections) {
        if (connection)
            delete connection.data();
    }
    _connections.clear();
}

int HttpServer::connectionCount() const
{
    int count = 0;
    for (const auto &connection : _connections)
        count += connection ? 1 : 0;
    return count;
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        // Connections delete themselves and leave null entries here, which connectionCount() skips
        // until this clears them.
        _connections.removeAll(nullptr);
        const QHostAddress peer = socket->peerAddress();
        const auto fromPeer = std::count_if(_connections.begin(), _connections.end(), [&peer](const QPointer<HttpConnection> &held) {
            return held && held->peer() == peer;
        });
        // With a limit of 2, a third simultaneous connection from one address is dropped without
        // an HTTP answer. A socket taken by the upgrade handler stops counting once its
        // HttpConnection is deleted.
        if (fromPeer >= _limits.maxConnectionsPerPeer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _connections.append(new HttpConnection(socket, this));
    }
}

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer *server)
    : QObject(server)
    , _socket(socket)
    , _server(server)
    , _peer(socket->peerAddress())
    , _idle(new QTimer(this))
{
    // The socket was a child of the QTcpServer; from here on it is deleted together with this
    // connection.
    _socket->setParent(this);
    // Bytes past the request in hand wait in the peer's socket, not in ours.
    _socket->setReadBufferSize(BackendLimits::socketReadBufferBytes);
    _idle->setSingleShot(true);
    // The timer starts on connection and after a kept-alive answer, and arriving bytes don't
    // extend it, so it limits the time for a whole request. dispatch() stops it, which lets a held
    // answer take as long as it likes.
    connect(_idle, &QTimer::timeout, this, [this] {
        if (!_inFlight)
            _socket->abort();
    });
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::closed);
    connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (_socket->state() == QAbstractSocket::UnconnectedState)
            closed();
    });
    restartIdleTimer();
    // Bytes that arrived before the signals were connected raise no readyRead of their own. The
    // delay lets accept() store the connection first.
    if (_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::readMore);
}

HttpConnection::~HttpConnection()
{
    release();
    // A held answer whose client is going away must let its owner forget it.
    if (_pending && !_pending->done) {
        // Cleared before the callback runs, so a send() from inside it does nothing.
        _pending->connection = nullptr;
        if (auto gone = std::move(_pending->gone))
            gone();
    }
}

void HttpConnection::restartIdleTimer()
{
    _idle->start(_server->_limits.idleTimeoutMs);
}

void HttpConnection::release()
{
    _server->_buffered -= _request.body.size();
    _request.body = QByteArray();
}

void HttpConnection::readMore()
{
    // Comes first because refuseHead() has set _gone, which ends the loop below. With 10000 bytes
    // to drop and 4000 available, 6000 remain for the next readyRead.
    if (_discard > 0) {
        _discard -= _socket->skip(std::min(_discard, _socket->bytesAvailable()));
        if (_discard == 0)
            _socket->disconnectFromHost();
        return;
    }
    // Goes round again when the handler answered inside dispatch() and another request is already
    // waiting. A held answer leaves _inFlight set and ends the loop until answer() schedules a new
    // call.
    while (!_inFlight && !_gone) {
        if (_bodyLength < 0) {
            if (!readHead())
                return;
        }
        if (_bodyLength >= 0) {
            if (!readBody())
                return;
            dispatch();
        }
    }
}

bool HttpConnection::readHead()
{
    // Peek rather than read, so that a WebSocket upgrade can hand over the socket untouched.
    const qint64 available = _socket->bytesAvailable();
    if (available <= 0)
        return false;
    const int limit = _server->_limits.maxHeaderBytes;
    // The four extra bytes leave room for the blank line behind a head of the maximum size.
    const QByteArray peeked = _socket->peek(std::min<qint64>(available, limit + 4));
    int end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        if (peeked.size() > limit)
            fail(431, "Request headers are too large.");
        return false;
    }
    RequestHead parsed = parseRequestHead(peeked.left(end));
    if (!parsed.problem.isEmpty()) {
        _socket->read(end + 4);
        fail(400, parsed.problem);
        return false;
    }
    HttpRequest request = std::move(parsed.request);
    const bool http10 = parsed.http10;
    request.peer = _socket->peerAddress();

    if (request.header("upgrade").toLower().contains("websocket") && _server->_upgrade) {
        _idle->stop();
        // The new owner must get a socket that no longer calls into this object, has no parent
        // that would delete it, and has no read limit.
        disconnect(_socket, nullptr, this, nullptr);
        QTcpSocket *socket = _socket;
        socket->setParent(nullptr);
        socket->setReadBufferSize(0);
        if (_server->_upgrade(request, socket)) {
            _gone = true;
            _socket = nullptr;
            deleteLater();
            return false;
        }
        // Nobody took it: answer as a plain request.
        socket->setParent(this);
        socket->setReadBufferSize(BackendLimits::socketReadBufferBytes);
        connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
        connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::closed);
    }

    _socket->read(end + 4);
    const QByteArray connection = request.header("connection").toLower();
    // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
    // "keep-alive".
    _closeAfter = http10 ? !connection.contains("keep-alive") : connection.contains("close");
    if (request.hasHeader("transfer-encoding")) {
        fail(411, "Send the body with a Content-Length.");
        return false;
    }
    bool ok = true;
    const QByteArray lengthText = request.header("content-length");
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0) {
        fail(400, "Malformed Content-Length.");
        return false;
    }
    if (length > _server->_limits.maxBodyBytes) {
        fail(413, "The request is too large.");
        return false;
    }
    // What the head alone decides (no valid token, a body longer than the route takes) is
    // answered before a byte of the body is held.
    if (_server->_screen) {
        if (std::optional<HttpResponse> refusal = _server->_screen(request, length)) {
            refuseHead(*refusal, length);
            return false;
        }
    }
    // Sent only after the size check and the screen, so a client that waits for it never uploads a
    // body that was refused.
    if (request.header("expect").toLower() == "100-continue" && length > 0)
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    _request = std::move(request);
    // Switches readMore() to the body phase. A length of 0 is complete at once, so a GET goes
    // straight to dispatch().
    _bodyLength = length;
    return true;
}

bool HttpConnection::readBody()
{
    const qint64 missing = _bodyLength - _request.body.size();
    const qint64 ready = std::min(missing, _socket->bytesAvailable());
    if (ready > 0) {
        if (_server->_buffered + ready > _server->_limits.maxBufferedBodyBytes) {
            // Taken before release() empties the body: these are the bytes still to come, which
            // refuseHead() has to drop.
            const qint64 rest = _bodyLength - _request.body.size();
            release();
            _bodyLength = -1;
            refuseHead(HttpResponse::json(503, R"({"error":"The server is busy. Try again soon.","reason":"busy"})"), rest);
            return false;
        }
        _request.body.append(_socket->read(ready));
        _server->_buffered += ready;
    }
    return _request.body.size() >= _bodyLength;
}

void HttpConnection::dispatch()
{
    _bodyLength = -1;
    _inFlight = true;
    _idle->stop();
    auto state = std::make_shared<Responder::State>();
    state->connection = this;
    _pending = state;
    Responder responder;
    responder._state = state;
    // The handler owns the bytes from here on, so they leave the shared budget before the move
    // empties the body.
    _server->_buffered -= _request.body.size();
    const HttpRequest request = std::move(_request);
    _request = HttpRequest();
    // The request lives only for this call; a handler that answers later has to copy what it
    // needs.
    _server->_handler(request, responder);
}

void HttpConnection::answer(const std::shared_ptr<Responder::State> &state, HttpResponse response)
{
    if (_gone || state != _pending)
        return;
    _pending.reset();
    _socket->write(responseBytes(response, _closeAfter));
    _inFlight = false;
    if (_closeAfter) {
        _gone = true;
        _socket->disconnectFromHost();
        return;
    }
    restartIdleTimer();
    // Bytes already buffered raise no new readyRead, so a waiting request would stall after a held
    // answer. Queuing the call avoids nesting when the answer comes from inside dispatch().
    if (_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::readMore);
}

void HttpConnection::refuseHead(const HttpResponse &response, qint64 bodyLength)
{
    _gone = true;
    _socket->write(responseBytes(response, true));
    _discard = bodyLength;
    readMore();
    // Covers a request without a body, for which readMore() has nothing to drop and doesn't
    // disconnect.
    if (_discard == 0)
        _socket->disconnectFromHost();
}

QByteArray responseBytes(const HttpResponse &response, bool close)
{
    QByteArray out;
    out.reserve(256 + response.body.size());
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        hasType = hasType || name.toLower() == "content-type";
    }
    // 1xx, 204 and 304 answers carry no length. For the others it is added here, so handlers
    // shouldn't set it themselves.
    if (response.status != 304 && response.status != 204 && response.status >= 200)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (response.status != 304 && response.status != 204)
        out += response.body;
    return out;
}

void HttpConnection::fail(int status, const QByteArray &message)
{
    // The message goes into the JSON unescaped, so it must not contain quotes or backslashes.
    const QByteArray body = "{\"error\":\"" + message + "\",\"reason\":\"bad_request\"}";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n"
        + "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    _gone = true;
    _socket->write(out);
    _socket->disconnectFromHost();
}

void HttpConnection::closed()
{
    if (_pending && !_pending->done) {
        // Both disconnected and errorOccurred can lead here. Moving _pending out makes the
        // callback run once, and the destructor then finds nothing left to report.
        auto pending = std::move(_pending);
        pending->connection = nullptr;
        if (auto gone = std::move(pending->gone))
            gone();
    }
    _gone = true;
    // Deferred because a disconnect can be signalled while readMore() or answer() is still running
    // on this object.
    deleteLater();
}

} // namespace zq::backend
