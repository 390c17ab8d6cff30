/*
 * Accepts connections on a local port, collects the bytes of each socket until a whole request is
 * there, records it and picks a reply for it. A silent reply parks the socket until release
 * answers it. Everything runs on Qt signals, so a test must keep the event loop turning for
 * requests to arrive.
 */
#pragma once

// A tiny HTTP/1.1 server for what the real backend cannot be made to do on demand: a reply that never
// comes, HTML on a 502, a 2xx "[]", a redirect, and showing the raw request as it reached the wire.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>

namespace zq::testing {

struct ScriptedRequest {
    QByteArray requestLine;
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;

    // Returns the first match, ignoring letter case. A missing header and an empty one look the
    // same here; hasHeader tells them apart.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // Spelling, order and duplicates are kept as received, so a test can check exactly what the
    // client wrote.
    QList<QByteArray> headerNames() const
    {
        QList<QByteArray> names;
        for (const auto &pair : headers)
            names << pair.first;
        return names;
    }
};

// The helpers below fill this by position, so reordering the fields would break them.
struct ScriptedReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool never = false; // hold the connection open and never answer

    static ScriptedReply json(int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> extra = {})
    {
        // Puts the content type ahead of the caller's extra headers.
        extra.prepend({"Content-Type", "application/json"});
        return ScriptedReply{status, extra, body, false};
    }
    static ScriptedReply silent() { return ScriptedReply{0, {}, {}, true}; }
};

class ScriptedServer : public QObject {
public:
    ScriptedServer()
    {
        // With no port given the system picks a free one, so several servers can run side by side;
        // baseUrl reads the port back.
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

    // Replies in order; when none is queued the handler answers, else 200 "{}".
    void queue(ScriptedReply reply) { _queued.push_back(std::move(reply)); }
    // Answers the oldest request that got a silent reply.
    void release(const ScriptedReply &reply)
    {
        // Does nothing when no request is being held.
        if (!_held.isEmpty())
            write(_held.takeFirst(), reply);
    }
    std::function<ScriptedReply(const ScriptedRequest &)> handler;

    QList<ScriptedRequest> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        // A read may bring half a request or several at once. The loop takes out whole ones and
        // leaves the rest in the buffer for the next readyRead.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            ScriptedRequest request;
            request.requestLine = lines.value(0).trimmed();
            const QList<QByteArray> parts = request.requestLine.split(' ');
            request.method = parts.value(0);
            request.target = parts.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The 4 is the blank line ending the headers. With end at 100 and a length of 20, 124
            // bytes are needed; until then nothing is consumed and the headers are parsed again
            // next time.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // Recorded before answering, so a handler already finds the current request in the
            // list, and silent ones are listed too.
            requests.append(request);
            answer(socket, request);
        }
    }

    void answer(QTcpSocket *socket, const ScriptedRequest &request)
    {
        ScriptedReply reply;
        if (!_queued.empty()) {
            reply = std::move(_queued.front());
            _queued.pop_front();
        } else if (handler) {
            reply = handler(request);
        } else {
            reply = ScriptedReply::json(200, "{}");
        }
        if (reply.never) {
            _held.append(socket);
            return;
        }
        write(socket, reply);
    }

    static void write(QTcpSocket *socket, const ScriptedReply &reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // The connection stays open after a reply, so this length is how the client knows where
        // the body ends.
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        out += reply.body;
        socket->write(out);
    }

    QTcpServer _server;
    std::deque<ScriptedReply> _queued;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QList<QTcpSocket *> _held;
};

} // namespace zq::testing
