#pragma once

// A loopback HTTP server on the three own-key providers' paths (and the hosted endpoint's), for the
// providers' tests: it takes one key, answers in each service's reply shape, records every request,
// and can be scripted to answer anything, stall, send a huge body or redirect.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zq::testing {

struct StandInRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
};

class ProviderStandIn : public QObject {
    Q_OBJECT
public:
    static constexpr const char *acceptedKey = "sk-test-0123456789abcdef";
    static constexpr const char *acceptedToken = "token-of-the-test-account";

    enum class Script { answer, reply, stallBeforeHeaders, stallAfterHeaders, hugeBody, redirect };

    explicit ProviderStandIn(QObject *parent = nullptr);
    ~ProviderStandIn() override;

    QString baseUrl() const;
    // The text that a well-formed answer carries.
    QString replyText = QStringLiteral("Hello from the stand-in");
    int remaining = 7;

    // The next requests get this script (one each, in order); then plain answers.
    void script(Script script, int status = 200, QByteArray body = {}, QByteArray contentType = "application/json");
    // Where a redirect points.
    QString redirectTo;

    const QList<StandInRequest> &requests() const { return _requests; }
    // Bytes of body handed to the socket for a huge body.
    qint64 bodyBytesSent() const { return _sent; }

private:
    struct Step {
        Script script;
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void accept();
    void readFrom(Connection *connection);
    void respond(QTcpSocket *socket, const StandInRequest &request);
    QByteArray answerFor(const StandInRequest &request, int *status) const;
    void stream(QTcpSocket *socket, qint64 total, qint64 stopAt);

    QTcpServer *_server;
    QList<Connection *> _connections;
    QList<StandInRequest> _requests;
    QList<Step> _steps;
    qint64 _sent = 0;
};

} // namespace zq::testing
