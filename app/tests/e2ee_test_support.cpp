#include "e2ee_test_support.h"

#include "zq_api/backend_config.h"
#include "zq_crypto/account_keys.h"
#include "zq_crypto/crypto_error.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace zq::e2ee_testing {

using namespace zq::testing;

namespace {

const QByteArray kRelayPrefix = "/functions/v1/relay/";

QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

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

// The relay clients' own clock: it never moves, and it lives as long as the program, because an
// exchange that a dropped client ended may still cancel its time-out on a later turn of the loop.
VirtualTime &relayTime()
{
    static VirtualTime time;
    return time;
}

} // namespace

struct RelayProxy::Connection {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray in;
    QByteArray reply;
    qsizetype index = -1;
    bool busy = false;
};

RelayProxy::RelayProxy(quint16 backendPort, const Clock &clock)
    : _backendPort(backendPort)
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
    const qsizetype headEnd = connection->in.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = connection->in.left(headEnd);
    const QList<QByteArray> lines = head.split('\n');
    const qsizetype length = headerValue(lines, "Content-Length").toLongLong();
    if (connection->in.size() < headEnd + 4 + length)
        return;
    const QByteArray body = connection->in.mid(headEnd + 4, length);
    connection->in.remove(0, headEnd + 4 + length);
    connection->busy = true;

    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    QByteArray target = requestLine.value(1);
    if (target.startsWith(kRelayPrefix))
        target = target.mid(kRelayPrefix.size());
    request.path = QString::fromUtf8(target);
    request.device = QUrl::fromPercentEncoding(headerValue(lines, "X-ZQ-Device"));
    request.body = QJsonDocument::fromJson(body).object();
    request.at = _clock.now();
    _requests.append(request);
    const qsizetype index = _requests.size() - 1;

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
    if (decision == 0)
        forward(connection, index, head, body);
    else
        answer(connection, index, decision);
}

void RelayProxy::answer(const std::shared_ptr<Connection> &connection, qsizetype index, int status)
{
    _requests[index].status = status;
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

void RelayProxy::forward(const std::shared_ptr<Connection> &connection, qsizetype index, QByteArray head, QByteArray body)
{
    // One request per upstream connection, which the backend closes after its answer.
    QList<QByteArray> lines = head.split('\n');
    QByteArray out;
    for (QByteArray line : lines) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        out += line + "\r\n";
    }
    out += "Connection: close\r\n\r\n" + body;

    auto *upstream = new QTcpSocket(this);
    connection->upstream = upstream;
    connection->index = index;
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, out] { upstream->write(out); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, connection] { connection->reply += upstream->readAll(); });
    const auto finish = [this, upstream, connection] {
        if (!upstream->property("done").toBool()) {
            upstream->setProperty("done", true);
            connection->reply += upstream->readAll();
            const QList<QByteArray> statusLine = connection->reply.left(connection->reply.indexOf('\r')).split(' ');
            _requests[connection->index].status = statusLine.size() > 1 ? statusLine[1].toInt() : -1;
            if (connection->client) {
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
    connect(upstream, &QTcpSocket::errorOccurred, this, [upstream, finish](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the answer is complete; disconnected() follows
        finish();
        Q_UNUSED(upstream);
    });
    upstream->connectToHost(QHostAddress::LocalHost, _backendPort);
}

QString storedKid(const TestDevice &device)
{
    const QString text = device.store.items().value(E2ee::keyItem(device.user.id));
    try {
        return AccountKeys::deserialize(text).publicKeys().id();
    } catch (const CryptoError &) {
        return QString();
    }
}

std::unique_ptr<LocalBackend> E2eeBackendTest::backend;

void E2eeBackendTest::SetUpTestSuite()
{
    if (!backend)
        backend = std::make_unique<LocalBackend>(LocalBackendOptions::withHold(1));
}

void E2eeBackendTest::TearDownTestSuite()
{
    backend.reset();
}

void E2eeBackendTest::SetUp()
{
    proxy = std::make_unique<RelayProxy>(backend->port(), time);
}

std::unique_ptr<TestDevice> E2eeBackendTest::device(const TestUser &user, const QString &name)
{
    auto d = std::make_unique<TestDevice>();
    d->name = name;
    d->user = user;
    restart(*d);
    return d;
}

void E2eeBackendTest::restart(TestDevice &d)
{
    d.e2ee.reset();
    const QString token = d.user.accessToken;
    d.relay = std::make_shared<RelayClient>(BackendConfig::at(proxy->baseUrl(), backend->publishableKey()), relayTime(),
                                            relayTime(), d.name, std::nullopt,
                                            [token]() -> QCoro::Task<QString> { co_return token; });
    d.e2ee = std::make_unique<E2ee>(isSpecial, d.store, time, time);
    TestDevice *raw = &d;
    d.e2ee->log = [raw](const QString &line) { raw->log.append(line); };
    d.e2ee->keysChanged = [raw](const QString &id) { raw->keysChanged.append(id); };
}

void E2eeBackendTest::start(TestDevice &d)
{
    runTask(d.e2ee->start(d.relay, d.user.id));
}

bool E2eeBackendTest::driveUntil(const std::function<bool()> &condition)
{
    QElapsedTimer real;
    real.start();
    QElapsedTimer quiet;
    quiet.start();
    while (!condition()) {
        if (real.elapsed() > 20000)
            return false;
        if (detail::pumpOnce()) {
            quiet.restart();
            continue;
        }
        if (proxy->open() == 0 && time.pending() > 0 && quiet.elapsed() >= 25) {
            time.advanceToNext();
            quiet.restart();
            continue;
        }
        QThread::msleep(1);
    }
    return true;
}

bool E2eeBackendTest::advanceUntil(double seconds, const std::function<bool()> &condition)
{
    time.advance(seconds);
    return pumpUntil(condition, 20000);
}

} // namespace zq::e2ee_testing
