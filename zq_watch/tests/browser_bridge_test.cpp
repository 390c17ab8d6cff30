// The browser bridge over real loopback sockets: the request checks, the one connection, the
// messages both ways and the position estimate, with time virtual.

#include "zq_testing/free_port.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace zq;
using zq::testing::pumpUntil;
using zq::testing::runTask;

namespace {

// Two identifiers of 32 letters from a to p, the form derived at the end of this file. They are
// allowed only because SetUp() passes them in, so these tests don't depend on the built-in list.
const QString allowedId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const QString otherId = QStringLiteral("ponmlkjihgfedcbaponmlkjihgfedcba");
const QString allowedOrigin = QStringLiteral("chrome-extension://") + allowedId;

using zq::testing::freePort;

// Comparing parsed objects makes key order and spacing irrelevant. Text that doesn't parse becomes
// an empty object, so two broken texts would compare equal; keep the expected side valid JSON.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Starts a bridge on a free loopback port for each test and records what it emits: `notified`
// counts changed signals, `actions` keeps the user actions and `received` the texts that reached
// any client made by connectAs(). Sockets run in real time and need pumping, while the bridge's
// timers move only when a test advances `time`.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge = std::make_unique<BrowserBridge>(time, time, QList<quint16>{freePort()}, QStringList{allowedId, otherId});
        ASSERT_TRUE(runTask(bridge->start()));
        QObject::connect(bridge.get(), &BrowserBridge::changed, [this] { ++notified; });
        QObject::connect(bridge.get(), &BrowserBridge::action, [this](const BrowserAction &a) { actions.append(a); });
    }
    void TearDown() override
    {
        // The stop is awaited while the bridge still exists; only then is it destroyed.
        runTask(bridge->stop());
        bridge.reset();
    }

    // Sends a raw request head and answers what came back before the server closed.
    QByteArray raw(const QByteArray &head)
    {
        // Works on a plain TCP socket because a WebSocket client could not send these malformed
        // requests. The reply is gathered in two waits, first for the end of the reply's head,
        // then for the close.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, bridge->port());
        EXPECT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(head);
        QByteArray reply;
        pumpUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || reply.contains("\r\n\r\n");
        });
        // The result is not checked: a refused request ends with a close, but an accepted upgrade
        // stays open and this wait simply runs out.
        pumpUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 2000);
        reply += socket.readAll();
        return reply;
    }

    static QByteArray head(const QByteArray &path, const QByteArray &origin, bool upgrade = true, const QByteArray &extra = {})
    {
        // Builds a request that is valid by default, so each case can spoil one thing. `extra`
        // goes in before the blank line that ends the head, which is how a second Origin or a
        // large padding header gets in.
        QByteArray text = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (upgrade)
            text += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        // Tests for null, not empty: a default QByteArray leaves the header out, whereas "" would
        // send an Origin without a value.
        if (!origin.isNull())
            text += "Origin: " + origin + "\r\n";
        return text + extra + "\r\n";
    }

    // A WebSocket client as the extension is one, with `origin`.
    std::unique_ptr<QWebSocket> connectAs(const QString &origin)
    {
        auto socket = std::make_unique<QWebSocket>(origin);
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) { received.append(text); });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/zq-watch").arg(bridge->port())));
        // A refused handshake ends the wait too, so the returned socket may be unconnected. Even a
        // connected one may be ahead of the bridge, which is why tests also wait for
        // bridge->connected() before they go on.
        pumpUntil([&] { return socket->state() == QAbstractSocket::ConnectedState || socket->state() == QAbstractSocket::UnconnectedState; });
        return socket;
    }

    void say(QWebSocket &socket, const QJsonObject &message)
    {
        // The count is read before sending so that the notification can't be missed. A message
        // that causes none makes the wait run out without failing, and the test's own expectations
        // decide.
        const int before = notified;
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        pumpUntil([&] { return notified > before; }, 1000);
    }

    VirtualTime time;
    std::unique_ptr<BrowserBridge> bridge;
    int notified = 0;
    QList<BrowserAction> actions;
    QStringList received;
};

TEST_F(BridgeTest, RefusesEveryRequestThatIsNotOurExtensionsUpgrade)
{
    // Compared byte for byte, so the reply must be the same whatever was wrong and tells the
    // sender nothing about which check failed.
    const QByteArray forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const struct {
        const char *name;
        QByteArray request;
    } cases[] = {
        {"no origin", head("/zq-watch", QByteArray())},
        {"unknown identifier", head("/zq-watch", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")},
        {"trailing slash", head("/zq-watch", allowedOrigin.toLatin1() + "/")},
        {"upper case", head("/zq-watch", allowedOrigin.toUpper().toLatin1())},
        {"31 letters", head("/zq-watch", allowedOrigin.left(allowedOrigin.size() - 1).toLatin1())},
        {"33 letters", head("/zq-watch", allowedOrigin.toLatin1() + "a")},
        {"a web page", head("/zq-watch", "https://example.com")},
        {"another path", head("/other", allowedOrigin.toLatin1())},
        {"plain request", head("/zq-watch", allowedOrigin.toLatin1(), false)},
        {"two origins", head("/zq-watch", allowedOrigin.toLatin1(), true, "Origin: " + allowedOrigin.toLatin1() + "\r\n")},
        {"20 KiB head", head("/zq-watch", allowedOrigin.toLatin1(), true, "X-Pad: " + QByteArray(20 * 1024, 'x') + "\r\n")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(raw(c.request), forbidden) << c.name;
    EXPECT_FALSE(bridge->connected());

    // The counterpart of the cases above: the same head with nothing spoiled is upgraded, so each
    // refusal comes from the one thing its case changed.
    const QByteArray accepted = raw(head("/zq-watch", allowedOrigin.toLatin1()));
    EXPECT_TRUE(accepted.startsWith("HTTP/1.1 101")) << accepted.constData();
}

TEST_F(BridgeTest, AHeadThatNeverEndsIsRefusedAfterFiveSeconds)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, bridge->port());
    ASSERT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("GET /zq-watch HTTP/1.1\r\n");
    // Lets the bridge accept the socket and read the partial head before virtual time moves;
    // otherwise the advance could pass before its time limit had begun.
    pumpUntil([] { return false; }, 100);
    time.advance(4.9);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    // Brings the total to 5.1 s, just past the limit, after the socket was seen open at 4.9 s.
    time.advance(0.2);
    QByteArray reply;
    pumpUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 403 Forbidden"));
}

TEST_F(BridgeTest, TheNewestConnectionWinsAndTheOldOnesCloseChangesNothing)
{
    auto first = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    auto second = connectAs(QStringLiteral("chrome-extension://") + otherId);
    ASSERT_EQ(second->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(pumpUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    // Gives the bridge time to handle the end of the first socket. Were that taken for the end of
    // the current connection, connected() would turn false here.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(bridge->connected());
    EXPECT_EQ(bridge->origin(), QStringLiteral("chrome-extension://") + otherId);

    second->close();
    EXPECT_TRUE(pumpUntil([&] { return !bridge->connected(); }));
}

TEST_F(BridgeTest, AnOversizedFrameClosesThatSocketAndTheBridgeServesOn)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    // 2 MiB of text in one message. The wait below is longer than elsewhere because that much data
    // has to cross the socket before the bridge can react.
    socket->sendTextMessage(QString(2 * 1024 * 1024, u'x'));
    EXPECT_TRUE(pumpUntil([&] { return !bridge->connected(); }, 10000));
    auto again = connectAs(allowedOrigin);
    EXPECT_TRUE(pumpUntil([&] { return bridge->connected(); }));
}

TEST_F(BridgeTest, StatusKeepsOnlyPlayableLinksAndReadsBadNumbersAsZero)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    // Shows three separate outcomes: a link can be dropped, held without a service, or held with
    // one, and only the last counts as a film. The https link to example.com is held, yet
    // hasFilm() stays false. Numbers lose their fraction (1500.4 gives 1500), and the text "90" is
    // not converted but reads as 0.
    const struct {
        const char *name;
        QJsonValue url;
        QJsonValue pos;
        std::optional<QString> heldUrl;
        std::optional<QString> service;
        qint64 position;
    } cases[] = {
        {"a streaming site", QStringLiteral("https://www.netflix.com/watch/1"), 1500.4, QStringLiteral("https://www.netflix.com/watch/1"),
         QStringLiteral("Netflix"), 1500},
        {"http", QStringLiteral("http://www.netflix.com/watch/1"), 10, std::nullopt, std::nullopt, 10},
        {"a private address", QStringLiteral("https://192.168.1.4/film"), 10, std::nullopt, std::nullopt, 10},
        {"no link", QJsonValue(), 10, std::nullopt, std::nullopt, 10},
        {"another https site", QStringLiteral("https://example.com/film.mp4"), 10, QStringLiteral("https://example.com/film.mp4"),
         std::nullopt, 10},
        {"negative position", QStringLiteral("https://www.netflix.com/watch/1"), -5, QStringLiteral("https://www.netflix.com/watch/1"),
         QStringLiteral("Netflix"), 0},
        {"position as text", QStringLiteral("https://www.netflix.com/watch/1"), QStringLiteral("90"),
         QStringLiteral("https://www.netflix.com/watch/1"), QStringLiteral("Netflix"), 0},
    };
    for (const auto &c : cases) {
        QJsonObject status{{"t", "status"}, {"title", "Film"}, {"ready", true}, {"playing", false}, {"pos", c.pos}, {"dur", 7200000}};
        // A null in the table stands for a status without the key, not for one that carries a JSON
        // null.
        if (!c.url.isUndefined() && !c.url.isNull())
            status.insert("url", c.url);
        say(*socket, status);
        EXPECT_EQ(bridge->url(), c.heldUrl) << c.name;
        EXPECT_EQ(bridge->service(), c.service) << c.name;
        EXPECT_EQ(bridge->position(), c.position) << c.name;
        EXPECT_EQ(bridge->hasFilm(), c.service.has_value()) << c.name;
        EXPECT_EQ(bridge->title(), QStringLiteral("Film")) << c.name;
    }

    say(*socket, QJsonObject{{"t", "blocked"}});
    EXPECT_TRUE(bridge->blocked());
    // A "tab" message clears readiness and the service but keeps the title, so the last line
    // expects the old one.
    say(*socket, QJsonObject{{"t", "tab"}});
    EXPECT_FALSE(bridge->ready());
    EXPECT_EQ(bridge->service(), std::nullopt);
    EXPECT_FALSE(bridge->hasFilm());
    EXPECT_EQ(bridge->title(), QStringLiteral("Film"));
}

TEST_F(BridgeTest, PlayingPositionRunsOnAtMostFiveSecondsPastTheReport)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    say(*socket, QJsonObject{{"t", "status"}, {"url", "https://www.youtube.com/watch?v=1"}, {"ready", true}, {"playing", true},
                             {"pos", 60000}, {"dur", 100000}});
    time.advance(2);
    EXPECT_EQ(bridge->position(), 62000);
    // Ten seconds have now passed since the report, but only five are added: 60000 + 5000 = 65000.
    // The duration of 100000 is far off, so it is the five-second limit that shows here and not
    // the film's end.
    time.advance(8);
    EXPECT_EQ(bridge->position(), 65000);
}

TEST_F(BridgeTest, OnlyTheUsersOwnPlayPauseAndSeekBecomeActions)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    say(*socket, QJsonObject{{"t", "user"}, {"action", "seek"}, {"pos", 42000}});
    const int before = notified;
    say(*socket, QJsonObject{{"t", "user"}, {"action", "stop"}, {"pos", 1}});
    // The unknown action still notifies, which proves that it was handled. The single entry in
    // `actions` therefore means it was rejected, not that it is still on its way.
    EXPECT_GT(notified, before);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].action, QStringLiteral("seek"));
    EXPECT_EQ(actions[0].position, 42000);
}

TEST_F(BridgeTest, PositionsPastWhatADoubleCountsOrOutsideTheFilmNeverReachTheRoom)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    const qint64 film = 5400000;
    const QString status = QStringLiteral(R"({"t":"status","url":"https://www.youtube.com/watch?v=1","ready":true,"playing":%1,"pos":%2,"dur":%3})");
    // Each message, then a "blocked" that always notifies: once it did, the message was handled.
    const auto send = [&](const QString &text) {
        const int before = notified;
        socket->sendTextMessage(text);
        socket->sendTextMessage(QStringLiteral(R"({"t":"blocked"})"));
        ASSERT_TRUE(pumpUntil([&] { return notified > before; }));
    };
    // Gives the bridge the film's length first, since the seek cases are measured against it:
    // 5400000 is still accepted and 5400001 is not.
    send(status.arg("false").arg(60000).arg(film));
    // A seek to an unusable position is dropped whole, because the position is all it says. Play
    // and pause still mean something without one, so at 1e19 or 2^63 they go out with position 0.
    // Negative numbers and text count as 0 even for a seek.
    const struct {
        const char *name;
        QString message;
        bool heard;      // an action went out
        qint64 position; // then at this position
    } cases[] = {
        {"seek to 1e19", R"({"t":"user","action":"seek","pos":1e19})", false, 0},
        {"seek to 2^63", R"({"t":"user","action":"seek","pos":9223372036854775808})", false, 0},
        {"seek to just under 2^63", R"({"t":"user","action":"seek","pos":9223372036854774784})", false, 0},
        {"seek one past the film", R"({"t":"user","action":"seek","pos":5400001})", false, 0},
        {"seek to the film's end", R"({"t":"user","action":"seek","pos":5400000})", true, film},
        {"seek to -1", R"({"t":"user","action":"seek","pos":-1})", true, 0},
        {"seek to \"NaN\"", R"({"t":"user","action":"seek","pos":"NaN"})", true, 0},
        {"seek to \"Infinity\"", R"({"t":"user","action":"seek","pos":"Infinity"})", true, 0},
        {"play at 1e19", R"({"t":"user","action":"play","pos":1e19})", true, 0},
        {"pause at 2^63", R"({"t":"user","action":"pause","pos":9223372036854775808})", true, 0},
        {"seek within the film", R"({"t":"user","action":"seek","pos":120000.4})", true, 120000},
    };
    for (const auto &c : cases) {
        actions.clear();
        send(c.message);
        // Has to be an ASSERT: the next lines read actions[0], which must not happen on an empty
        // list.
        ASSERT_EQ(actions.size(), c.heard ? 1 : 0) << c.name;
        if (c.heard) {
            EXPECT_EQ(actions[0].position, c.position) << c.name;
        }
        EXPECT_GE(bridge->position(), 0) << c.name;
    }

    // Statuses the tab's own video could report: never read negative or past the film, even
    // seconds later while playing.
    const struct {
        const char *name;
        QString pos;
        qint64 position;    // read at once
        qint64 twoSecondsOn;
    } statuses[] = {
        {"just under 2^63, playing", "9223372036854774784", 0, 2000},
        {"2^63, playing", "9223372036854775808", 0, 2000},
        {"1e19, playing", "1e19", 0, 2000},
        {"2^53 + 2, playing", "9007199254740994", 0, 2000},
        {"past the film, playing", "9000000000000000", film, film},
        {"near the end, playing", "5399000", 5399000, film},
        {"-1, playing", "-1", 0, 2000},
    };
    for (const auto &c : statuses) {
        // Each status replaces the report before it, so the two seconds added in one row don't
        // carry over into the next.
        send(status.arg("true", c.pos).arg(film));
        EXPECT_EQ(bridge->position(), c.position) << c.name;
        time.advance(2);
        EXPECT_EQ(bridge->position(), c.twoSecondsOn) << c.name;
    }
}

TEST_F(BridgeTest, FramesOfTwentyThousandCharactersAreDropped)
{
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    const auto padded = [](qsizetype length) {
        const QString shell = QStringLiteral("{\"t\":\"status\",\"ready\":true,\"title\":\"\"}");
        QString text = shell;
        // Two characters from the end is the gap between the title's quotes, so the padding
        // becomes the title and the JSON stays valid at exactly `length` characters.
        text.insert(text.size() - 2, QString(length - shell.size(), u'a'));
        return text;
    };
    socket->sendTextMessage(padded(20000));
    // Sent behind the long frame on the same socket, so once it has taken effect the bridge is
    // past that frame, and a ready() that is still false means it was dropped. One character less,
    // at 19999, is accepted.
    socket->sendTextMessage(QStringLiteral("{\"t\":\"blocked\"}"));
    ASSERT_TRUE(pumpUntil([&] { return bridge->blocked(); }));
    EXPECT_FALSE(bridge->ready());
    socket->sendTextMessage(padded(19999));
    EXPECT_TRUE(pumpUntil([&] { return bridge->ready(); }));
}

TEST_F(BridgeTest, CommandsGoToTheTabAndTakeEffectAtOnce)
{
    bridge->command(QStringLiteral("play")); // no socket: dropped, but the flag is set
    EXPECT_TRUE(bridge->playing());
    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));

    bridge->command(QStringLiteral("pause"), 61234);
    EXPECT_FALSE(bridge->playing());
    EXPECT_EQ(bridge->position(), 61234);
    bridge->duck(3);
    bridge->open(QStringLiteral("https://www.netflix.com/watch/1"));
    // Exactly three texts also shows that the "play" given without a socket was not kept and sent
    // on connecting. The level of 3 passed to duck() goes out as 1.
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(json(received[0]), json(R"({"t":"cmd","command":{"action":"pause","pos":61234}})"));
    EXPECT_EQ(json(received[1]), json(R"({"t":"cmd","command":{"action":"duck","level":1}})"));
    EXPECT_EQ(json(received[2]), json(R"({"t":"open","url":"https://www.netflix.com/watch/1"})"));

    // After twenty virtual seconds the bridge sends a ping of its own accord, with no command
    // behind it.
    time.advance(20);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(json(received[3]), json(R"({"t":"ping"})"));
}

TEST_F(BridgeTest, TheBrowserPlayerOpensLinksOutsideOnlyWithoutTheExtension)
{
    QStringList opened;
    BrowserPlayer player(*bridge, [&](QString url) -> QCoro::Task<void> {
        opened.append(url);
        co_return;
    });
    runTask(player.load(QStringLiteral("https://www.netflix.com/watch/1")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.netflix.com/watch/1")});
    EXPECT_FALSE(player.ready());

    auto socket = connectAs(allowedOrigin);
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    runTask(player.load(QStringLiteral("https://www.netflix.com/watch/2")));
    runTask(player.seek(30000)); // the tab is paused: it moves and stays paused
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    // Still the one link from before the extension connected: the second went to the tab as an
    // "open" message and not through the callback.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(json(received[0]), json(R"({"t":"open","url":"https://www.netflix.com/watch/2"})"));
    EXPECT_EQ(json(received[1]), json(R"({"t":"cmd","command":{"action":"pause","pos":30000}})"));
    // No status has come from the tab yet, so the length is unknown, which is reported as none and
    // not as 0.
    EXPECT_EQ(player.duration(), std::nullopt);
}

TEST(BridgePorts, BusyPortsAreSkippedInOrder)
{
    VirtualTime time;
    QTcpServer first, second;
    // Both servers keep listening to the end of the test, so their ports are truly taken when the
    // bridges try them.
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    const quint16 third = freePort();
    BrowserBridge bridge(time, time, {first.serverPort(), second.serverPort(), third}, {allowedId});
    EXPECT_TRUE(runTask(bridge.start()));
    EXPECT_EQ(bridge.port(), third);

    // With no port left, start() completes with false instead of throwing, and port() stays 0.
    BrowserBridge crowded(time, time, {first.serverPort(), second.serverPort()}, {allowedId});
    EXPECT_FALSE(runTask(crowded.start()));
    EXPECT_EQ(crowded.port(), 0);
    runTask(bridge.stop());
}

TEST(BridgeAllowList, OurExtensionsKeyGivesAnAllowedIdentifier)
{
    QFile file(zq::testing::sourceDir() + QStringLiteral("/assets/extension/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    // The identifier follows from this key alone, so replacing the key in the manifest changes it,
    // and the allowed list has to change along with it.
    const QByteArray key = QByteArray::fromBase64(manifest.value("key").toString().toLatin1());
    ASSERT_FALSE(key.isEmpty());
    // The browser's identifier: the first 128 bits of the key's SHA-256, each hex digit a letter a–p.
    const QByteArray hex = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (char digit : hex)
        id += QChar(u'a' + QByteArray(1, digit).toInt(nullptr, 16));
    EXPECT_TRUE(BrowserBridge::allowedExtensions().contains(id)) << qPrintable(id);
    // Fixes the size of the list, so adding or removing an identifier has to be matched here.
    EXPECT_EQ(BrowserBridge::allowedExtensions().size(), 2);
}

} // namespace
