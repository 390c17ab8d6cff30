// The HTTP layer on its own: answers held open, and a WebSocket upgrade handed over untouched.

#include "backend/http_server.h"

#include "zq_testing/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using zq::backend::HttpRequest;
using zq::backend::HttpResponse;
using zq::backend::HttpServer;
using zq::backend::Responder;

TEST(HttpServer, AnAnswerMayComeLaterAndAGoneClientIsNoticed)
{
    // Declared ahead of the server, as gone is, so both outlive the handler that captures them by
    // reference. The copy of the responder kept here lets a request stay unanswered after its
    // handler has returned.
    std::optional<Responder> held;
    bool gone = false;
    HttpServer server([&](const HttpRequest &request, const Responder &responder) {
        if (request.rawPath == "/later") {
            held = responder;
            responder.onGone([&] { gone = true; });
        } else {
            responder.send(HttpResponse::json(200, R"({"segments":")" + request.segments().join(u'|').toUtf8() + R"("})"));
        }
    });
    // Port 0 lets the system pick a free port, so the URL can be built only after listen() has
    // succeeded.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    QNetworkAccessManager network;

    // The handler joins the segments with | so that a slash inside one can be told from a
    // boundary: this path must give a, b/c and d, three segments and not four.
    QNetworkReply *now = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/a/b%2Fc/d"))));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return now->isFinished(); }));
    EXPECT_EQ(now->readAll(), R"({"segments":"a|b/c|d"})"); // an encoded "/" stays inside its segment
    now->deleteLater();

    QNetworkReply *later = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/later"))));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return held.has_value(); }));
    // False is the wanted result: 100 ms of running events bring no answer, so the handler's
    // return does not finish the request by itself.
    EXPECT_FALSE(zq::testing::pumpUntil([&] { return later->isFinished(); }, 100));
    held->send(HttpResponse::json(200, "{}"));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return later->isFinished(); }));
    EXPECT_EQ(later->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    later->deleteLater();

    // Emptied so that the wait below is met by the second request, not by the responder left from
    // the first.
    held.reset();
    QNetworkReply *abandoned = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/later"))));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return held.has_value(); }));
    abandoned->abort();
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return gone; }));
    EXPECT_FALSE(held->isOpen());
    held->send(HttpResponse::json(200, "{}")); // does nothing
    abandoned->deleteLater();
}

TEST(HttpServer, AWebSocketUpgradeIsHandedOverWithItsHandshake)
{
    QWebSocketServer sockets(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    std::unique_ptr<QWebSocket> accepted;
    QObject::connect(&sockets, &QWebSocketServer::newConnection, [&] {
        accepted.reset(sockets.nextPendingConnection());
        QObject::connect(accepted.get(), &QWebSocket::textMessageReceived, [&](const QString &text) { accepted->sendTextMessage(text + u'!'); });
    });
    // An ordinary request gets 404 here, so the client can connect only through the upgrade
    // handler.
    HttpServer server([](const HttpRequest &, const Responder &responder) { responder.send(HttpResponse::empty(404)); });
    QString upgradedPath;
    server.setUpgradeHandler([&](const HttpRequest &head, QTcpSocket *socket) {
        upgradedPath = QString::fromUtf8(head.rawPath);
        // QWebSocketServer reads the handshake from the socket itself, so its bytes must still be
        // unread here although head was parsed from them.
        sockets.handleConnection(socket);
        return true;
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    QWebSocket client;
    QString echoed;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &text) { echoed = text; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?vsn=1.0.0").arg(server.port())));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendTextMessage(QStringLiteral("hello"));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return !echoed.isEmpty(); }));
    EXPECT_EQ(echoed, QStringLiteral("hello!"));
    // The path comes without its query: ?vsn=1.0.0 is not part of it.
    EXPECT_EQ(upgradedPath, QStringLiteral("/realtime/v1/websocket"));
}
