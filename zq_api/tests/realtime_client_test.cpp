// The realtime client: framing, joins, heartbeats and reconnects against a scripted WebSocket
// server, presence the Phoenix way, and the real local backend's realtime service.

#include "zq_api/realtime_client.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::LocalBackend;
using zq::testing::pumpUntil;
using zq::testing::settle;
using zq::testing::TestUser;

namespace {

// Real milliseconds for waits that depend on actual sockets. pumpUntil is given no VirtualTime, so
// waiting up to this limit leaves the test's clock where it was.
constexpr int kRealLimitMs = 20000;

// Pumps until nothing has happened for a moment (replies on their way arrive first).
void pumpQuiet(int quietMs = 150, int limitMs = 5000)
{
    // Both clocks measure real time: one caps the whole call, the other measures how long nothing
    // has happened. Without the cap, a peer that keeps sending would keep this loop going for
    // good.
    QElapsedTimer real;
    real.start();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs && real.elapsed() < limitMs) {
        // Handling something starts the quiet period over, so with the defaults the loop ends 150
        // ms after the last event. The sleep keeps an idle wait from spinning.
        if (zq::testing::detail::pumpOnce())
            quiet.restart();
        else
            QThread::msleep(1);
    }
}

// Moves virtual time forward by `seconds`; before each timer fires, what is on its way arrives.
void advance(VirtualTime &time, double seconds)
{
    // The end is fixed before any timer fires, so timers that callbacks start along the way are
    // measured against the same end instead of stretching the move.
    const double end = time.now() + seconds;
    while (true) {
        // Must run before nextDue is asked: a reply still in the socket may cancel the next timer
        // or start an earlier one, and firing first would turn an answered request into a timeout.
        pumpQuiet();
        const auto due = time.nextDue();
        // A timer due exactly at the end still fires. One due later stays pending: moving 9.9
        // seconds towards a timer at 10.0 leaves it unfired.
        if (!due || *due > end)
            break;
        time.advanceToNext();
    }
    // Covers the stretch after the last timer. With one timer 25 seconds ahead and a move of 30,
    // the loop has gone 25 and this adds the other 5.
    time.advance(end - time.now());
    pumpQuiet();
}

// A realtime service whose every answer the test decides.
struct ScriptedService {
    // The clock is kept by reference and serves only to stamp connections, so it must outlive the
    // service.
    explicit ScriptedService(VirtualTime &time)
        : time(time)
        , server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // baseUrl() reads the chosen port back.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket *socket = server.nextPendingConnection();
            sockets.append(socket);
            // Written with this-> because the plain name would mean the constructor's parameter,
            // which the lambda does not capture.
            openedAt.append(this->time.now());
            QObject::connect(socket, &QWebSocket::disconnected, [this] { ++closed; });
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this, socket](const QString &text) {
                raw.append(text.toUtf8());
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                // Recorded before the answer goes out, so a test that sees the client react to a
                // reply can already find the frame that caused it. raw and frames grow together
                // and share their indexes.
                frames.append(frame);
                // With no answer set the service stays silent, which to the client looks like a
                // peer that accepts frames and never replies.
                if (answer)
                    answer(socket, frame);
            });
        });
    }
    // QWebSocketServer gives up ownership of the sockets it hands out, so they are deleted here.
    // The destructor's body runs before the members go, so handlers set off by the deletion still
    // find closed and the lists alive.
    ~ScriptedService() { qDeleteAll(sockets); }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Copies topic, ref and join_ref from the request, since the client matches a reply to its
    // push by them. A frame without a join_ref gives an undefined value, which QJsonObject leaves
    // out instead of storing.
    static void reply(QWebSocket *socket, const QJsonObject &to, const QString &status, const QJsonObject &response = {})
    {
        const QJsonObject frame{{"topic", to.value("topic")},
                                {"event", "phx_reply"},
                                {"payload", QJsonObject{{"status", status}, {"response", response}}},
                                {"ref", to.value("ref")},
                                {"join_ref", to.value("join_ref")}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    QList<QJsonObject> framesOf(const QString &event) const
    {
        // Keeps the order of arrival, so index 0 is the first such frame the client sent, across
        // all connections.
        QList<QJsonObject> out;
        for (const QJsonObject &frame : frames) {
            if (frame.value("event").toString() == event)
                out.append(frame);
        }
        return out;
    }

    VirtualTime &time;
    QWebSocketServer server;
    QList<QWebSocket *> sockets;
    // Virtual seconds at which each connection was taken, in step with sockets. Reconnect delays
    // are read from the differences.
    QList<double> openedAt;
    QList<QJsonObject> frames;
    // The bytes as they came. QJsonObject sorts its keys, so the order in which the client wrote
    // them can be checked only here.
    QList<QByteArray> raw;
    // Counts disconnects whichever side closed, so a test that closes a socket itself raises it
    // too.
    int closed = 0;
    std::function<void(QWebSocket *, const QJsonObject &)> answer;
};

// Answers joins, presence and heartbeats with ok, like a friendly service.
void answerOk(QWebSocket *socket, const QJsonObject &frame)
{
    // Broadcasts and access_token pushes fall through unanswered; the tests that use this look at
    // the frames themselves and not at a reply to them.
    const QString event = frame.value("event").toString();
    if (event == "phx_join" || event == "heartbeat" || event == "presence" || event == "phx_leave")
        ScriptedService::reply(socket, frame, "ok");
}

// Keeps what a channel reports, in order. Each report adds one entry to both lists, so the same
// index in seen and reasons belongs together.
struct Statuses {
    QList<RealtimeStatus> seen;
    QStringList reasons;
    RealtimeChannel::StatusCallback callback()
    {
        return [this](RealtimeStatus status, const QString &reason) {
            seen.append(status);
            reasons.append(reason);
        };
    }
    int count(RealtimeStatus status) const { return int(seen.count(status)); }
};

// Sets just the presence key and leaves the rest at its defaults. The join test below checks what
// those defaults put on the wire: a private channel, presence enabled, no broadcast
// acknowledgements and no echo to oneself.
RealtimeChannelConfig configFor(const QString &key)
{
    RealtimeChannelConfig config;
    config.presenceKey = key;
    return config;
}

} // namespace

TEST(RealtimeClient, TheEndpointFollowsTheBackendsScheme)
{
    // The secure scheme has to carry over, https to wss and http to ws. The second address ends in
    // a slash, which must not become a double slash before the path.
    EXPECT_EQ(RealtimeClient::endpointFor("https://abc.example.co"), "wss://abc.example.co/realtime/v1");
    EXPECT_EQ(RealtimeClient::endpointFor("http://127.0.0.1:54321/"), "ws://127.0.0.1:54321/realtime/v1");
    VirtualTime time;
    RealtimeClient client(RealtimeClient::endpointFor("https://abc.example.co"), "key with/odd&chars", time);
    // The key is encoded as one query value: the space becomes %20, the slash %2F and the
    // ampersand %26. A bare ampersand would end the key early and start another parameter.
    EXPECT_EQ(client.socketUrl().toString(QUrl::FullyEncoded),
              "wss://abc.example.co/realtime/v1/websocket?apikey=key%20with%2Fodd%26chars&vsn=1.0.0");
}

TEST(RealtimeClient, JoinsWithItsConfigAndTokenAndPushesEveryNewToken)
{
    VirtualTime time;
    ScriptedService service(time);
    service.answer = answerOk;
    RealtimeClient client(RealtimeClient::endpointFor(service.baseUrl()), "key", time);
    // Set before the channel subscribes, so the token travels inside the join itself and needs no
    // later push.
    zq::testing::runTask(client.setAuth("first-token"));
    Statuses statuses;
    RealtimeChannel *channel = client.channel("watch:PARTY", configFor("ME"));
    channel->subscribe(statuses.callback());
    ASSERT_TRUE(pumpUntil([&] { return statuses.count(RealtimeStatus::subscribed) == 1; }, kRealLimitMs));

    ASSERT_EQ(service.framesOf("phx_join").size(), 1);
    // Every frame is one object with its keys in the protocol's order.
    EXPECT_TRUE(service.raw.first().startsWith(R"({"topic":"realtime:watch:PARTY","event":"phx_join","payload":{"config":)"));
    const QJsonObject join = service.framesOf("phx_join").first();
    // A join's own ref becomes the join_ref of everything sent under it, which ties later pushes
    // to this attempt and not to an earlier or later one.
    EXPECT_EQ(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    EXPECT_EQ(payload.value("access_token").toString(), "first-token");
    const QJsonObject config = payload.value("config").toObject();
    EXPECT_EQ(config.value("private"), QJsonValue(true));
    // Objects compare by content, so this holds whatever the key order; the order is covered by
    // the check on the raw bytes above.
    EXPECT_EQ(config.value("broadcast").toObject(), (QJsonObject{{"ack", false}, {"self", false}}));
    EXPECT_EQ(config.value("presence").toObject(), (QJsonObject{{"enabled", true}, {"key", "ME"}}));

    // A joined channel gets the new token as a push on its own topic, carrying the ref of the
    // existing join, so it stays joined while the token changes.
    zq::testing::runTask(client.setAuth("second-token"));
    ASSERT_TRUE(pumpUntil([&] { return !service.framesOf("access_token").isEmpty(); }, kRealLimitMs));
    const QJsonObject pushed = service.framesOf("access_token").first();
    EXPECT_EQ(pushed.value("topic").toString(), "realtime:watch:PARTY");
    EXPECT_EQ(pushed.value("payload").toObject().value("access_token").toString(), "second-token");
    EXPECT_EQ(pushed.value("join_ref"), join.value("join_ref"));

    // A broadcast carries its event and type inside the payload.
    OrderedJson message = OrderedJson::object({{"t", "hello"}, {"from", "ME"}});
    EXPECT_TRUE(channel->broadcast("m", message));
    ASSERT_TRUE(pumpUntil([&] { return !service.framesOf("broadcast").isEmpty(); }, kRealLimitMs));
    // The message's own keys come first in the order given, then type and event. The broadcast is
    // the last frame because virtual time stands still here and no heartbeat can come due behind
    // it.
    EXPECT_TRUE(service.raw.last().contains(R"("payload":{"t":"hello","from":"ME","type":"broadcast","event":"m"})"));
    // Too large for the service: not sent at all.
    EXPECT_FALSE(channel->broadcast("m", OrderedJson::object({{"t", QString(65 * 1024, u'x')}})));
}

TEST(RealtimeClient, AJoinUnansweredForTenSecondsTimesOutLeavesAndTriesAgain)
{
    VirtualTime time;
    ScriptedService service(time);
    // Joins and leaves get silence. Heartbeats would still be answered, so a missing beat cannot
    // be what ends the join.
    service.answer = [](QWebSocket *socket, const QJsonObject &frame) {
        if (frame.value("event").toString() == "heartbeat")
            ScriptedService::reply(socket, frame, "ok");
    };
    RealtimeClient client(RealtimeClient::endpointFor(service.baseUrl()), "key", time);
    Statuses statuses;
    QList<double> statusAt;
    RealtimeChannel *channel = client.channel("watch:PARTY", configFor("ME"));
    // Uses its own callback instead of Statuses because it also needs the virtual moment of each
    // report.
    channel->subscribe([&](RealtimeStatus status, const QString &) {
        statuses.seen.append(status);
        statusAt.append(time.now());
    });
    const double start = time.now();
    ASSERT_TRUE(pumpUntil([&] { return service.framesOf("phx_join").size() == 1; }, kRealLimitMs));
    // The two moves close in on the limit: at 9.9 seconds nothing has been reported, at 10.1 the
    // timeout has.
    advance(time, 9.9);
    EXPECT_TRUE(statuses.seen.isEmpty());
    advance(time, 0.2);
    ASSERT_EQ(statuses.seen, QList<RealtimeStatus>{RealtimeStatus::timedOut});
    // Exactly 10.0 although the clock has since reached 10.1: advance() stops at each timer's due
    // time, and the callback reads the clock there.
    EXPECT_DOUBLE_EQ(statusAt.first() - start, 10.0);
    ASSERT_TRUE(pumpUntil([&] { return service.framesOf("phx_leave").size() == 1; }, kRealLimitMs));
    // The leave names the join it gives up, so the service can tell it from the attempt that
    // follows.
    EXPECT_EQ(service.framesOf("phx_leave").first().value("join_ref"), service.framesOf("phx_join").first().value("join_ref"));
    advance(time, 1.0);
    ASSERT_TRUE(pumpUntil([&] { return service.framesOf("phx_join").size() == 2; }, kRealLimitMs));
    // A fresh ref keeps a late reply to the first join from being taken for an answer to the
    // second.
    EXPECT_NE(service.framesOf("phx_join")[1].value("ref"), service.framesOf("phx_join")[0].value("ref"));
    EXPECT_EQ(channel->state(), RealtimeChannel::State::joining);
}

TEST(RealtimeClient, AHeartbeatUnansweredByTheNextBeatDropsTheSocketAndItReconnects)
{
    VirtualTime time;
    ScriptedService service(time);
    // The reverse of the join timeout test: joins succeed and heartbeats go unanswered, so a
    // silent connection is the one thing wrong.
    service.answer = [](QWebSocket *socket, const QJsonObject &frame) {
        if (frame.value("event").toString() == "phx_join")
            ScriptedService::reply(socket, frame, "ok");
    };
    RealtimeClient client(RealtimeClient::endpointFor(service.baseUrl()), "key", time);
    Statuses statuses;
    client.channel("watch:PARTY", configFor("ME"))->subscribe(statuses.callback());
    ASSERT_TRUE(pumpUntil([&] { return statuses.count(RealtimeStatus::subscribed) == 1; }, kRealLimitMs));
    // Measured from the moment the socket opened. The expected times are a beat at 25, the next at
    // 50, which finds the first unanswered and drops the socket, and a new connection one second
    // later at 51.
    const double start = service.openedAt.first();

    advance(time, 25);
    ASSERT_TRUE(pumpUntil([&] { return service.framesOf("heartbeat").size() == 1; }, kRealLimitMs));
    // Heartbeats belong to the connection as a whole, so they go out on Phoenix's own topic and
    // not on the channel's.
    EXPECT_EQ(service.framesOf("heartbeat").first().value("topic").toString(), "phoenix");
    // Stops at 49.9, just before the second beat, to show that an unanswered heartbeat is
    // tolerated until then. The next move crosses 50.
    advance(time, 24.9);
    EXPECT_EQ(service.closed, 0);
    advance(time, 0.2);
    ASSERT_TRUE(pumpUntil([&] { return service.closed == 1; }, kRealLimitMs));
    EXPECT_EQ(statuses.count(RealtimeStatus::channelError), 1);
    advance(time, 1.0);
    // Waits for the second join as well as the second socket: the channel must come back by
    // itself, without another subscribe.
    ASSERT_TRUE(pumpUntil([&] { return service.openedAt.size() == 2 && statuses.count(RealtimeStatus::subscribed) == 2; }, kRealLimitMs));
    EXPECT_NEAR(service.openedAt[1] - start, 51.0, 0.2);
}

TEST(RealtimeClient, ReconnectsAfterOneTwoAndFiveSecondsThenEveryTen)
{
    // Takes each connection and closes it at once, before any handshake.
    VirtualTime time;
    // A plain TCP server, since a QWebSocketServer would complete the handshake and the attempt
    // would count as a success.
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
    QList<double> attempts;
    QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = refusing.nextPendingConnection()) {
            attempts.append(time.now());
            socket->abort();
            socket->deleteLater();
        }
    });
    RealtimeClient client(RealtimeClient::endpointFor(QStringLiteral("http://127.0.0.1:%1").arg(refusing.serverPort())), "key", time);
    Statuses statuses;
    client.channel("watch:PARTY", configFor("ME"))->subscribe(statuses.callback());
    // settle gets the clock as well as the condition, because the attempts are seconds apart in
    // virtual time and waiting on real time alone would not bring them.
    ASSERT_TRUE(settle(time, [&] { return attempts.size() >= 6; }));
    QList<double> gaps;
    for (qsizetype i = 1; i < attempts.size(); ++i)
        gaps.append(std::round(attempts[i] - attempts[i - 1]));
    // Six attempts give five gaps, for example at 0, 1, 3, 8, 18 and 28 seconds. Attempts beyond
    // the sixth are cut off, since settle may let more through.
    EXPECT_EQ(gaps.mid(0, 5), (QList<double>{1, 2, 5, 10, 10}));
    EXPECT_EQ(statuses.count(RealtimeStatus::channelError), 1); // said once, not on every attempt
}

TEST(RealtimeClient, PushesWaitForTheJoinAndTheLogNamesNoSecret)
{
    QStringList logged;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through this static pointer.
    static QStringList *sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
    // Turns on the debug output too. With it off, a secret written at that level would not show up
    // and the test would prove nothing about it.
    QLoggingCategory::setFilterRules(QStringLiteral("zq.*=true"));

    VirtualTime time;
    ScriptedService service(time);
    // Each join is kept with its socket so the test can answer it later, which holds the channel
    // in the joining state for as long as needed.
    QList<QPair<QWebSocket *, QJsonObject>> heldJoins;
    service.answer = [&](QWebSocket *socket, const QJsonObject &frame) {
        if (frame.value("event").toString() == "phx_join")
            heldJoins.append({socket, frame});
        else
            answerOk(socket, frame);
    };
    {
        // The client lives in an inner scope, so it is destroyed while the handler is still
        // installed and what it logs on the way down is checked as well.
        RealtimeClient client(RealtimeClient::endpointFor(service.baseUrl()), "secret-apikey", time);
        zq::testing::runTask(client.setAuth("secret-token"));
        Statuses statuses;
        RealtimeChannel *channel = client.channel("watch:PARTY", configFor("ME"));
        channel->subscribe(statuses.callback());
        // True here means accepted, not sent: the channel is still joining and keeps the message
        // until the join is answered.
        EXPECT_TRUE(channel->broadcast("m", OrderedJson::object({{"t", "hello"}, {"from", "ME"}})));
        ASSERT_TRUE(pumpUntil([&] { return heldJoins.size() == 1; }, kRealLimitMs));
        // The condition cannot come true, so this simply runs the event loop for 100 ms and gives
        // a broadcast sent too early the time to arrive.
        pumpUntil([] { return false; }, 100);
        EXPECT_TRUE(service.framesOf("broadcast").isEmpty());
        ScriptedService::reply(heldJoins.first().first, heldJoins.first().second, "ok");
        ASSERT_TRUE(pumpUntil([&] { return service.framesOf("broadcast").size() == 1; }, kRealLimitMs));
        // Closing from the service's side takes the client through its error and reconnect paths,
        // so their log lines are among those searched.
        service.sockets.first()->close();
        ASSERT_TRUE(settle(time, [&] { return heldJoins.size() == 2; }));
    }
    // Restored before the pointer is cleared, because the handler writes through it without a
    // check.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    sink = nullptr;
    // Guards the loop below, which would pass on an empty log.
    EXPECT_FALSE(logged.isEmpty());
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains("secret-token")) << line.toStdString();
        EXPECT_FALSE(line.contains("secret-apikey")) << line.toStdString();
    }
}

TEST(RealtimePresence, FollowsStateAndDiffsByReference)
{
    // The id is just content. The phx_ref is what tells one entry from another, so two entries
    // with the same id but different references count as two.
    const auto meta = [](const char *id, const char *ref) { return QJsonObject{{"id", id}, {"phx_ref", ref}}; };
    const auto entries = [](std::initializer_list<QJsonObject> metas) {
        QJsonArray array;
        for (const QJsonObject &m : metas)
            array.append(m);
        return QJsonObject{{"metas", array}};
    };

    RealtimePresence presence;
    presence.awaitState();
    // A diff that arrives before the state waits for it.
    presence.syncDiff({{"joins", QJsonObject{{"B", entries({meta("B", "2")})}}}, {"leaves", QJsonObject{}}});
    // Applying the early diff at once would lose it, as the state that follows replaces
    // everything. It is held and applied on top, which is why B appears beside A afterwards.
    EXPECT_TRUE(presence.state().isEmpty());
    presence.syncState({{"A", entries({meta("A", "1")})}});
    ASSERT_EQ(presence.state().keys(), (QStringList{"A", "B"}));

    // A second entry under one key, then the first one leaves.
    presence.syncDiff({{"joins", QJsonObject{{"A", entries({meta("A", "3")})}}}, {"leaves", QJsonObject{}}});
    // A join under a known key adds to its entries instead of replacing them, as when one person
    // is present from two devices.
    ASSERT_EQ(presence.state().value("A").size(), 2);
    presence.syncDiff({{"joins", QJsonObject{}}, {"leaves", QJsonObject{{"A", entries({meta("A", "1")})}}}});
    // A leave takes out the entry with its reference and no other: reference 1 goes, reference 3
    // stays and the key with it.
    ASSERT_EQ(presence.state().value("A").size(), 1);
    EXPECT_EQ(presence.state().value("A").first().value("phx_ref").toString(), "3");

    // A new join's state drops whoever is gone, and a leave of an unknown reference changes nothing.
    presence.awaitState();
    presence.syncState({{"B", entries({meta("B", "2")})}});
    EXPECT_EQ(presence.state().keys(), QStringList{"B"});
    // Reference 9 was not among B's entries, so B stays. Taking a leave by key alone would drop
    // someone who is still there.
    presence.syncDiff({{"joins", QJsonObject{}}, {"leaves", QJsonObject{{"B", entries({meta("B", "9")})}}}});
    EXPECT_EQ(presence.state().keys(), QStringList{"B"});
    // When its last entry leaves, the key goes too, so nobody remains listed with an empty set of
    // entries.
    presence.syncDiff({{"joins", QJsonObject{}}, {"leaves", QJsonObject{{"B", entries({meta("B", "2")})}}}});
    EXPECT_TRUE(presence.state().isEmpty());
}

TEST(RealtimeClientBackend, StaysJoinedThroughHeartbeatsAndHearsPresence)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser("Ada");
    const TestUser bo = backend.createRegisteredUser("Bo");
    backend.makeFriends(ada, bo);
    const QString party = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The party is made through the backend helper and not through the client under test. The
    // channel's topic below is built from the same id.
    ASSERT_EQ(backend.relay(ada, "POST", "v2/watch", {{"id", party}, {"invite", QJsonArray{bo.id}}}).status, 200);

    VirtualTime time;
    RealtimeClient client(RealtimeClient::endpointFor(backend.baseUrl()), backend.publishableKey(), time);
    zq::testing::runTask(client.setAuth(ada.accessToken));
    Statuses statuses;
    int syncs = 0;
    RealtimeChannel *channel = client.channel("watch:" + party, configFor(ada.id.toUpper()));
    // Set before subscribing so that the state which follows the join is counted as well.
    channel->onPresenceSync([&] { ++syncs; });
    channel->subscribe(statuses.callback());
    ASSERT_TRUE(pumpUntil([&] { return statuses.count(RealtimeStatus::subscribed) == 1; }, kRealLimitMs));
    const RealtimeReply tracked = zq::testing::runTask(channel->track(OrderedJson::object({{"id", ada.id.toUpper()}, {"since", 5}})));
    EXPECT_EQ(tracked.status, RealtimePushStatus::ok);
    ASSERT_TRUE(pumpUntil([&] { return channel->presence().state().contains(ada.id.toUpper()); }, kRealLimitMs));
    EXPECT_GE(syncs, 2); // the state after the join, then the diff of the track

    advance(time, 120); // four heartbeats, each answered
    // Compares the whole history: a drop followed by a quick rejoin would add entries here even
    // though the channel ended up joined again.
    EXPECT_EQ(statuses.seen, QList<RealtimeStatus>{RealtimeStatus::subscribed});
    EXPECT_TRUE(client.isConnected());

    // Another user's presence is refused.
    const RealtimeReply refused = zq::testing::runTask(channel->track(OrderedJson::object({{"id", bo.id}, {"since", 5}})));
    EXPECT_EQ(refused.status, RealtimePushStatus::error);

    // The clock is passed along here, so that runTask can move virtual time if the task waits on a
    // timer.
    zq::testing::runTask(client.removeChannel(channel), &time);
    EXPECT_EQ(statuses.seen.last(), RealtimeStatus::closed);
    zq::testing::runTask(client.disconnectSocket(), &time);
    EXPECT_FALSE(client.isConnected());
}
