#pragma once

// What the encryption tests share: a recording pass-through in front of the local backend, and the
// devices (a relay client, a keychain and an encryption manager) of the accounts under test.

#include "app/encryption/e2ee.h"
#include "backend/testing/local_backend.h"
#include "zq_api/relay_client.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace zq::e2ee_testing {

using namespace zq::testing;

// Sits between the relay clients and the local backend on its own loopback port: records every
// request with the virtual time of its arrival, and can answer or drop one instead of the backend.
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

    RelayProxy(quint16 backendPort, const Clock &clock);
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
    void forward(const std::shared_ptr<Connection> &connection, qsizetype index, QByteArray head, QByteArray body);
    void answer(const std::shared_ptr<Connection> &connection, qsizetype index, int status);

    quint16 _backendPort;
    const Clock &_clock;
    QTcpServer _server;
    QList<Request> _requests;
};

// One device of an account: its keychain, its relay client (through the proxy) and its manager.
struct TestDevice {
    QString name;
    TestUser user;
    MemorySecureStore store;
    std::shared_ptr<RelayClient> relay;
    std::unique_ptr<E2ee> e2ee;
    QStringList log;
    QStringList keysChanged;
};

// The kid of the keys in the device's keychain, empty when it holds none that parse.
QString storedKid(const TestDevice &device);

// The local backend (one per test program run), the proxy in front of it and virtual time for the
// managers. The relay clients run on a clock of their own that never moves, so no time-out of theirs
// can fire while a reply from the real backend is on its way.
class E2eeBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A device for the user, named like "Device A" in the X-ZQ-Device header.
    std::unique_ptr<TestDevice> device(const TestUser &user, const QString &name);
    // A new relay client and manager over the same keychain, as when the app starts again.
    void restart(TestDevice &device);
    // Runs the manager's start to its end.
    void start(TestDevice &device);
    // Pumps the event loop until the condition holds; whenever the loop and the proxy are quiet,
    // virtual time moves on to the next due timer.
    bool driveUntil(const std::function<bool()> &condition);
    // Moves virtual time by `seconds`, then pumps until the condition holds (without moving time).
    bool advanceUntil(double seconds, const std::function<bool()> &condition);

    std::function<bool(const QString &)> isSpecial = [](const QString &spark) { return spark == QLatin1String("lanterns"); };
    VirtualTime time;
    std::unique_ptr<RelayProxy> proxy;
    static std::unique_ptr<LocalBackend> backend;
};

} // namespace zq::e2ee_testing
