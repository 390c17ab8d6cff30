/*
 * Runs the browser sign-in through a temporary HTTP listener on 127.0.0.1. prepare opens the
 * listener and returns the redirect address; authenticate, which fails without that listener,
 * opens the browser and suspends on a OneShot. Either a matching redirect seen by _answer or the
 * timer completes it. The redirect travels in a shared QUrl, and if that is still empty after the
 * wait, the sign-in counts as cancelled.
 */
#include "app/state/loopback_browser.h"

#include "app/state/one_shot.h"
#include "zq_api/failure.h"
#include "zq_core/timers.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace zq {

namespace {
// Used both to build the redirect address and to check requests, so the two cannot drift apart.
const QString callbackPath = QStringLiteral("/auth-callback");
}

LoopbackBrowser::LoopbackBrowser(Opener opener, Timers &timers)
    : _opener(std::move(opener))
    , _timers(timers)
{
}

LoopbackBrowser::~LoopbackBrowser()
{
    _close();
}

QByteArray LoopbackBrowser::signedInPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Vimbo Zorli</title>"
        "<style>body{margin:0;font-family:system-ui,sans-serif;background:#faf7f1;color:#463c48;"
        "display:flex;align-items:center;justify-content:center;min-height:100vh;text-align:center}"
        "h1{font-size:22px}p{color:#756c78}</style></head><body><div>"
        "<h1>You're signed in \xe2\x99\xa1</h1><p>You can close this tab and go back to Vimbo Zorli.</p>"
        "</div></body></html>");
}

void LoopbackBrowser::_close()
{
    // With no listener there is nothing to do, which lets the destructor, prepare and authenticate
    // call this freely.
    if (!_server)
        return;
    _server->close();
    _server.reset();
    // Open connections go with it; one whose answer is still on its way closes once it is sent.
    for (const QPointer<QTcpSocket> &socket : std::as_const(_connections)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->abort();
            socket->deleteLater();
        }
    }
    _connections.clear();
}

QCoro::Task<QUrl> LoopbackBrowser::prepare()
{
    // A listener left from an earlier attempt goes first, along with its connections.
    _close();
    _server = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, which serverPort reports once listening has begun.
    if (!_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("the loopback listener could not start");
    QUrl redirect;
    redirect.setScheme(QStringLiteral("http"));
    redirect.setHost(QStringLiteral("127.0.0.1"));
    redirect.setPort(_server->serverPort());
    redirect.setPath(callbackPath);
    co_return redirect;
}

void LoopbackBrowser::_answer(QTcpSocket *socket)
{
    // peek leaves the bytes in the socket, so a head that arrives in pieces is examined again from
    // its start at the next readyRead. It is consumed only once the blank line is there.
    const QByteArray head = socket->peek(64 * 1024);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return; // more to come
    socket->read(end + 4);
    const QList<QByteArray> lines = head.left(end).split('\n');
    // For "GET /auth-callback?code=x HTTP/1.1" the part at index 1 is the path with its query.
    // value() gives an empty part when one is missing, so a malformed line ends in the 404 below.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    QByteArray host;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            host = line.mid(colon + 1).trimmed();
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request.value(1)));
    const quint16 port = _server ? _server->serverPort() : 0;
    // Method, host with port, and path must all match; a request that names the host "localhost"
    // gets the 404 too.
    const bool addressed = request.value(0) == "GET" && host == "127.0.0.1:" + QByteArray::number(port)
                           && target.path() == callbackPath;
    const QUrlQuery query(target);
    // An error is a result as well: it ends the wait, and the caller receives the address with the
    // error in it.
    const bool result = query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error"))
                        || query.hasQueryItem(QStringLiteral("error_description"));
    QByteArray reply;
    if (!addressed) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (!result) {
        // The right path without a result gets an empty page, and the wait goes on.
        reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        const QByteArray page = signedInPage();
        reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: "
                + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }
    socket->write(reply);
    socket->disconnectFromHost();
    if (addressed && result && _pending && _pending->open()) {
        QUrl callback = target;
        // The target was parsed without a port, so the real one is put back to match the redirect
        // address that prepare returned.
        callback.setPort(port);
        callback.setFragment(QString());
        *_callback = callback;
        // Settled from the loop, so closing the server never runs inside this socket's own slot.
        QTimer::singleShot(0, [pending = _pending] { pending->complete(); });
    }
}

QCoro::Task<QUrl> LoopbackBrowser::authenticate(QUrl authorizeUrl)
{
    if (!_server)
        throw ZqFailure(QStringLiteral("Google sign-in could not start. Please try again."));
    auto pending = std::make_shared<OneShot>();
    auto callback = std::make_shared<QUrl>();
    _pending = pending;
    _callback = callback;
    // Connected before the browser opens, because a newConnection signal raised earlier would be
    // missed.
    QObject::connect(_server.get(), &QTcpServer::newConnection, _server.get(), [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection()) {
            // The answer may still be on its way when the server closes.
            socket->setParent(nullptr);
            _connections.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // An empty opener counts as a browser that could not be opened.
    if (!_opener || !_opener(authorizeUrl)) {
        _close();
        throw ZqFailure(QStringLiteral("Could not open your browser. Please try again."));
    }
    // The timer and the redirect complete the same OneShot, and the first one wins. After 300
    // seconds without a redirect the address stays empty, which ends in GoogleCancelled.
    const Timers::Id timer = _timers.singleShot(timeout, [pending] { pending->complete(); });
    OneShot::Waiting waiting = pending->wait();
    co_await waiting;
    _timers.cancel(timer);
    _close();
    if (callback->isEmpty())
        throw GoogleCancelled();
    co_return *callback;
}

} // namespace zq
