#pragma once

// zq::testing::ScriptedServer: an HTTP/1.1 server on loopback for what the real local backend
// cannot be made to do on demand: a reply that never comes, HTML on a 502, a 2xx "[]", a redirect,
// an exact refusal at an exact moment, and the raw request as it reached the wire.
//
//   zq::testing::ScriptedServer server(&time);    // requests are stamped with the virtual time
//   server.baseUrl();                             // "http://127.0.0.1:PORT"
//   server.queue(ScriptedReply{502, {{"Content-Type", "text/html"}}, "<p>gateway</p>"}); // used in order
//   server.route = [](const ScriptedRequest &r) -> std::optional<ScriptedReply> { ... };
//   server.requests();                            // every request, in arrival order
//   server.to("v2/sync"); server.count("v2/sync"); // the requests to one relay path
//   server.answer(server.held("v2/sync").first(), reply); // answers a held request
//
// Each request is answered by the next queued reply, else by `route`, else with 200 "{}". A silent
// reply, or a route that gives none, holds the request until the test answers it.

#include "zq_core/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zq::testing {

struct ScriptedReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hold = false; // no answer until the test gives one

    // A JSON body as given, with its Content-Type and any extra headers.
    static ScriptedReply json(int status, const QByteArray &body, QList<QPair<QByteArray, QByteArray>> extra = {});
    static ScriptedReply json(int status, const QJsonObject &body);
    // The relay's refusal: {"error", "reason"}.
    static ScriptedReply refusal(int status, const QString &message, const QString &reason = {});
    static ScriptedReply empty(int status);
    // Holds the request: the client sees no reply at all.
    static ScriptedReply silent();
};

struct ScriptedRequest {
    int index = 0;
    QByteArray requestLine; // exactly as sent, e.g. "DELETE /functions/v1/relay/v2/circles/a%2Fb HTTP/1.1"
    QByteArray method;
    QByteArray target;      // path and query as sent
    QString path;           // e.g. "/functions/v1/relay/v2/sync", without the query
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;
    double at = 0;          // the virtual time it arrived at
    bool answered = false;
    bool gone = false;      // the client gave up before an answer

    QByteArray header(const QByteArray &name) const; // case-insensitive
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    QJsonObject json() const;
    // The relay path ("v2/sync"), or empty for requests elsewhere.
    QString relayPath() const;
    QString bearer() const;

    // Takes one complete request off the front of `buffer`; none while it is still incomplete.
    static std::optional<ScriptedRequest> take(QByteArray &buffer);
};

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedServer(const Clock *clock = nullptr, QObject *parent = nullptr);
    ~ScriptedServer() override;

    QString baseUrl() const;

    // Replies in order; each is used for one request before `route` is asked.
    void queue(ScriptedReply reply);
    // The reply to a request, or none to hold it.
    std::function<std::optional<ScriptedReply>(const ScriptedRequest &)> route;

    const QList<ScriptedRequest> &requests() const { return _requests; }
    // Requests to one relay path ("v2/sync"), in arrival order.
    QList<ScriptedRequest> to(const QString &relayPath) const;
    int count(const QString &relayPath) const { return static_cast<int>(to(relayPath).size()); }
    // Held requests (to that relay path, when given), oldest first.
    QList<int> held(const QString &relayPath = {}) const;

    void answer(int index, const ScriptedReply &reply);
    // Answers the oldest held request, if there is one.
    void release(const ScriptedReply &reply);
    // Closes every connection at once.
    void closeAll();
    // Stops listening and closes every connection: a client's retry is refused, so whatever is
    // still out ends with a failure.
    void stop();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        int pending = -1; // index of the request waiting for its answer
    };

    void accept();
    void readFrom(Connection *connection);
    std::optional<ScriptedReply> replyTo(const ScriptedRequest &request);
    void write(Connection *connection, const ScriptedReply &reply);

    const Clock *_clock;
    QTcpServer *_server;
    QList<Connection *> _connections;
    QList<ScriptedRequest> _requests;
    std::deque<ScriptedReply> _queued;
};

} // namespace zq::testing
