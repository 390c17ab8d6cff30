#pragma once

// A scripted HTTP server on loopback for the cases that need an exact reply: each request is
// recorded with the virtual time it arrived at, answered at once by `route`, or held until the
// test answers it.

#include "zq_core/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zq::testing {

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static ScriptedReply json(int status, const QJsonObject &body);
    // The relay's refusal: {"error", "reason"}.
    static ScriptedReply refusal(int status, const QString &message, const QString &reason = {});
    static ScriptedReply empty(int status);
};

struct ScriptedRequest {
    int index = 0;
    QByteArray method;
    QString path;    // e.g. "/functions/v1/relay/v2/sync", without the query
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double at = 0;   // the virtual time it arrived at
    bool answered = false;
    bool gone = false; // the client gave up before an answer

    QByteArray header(const QByteArray &name) const;
    QJsonObject json() const;
    // The relay path ("v2/sync"), or empty for requests elsewhere.
    QString relayPath() const;
    QString bearer() const;
};

class ScriptedRelay : public QObject {
    Q_OBJECT
public:
    explicit ScriptedRelay(const Clock *clock = nullptr, QObject *parent = nullptr);
    ~ScriptedRelay() override;

    QString baseUrl() const;

    // The reply to a request, or none to hold it. Without a route every request is held.
    std::function<std::optional<ScriptedReply>(const ScriptedRequest &)> route;

    const QList<ScriptedRequest> &requests() const { return _requests; }
    // Requests to one relay path ("v2/sync"), in arrival order.
    QList<ScriptedRequest> to(const QString &relayPath) const;
    int count(const QString &relayPath) const { return static_cast<int>(to(relayPath).size()); }
    // Held requests to that path, oldest first.
    QList<int> held(const QString &relayPath = {}) const;

    void answer(int index, const ScriptedReply &reply);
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
    void write(Connection *connection, const ScriptedReply &reply);

    const Clock *_clock;
    QTcpServer *_server;
    QList<Connection *> _connections;
    QList<ScriptedRequest> _requests;
};

} // namespace zq::testing
