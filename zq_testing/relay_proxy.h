#pragma once

// zq::testing::RelayProxy: a pass-through in front of a LocalBackend on its own loopback port.
// Clients pointed at its baseUrl() reach the real backend, while the test sees every request with
// the virtual time of its arrival and can answer or drop one instead of the backend.

#include "zq_core/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace zq::testing {

class LocalBackend;

class RelayProxy final : public QObject {
public:
    struct Request {
        QByteArray method;
        QString path;     // relative to the relay, e.g. "v2/keys"
        QString device;   // the X-ZQ-Device header, decoded
        QJsonObject body;
        double at = 0;    // virtual time of arrival
        int status = 0;   // the answer's status once given; -1 when dropped

        bool is(const char *m, const char *p) const { return method == m && path == QLatin1String(p); }
        QString action() const { return body.value(QStringLiteral("action")).toString(); }
    };

    // What to do with a request: 0 forwards it, a status answers with that status, -1 drops the
    // connection (the client sees a network failure).
    using Intercept = std::function<int(const Request &)>;

    RelayProxy(const LocalBackend &backend, const Clock &clock);
    ~RelayProxy() override;

    QString baseUrl() const;
    Intercept intercept;
    // When it gives an object, the request is answered 200 with it instead of by the backend.
    std::function<std::optional<QJsonObject>(const Request &)> fake;

    const QList<Request> &requests() const { return _requests; }
    // Requests of one device matching method and path.
    QList<Request> matching(const QString &device, const char *method, const char *path) const;
    int count(const QString &device, const char *method, const char *path) const
    {
        return static_cast<int>(matching(device, method, path).size());
    }
    // Requests that have arrived but are not answered yet.
    int open() const;

private:
    struct Connection;
    void accept();
    void readFrom(const std::shared_ptr<Connection> &connection);
    void forward(const std::shared_ptr<Connection> &connection, qsizetype index, const QByteArray &request);
    void answer(const std::shared_ptr<Connection> &connection, qsizetype index, int status);

    const LocalBackend &_backend;
    const Clock &_clock;
    QTcpServer _server;
    QList<Request> _requests;
};

} // namespace zq::testing
