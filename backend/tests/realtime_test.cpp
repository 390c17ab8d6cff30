// The realtime service over raw WebSockets: who may join a party's channel, what reaches the other
// members, and what a misbehaving socket costs (only itself).

#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using zq::testing::BackendFixture;
using zq::testing::LocalBackend;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::TestUser;

namespace {

// The upper bound for a wait in real time. pumpUntil returns as soon as its condition holds, so a
// passing test does not pay for it; a missing frame does.
constexpr int kRealLimitMs = 20000;

// One raw realtime socket and every frame it heard.
class Raw {
public:
    // Returns once the socket is connected or closed, or when the limit runs out. It reports no
    // failure itself: a caller that cares asks connected(), or sees its first reply missing.
    explicit Raw(const QString &url)
    {
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            // Frames are kept in order of arrival and never removed, which waitFor() and count()
            // rely on. A text that is no JSON object is stored as an empty object, so it still
            // takes a place but matches no event.
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&_socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = _socket.closeCode();
        });
        _socket.open(QUrl(url));
        pumpUntil([this] { return _socket.state() == QAbstractSocket::ConnectedState || closed; }, kRealLimitMs);
    }

    bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }

    // Numbers its frames from 1 upwards on this socket and returns the number as text, which is
    // what reply(), status() and reason() take to find the answer. A later frame on a channel
    // passes the ref of its join as joinRef.
    QString send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef = {})
    {
        const QString ref = QString::number(++_ref);
        QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
        // Without a join ref the field is still sent, as null rather than as an empty string.
        frame.insert("join_ref", joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef));
        sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return ref;
    }
    void sendText(const QString &text) { _socket.sendTextMessage(text); }
    // Gone without a word, as a crashed app or a lost network would be.
    void abort() { _socket.abort(); }

    // The first frame that matches, waiting for it.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject &)> &match)
    {
        std::optional<QJsonObject> found;
        // Each look goes through the whole history from the first frame, so a frame that came
        // before the call also matches. A test that waits for something new must therefore match
        // on something unique. The frames are searched before closed is checked, so what arrived
        // just ahead of a close is still found; a close or the time limit without a match gives
        // nullopt.
        pumpUntil([&] {
            for (const QJsonObject &frame : frames) {
                if (match(frame)) {
                    found = frame;
                    return true;
                }
            }
            return closed;
        }, kRealLimitMs);
        return found;
    }
    std::optional<QJsonObject> reply(const QString &ref)
    {
        // Refs are not reused by send(), so searching the old frames too cannot pick the answer to
        // another request.
        return waitFor([&](const QJsonObject &f) { return f.value("event") == "phx_reply" && f.value("ref") == ref; });
    }
    // The reply's status, "ok" or "error", or "" when none came.
    QString status(const QString &ref)
    {
        const auto found = reply(ref);
        return found ? found->value("payload").toObject().value("status").toString() : QString();
    }
    QString reason(const QString &ref)
    {
        const auto found = reply(ref);
        return found ? found->value("payload").toObject().value("response").toObject().value("reason").toString() : QString();
    }
    bool waitClosed() { return pumpUntil([this] { return closed; }, kRealLimitMs); }
    int count(const QString &event) const
    {
        // Counts what has arrived so far and does not wait. To show that a frame did not come, a
        // test first waits for a later one and then counts.
        return int(std::count_if(frames.begin(), frames.end(), [&](const QJsonObject &f) { return f.value("event") == event; }));
    }

    QList<QJsonObject> frames;
    bool closed = false;
    // Stays 0 while no disconnect was seen, which is how the table of bad input writes "still
    // open".
    int closeCode = 0;

private:
    // Declared after the fields above so that it is destroyed before them: its handlers write to
    // frames, closed and closeCode.
    QWebSocket _socket;
    int _ref = 0;
};

// Builds the payload of a join to a private channel with presence on. self asks for the sender's
// own broadcasts back, ack for a reply to each broadcast.
QJsonObject joinPayload(const QString &token, const QString &key, bool self = false, bool ack = false)
{
    QJsonObject payload{{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", ack}, {"self", self}}},
                                               {"presence", QJsonObject{{"enabled", true}, {"key", key}}},
                                               {"private", true}}}};
    // A null token leaves the field out altogether, which is how a test joins with no token; an
    // empty but non-null string would still be sent.
    if (!token.isNull())
        payload.insert("access_token", token);
    return payload;
}

// The body of a broadcast. from names the sender and is what the backend is expected to check
// against the socket's user; t is free text that tests use to recognise one message among others.
QJsonObject message(const QString &from, const QString &type = "hello")
{
    return {{"type", "broadcast"}, {"event", "m"}, {"t", type}, {"from", from}};
}

// A party of three joined members and a friend of the host outside it, with two members already on
// the channel: Bo and Di, the witnesses.
struct Room {
    // Builds the party through the HTTP relay and throws when a step fails, so a test never runs
    // on half a party. With witnesses false, boSocket and diSocket stay null, and stillServes(),
    // strayBroadcasts() and sawLeave() must not be called.
    explicit Room(LocalBackend &server, bool witnesses = true)
        : backend(&server)
    {
        LocalBackend &backend = server;
        ada = backend.createRegisteredUser("Ada");
        bo = backend.createRegisteredUser("Bo");
        di = backend.createRegisteredUser("Di");
        cy = backend.createRegisteredUser("Cy");
        backend.makeFriends(ada, bo);
        backend.makeFriends(ada, di);
        backend.makeFriends(ada, cy);
        // The id is kept in upper case for the topic, while the relay paths below use it in lower
        // case; both spellings must mean the same party.
        party = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        topic = "realtime:watch:" + party;
        // Cy is Ada's friend but is not invited, so a refusal of Cy shows that friendship alone
        // does not open the channel.
        if (backend.relay(ada, "POST", "v2/watch", {{"id", party}, {"invite", QJsonArray{bo.id, di.id}}}).status != 200)
            throw std::runtime_error("no party");
        for (const TestUser &guest : {bo, di}) {
            if (backend.relay(guest, "POST", "v2/watch/" + party.toLower() + "/respond", {{"decision", "join"}}).status != 200)
                throw std::runtime_error("no guest");
        }
        if (witnesses) {
            boSocket = joined(bo);
            diSocket = joined(di);
        }
    }

    QString url(const QString &key = {}, const QString &vsn = "1.0.0", const QString &path = "/realtime/v1/websocket") const
    {
        // The port is filled in first, then path, key and version in one call. That call replaces
        // its places in a single pass, so a percent sign inside the key or path is not taken for
        // another place. A null key means the backend's own key, while any other text, even a
        // wrong one, is sent as given.
        return QStringLiteral("ws://127.0.0.1:%1%2?apikey=%3&vsn=%4")
            .arg(backend->port())
            .arg(path, key.isNull() ? backend->publishableKey() : key, vsn);
    }

    // A socket on the channel as `user`, its join answered ok, its presence tracked.
    std::unique_ptr<Raw> joined(const TestUser &user, bool track = true)
    {
        auto raw = std::make_unique<Raw>(url());
        const QString ref = raw->send(topic, "phx_join", joinPayload(user.accessToken, user.id.toUpper()));
        if (raw->status(ref) != "ok")
            throw std::runtime_error("the join was refused");
        // The ref of the join must go with later frames on the channel, so it is kept by socket.
        // Sockets made directly as Raw have no entry here, and their tests hold the ref
        // themselves.
        joinRefs[raw.get()] = ref;
        if (track) {
            const QString tracked = raw->send(topic, "presence",
                                              {{"type", "presence"}, {"event", "track"}, {"payload", QJsonObject{{"id", user.id.toUpper()}, {"since", 1}}}}, ref);
            if (raw->status(tracked) != "ok")
                throw std::runtime_error("the track was refused");
        }
        return raw;
    }

    // Di's message reaches Bo: the service still serves the others.
    bool stillServes()
    {
        // A new id for each probe: waitFor() searches old frames too, so a fixed text would let a
        // second call pass on the message of the first.
        const QString probe = QUuid::createUuid().toString();
        diSocket->send(topic, "broadcast", message(di.id.toUpper(), probe), joinRefs[diSocket.get()]);
        return boSocket->waitFor([&](const QJsonObject &f) { return f.value("payload").toObject().value("t") == probe; }).has_value();
    }
    // Broadcasts Bo heard other than Di's probes.
    int strayBroadcasts() const
    {
        // Compares with Di's id in upper case, as the probes carry it. A broadcast without from,
        // or with Di's id in lower case letters, therefore counts as stray, which is what the
        // forgery cases depend on.
        return int(std::count_if(boSocket->frames.begin(), boSocket->frames.end(), [&](const QJsonObject &f) {
            return f.value("event") == "broadcast" && f.value("payload").toObject().value("from") != di.id.toUpper();
        }));
    }
    // Whether Bo's presence diffs ever showed `user` leaving.
    bool sawLeave(const TestUser &user) const
    {
        // Reads what has arrived without waiting, so callers wrap it in pumpUntil. The key looked
        // for is the upper-case id that joined() sends as presence key.
        for (const QJsonObject &f : boSocket->frames) {
            if (f.value("event") == "presence_diff" && f.value("payload").toObject().value("leaves").toObject().contains(user.id.toUpper()))
                return true;
        }
        return false;
    }

    LocalBackend *backend; // the one running now: a test may restart it with other options
    TestUser ada, bo, di, cy;
    QString party;
    QString topic;
    std::unique_ptr<Raw> boSocket;
    std::unique_ptr<Raw> diSocket;
    // Keyed by address and owning nothing; joined() sets the entry anew if a later socket gets the
    // address of an earlier one.
    QHash<Raw *, QString> joinRefs;
};

// The HTTP status a WebSocket handshake to `target` gets.
int handshakeStatus(quint16 port, const QByteArray &target)
{
    // Speaks HTTP over plain TCP so that the status of a refusal can be read. The waits block and
    // run no event loop, so the backend has to answer without help from this thread. No connection
    // or no answer gives 0, which matches no expected status.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray head;
    while (!head.contains("\r\n") && socket.waitForReadyRead(5000))
        head += socket.readAll();
    // The status is the second word of the first line: "HTTP/1.1 101 Switching Protocols" gives
    // 101. value(1) is empty when nothing came, and toInt() makes that 0.
    return head.split(' ').value(1).toInt();
}


// A realtime socket spoken by hand, that stops reading once its join is answered: a client whose
// app hangs, or one that wants the backend to hold what it is sent.
class StalledReader {
public:
    StalledReader(quint16 port, const QString &key)
    {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        _socket.waitForConnected(5000);
        _socket.write("GET /realtime/v1/websocket?apikey=" + key.toUtf8() + "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
        QObject::connect(&_socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // Looks with peek, so the answer to the handshake stays in the buffer; nothing is consumed
        // until endedByTheBackend().
        pumpUntil([this] { return _socket.peek(4096).contains("\r\n\r\n") || closed; }, kRealLimitMs);
    }

    // Joins and waits for the answer, then reads nothing more.
    bool join(const QString &topic, const QJsonObject &payload)
    {
        const QJsonObject frame{{"topic", topic}, {"event", "phx_join"}, {"payload", payload}, {"ref", "1"}, {"join_ref", "1"}};
        const QByteArray text = QJsonDocument(frame).toJson(QJsonDocument::Compact);
        // A client's frame is masked; a zero mask leaves the text as it is.
        QByteArray out("\x81", 1);
        // Builds the header of one complete text frame. The high bit of the length byte says that
        // a mask follows. Below 126 the length fits in that byte; otherwise 126 stands there and
        // two bytes follow, high byte first. A text of 300 bytes gives 0xFE, 0x01, 0x2C, as 300 is
        // 1 * 256 + 44. Two bytes reach 65,535, so the join must stay within that.
        if (text.size() < 126) {
            out.append(char(0x80 | text.size()));
        } else {
            out.append(char(0x80 | 126)).append(char(text.size() >> 8)).append(char(text.size() & 0xFF));
        }
        out.append(QByteArray(4, '\0')).append(text);
        _socket.write(out);
        // Searches the raw bytes for the status, which works because the server's frames are not
        // masked. A refused join does not match, so it runs to the time limit unless the socket
        // closes.
        const bool answered = pumpUntil([this] { return _socket.peek(1 << 16).contains("\"status\":\"ok\"") || closed; }, kRealLimitMs);
        // Caps Qt's buffer at one byte more than it already holds. Once that byte has come, Qt
        // stops reading, the system's buffers fill, and what the backend sends further has to wait
        // on its side. The + 1 matters for an empty buffer too, because a size of 0 would mean no
        // limit.
        _socket.setReadBufferSize(_socket.bytesAvailable() + 1);
        return answered && !closed;
    }
    // Whether the backend ended the socket; reads again to find out.
    bool endedByTheBackend()
    {
        // Lifts the cap, since the end of the connection is noticed only once the data queued
        // before it has been read.
        _socket.setReadBufferSize(0);
        // Drains whatever comes from now on; the direct readAll() after it takes what is already
        // buffered, for which no further signal need arrive.
        QObject::connect(&_socket, &QTcpSocket::readyRead, [this] { _socket.readAll(); });
        _socket.readAll();
        return pumpUntil([this] { return closed || _socket.state() == QAbstractSocket::UnconnectedState; }, kRealLimitMs);
    }

    bool closed = false;

private:
    QTcpSocket _socket;
};

} // namespace

class Realtime : public BackendFixture {
};

TEST_F(Realtime, TheSocketOpensOnlyOnItsPathWithTheKeyAndVersion)
{
    const QByteArray key = backend->publishableKey().toUtf8();
    struct Case {
        QByteArray target;
        int status;
    };
    // One part of the first, accepted target is changed at a time. A wrong or missing key gives
    // 403, another or missing version 400. The last two have the right key and version on other
    // paths, so these alone do not open a socket there.
    const Case cases[] = {
        {"/realtime/v1/websocket?apikey=" + key + "&vsn=1.0.0", 101},
        {"/realtime/v1/websocket?apikey=wrong&vsn=1.0.0", 403},
        {"/realtime/v1/websocket?vsn=1.0.0", 403},
        {"/realtime/v1/websocket?apikey=" + key + "&vsn=2.0.0", 400},
        {"/realtime/v1/websocket?apikey=" + key, 400},
        {"/realtime/v1/socket?apikey=" + key + "&vsn=1.0.0", 404},
        {"/functions/v1/relay/v2/sync?apikey=" + key + "&vsn=1.0.0", 401},
    };
    for (const Case &c : cases)
        EXPECT_EQ(handshakeStatus(backend->port(), c.target), c.status) << c.target.toStdString();
}

TEST_F(Realtime, OnlyJoinedMembersWithTheirOwnTokenAndKeyMayJoin)
{
    Room room(*backend);
    struct Case {
        const char *name;
        QString topic;
        QString token;
        QString key;
        const char *reason; // a word the refusal's reason holds
    };
    // Each row breaks one condition and names a word of the matching reason, so a join refused for
    // a different cause fails the test. The null token of the first row makes joinPayload() leave
    // the field out.
    const Case cases[] = {
        {"no token", room.topic, QString(), room.ada.id.toUpper(), "token"},
        {"a made-up token", room.topic, "not-a-token", room.ada.id.toUpper(), "token"},
        {"a friend outside the party", room.topic, room.cy.accessToken, room.cy.id.toUpper(), "members"},
        {"another user's presence key", room.topic, room.ada.accessToken, room.bo.id.toUpper(), "presence key"},
        {"another kind of topic", "realtime:public:lobby", room.ada.accessToken, room.ada.id.toUpper(), "channel"},
        {"a party id no relay path could carry", "realtime:watch:../x", room.ada.accessToken, room.ada.id.toUpper(), "channel"},
    };
    for (const Case &c : cases) {
        // A new socket for each row, so an earlier refusal cannot influence the next.
        Raw raw(room.url());
        const QString ref = raw.send(c.topic, "phx_join", joinPayload(c.token, c.key));
        EXPECT_EQ(raw.status(ref), "error") << c.name;
        EXPECT_TRUE(raw.reason(ref).contains(QLatin1String(c.reason))) << c.name << ": " << raw.reason(ref).toStdString();
        // Refused channels are not joined: a broadcast there is answered as unknown.
        const QString sent = raw.send(c.topic, "broadcast", message(c.key), ref);
        EXPECT_EQ(raw.status(sent), "error") << c.name;
    }
    // The key may be the user's id in any case, or left empty.
    Raw ada(room.url());
    EXPECT_EQ(ada.status(ada.send(room.topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id.toLower()))), "ok");
    // A second socket of the same user on the same party, with the topic in lower case: both joins
    // must hold side by side.
    Raw adaAgain(room.url());
    EXPECT_EQ(adaAgain.status(adaAgain.send(room.topic.toLower(), "phx_join", joinPayload(room.ada.accessToken, QString()))), "ok");
    // Bo's socket has heard none of the broadcasts sent to refused channels.
    EXPECT_EQ(room.strayBroadcasts(), 0);
    EXPECT_TRUE(room.stillServes());
}

TEST_F(Realtime, PresenceAndBroadcastsReachTheOtherMembersOnly)
{
    Room room(*backend);
    auto ada = room.joined(room.ada);
    // Everyone hears Ada arrive.
    for (Raw *witness : {room.boSocket.get(), room.diSocket.get()}) {
        ASSERT_TRUE(witness->waitFor([&](const QJsonObject &f) {
            return f.value("event") == "presence_diff" && f.value("payload").toObject().value("joins").toObject().contains(room.ada.id.toUpper());
        }));
    }
    // A newcomer gets the whole presence after its join.
    auto late = room.joined(room.bo, false);
    const auto state = late->waitFor([](const QJsonObject &f) { return f.value("event") == "presence_state"; });
    ASSERT_TRUE(state);
    // Sorted because QJsonObject::keys() returns its keys in order.
    QStringList present{room.ada.id.toUpper(), room.bo.id.toUpper(), room.di.id.toUpper()};
    present.sort();
    EXPECT_EQ(state->value("payload").toObject().keys(), present);
    // since is the value joined() tracked, so it shows that the payload came through; phx_ref was
    // not in that payload and must have been added by the backend.
    const QJsonObject adaMeta = state->value("payload").toObject().value(room.ada.id.toUpper()).toObject().value("metas").toArray().first().toObject();
    EXPECT_EQ(adaMeta.value("since").toInt(), 1);
    EXPECT_FALSE(adaMeta.value("phx_ref").toString().isEmpty());

    // Ada joined without acknowledgements, so there is no reply to wait for; the witnesses' copies
    // show that the message was handled.
    ada->send(room.topic, "broadcast", message(room.ada.id.toUpper(), "state"), room.joinRefs[ada.get()]);
    for (Raw *witness : {room.boSocket.get(), room.diSocket.get(), late.get()}) {
        const auto heard = witness->waitFor([](const QJsonObject &f) { return f.value("event") == "broadcast"; });
        ASSERT_TRUE(heard);
        // The whole payload is compared, so a field added or dropped on the way fails the test.
        EXPECT_EQ(heard->value("payload").toObject(), message(room.ada.id.toUpper(), "state"));
        EXPECT_EQ(heard->value("topic").toString(), room.topic);
    }
    EXPECT_TRUE(room.stillServes());
    EXPECT_EQ(ada->count("broadcast"), 1); // Di's probe, never its own

    // Leaving the channel is a presence leave for the others.
    const QString left = ada->send(room.topic, "phx_leave", {}, room.joinRefs[ada.get()]);
    EXPECT_EQ(ada->status(left), "ok");
    ASSERT_TRUE(pumpUntil([&] { return room.sawLeave(room.ada); }, kRealLimitMs));
}

TEST_F(Realtime, ASenderHearsItselfOnlyWhenItAskedAndAcknowledgementsAnswer)
{
    Room room(*backend);
    Raw ada(room.url());
    // Asks for both self and ack, which the sockets of joined() leave off.
    const QString joinRef = ada.send(room.topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id, true, true));
    ASSERT_EQ(ada.status(joinRef), "ok");
    const QString sent = ada.send(room.topic, "broadcast", message(room.ada.id.toUpper(), "state"), joinRef);
    EXPECT_EQ(ada.status(sent), "ok");
    EXPECT_TRUE(ada.waitFor([](const QJsonObject &f) { return f.value("event") == "broadcast"; }));
    EXPECT_TRUE(room.boSocket->waitFor([](const QJsonObject &f) { return f.value("event") == "broadcast"; }));
    // With acknowledgements on, a message in someone else's name is answered with a refusal.
    const QString forged = ada.send(room.topic, "broadcast", message(room.bo.id.toUpper(), "bye"), joinRef);
    EXPECT_EQ(ada.status(forged), "error");
    // Still 1 after the refusal has come: the first message was echoed, the forged one was not.
    EXPECT_EQ(ada.count("broadcast"), 1);
}

TEST_F(Realtime, ASocketThatDropsLeavesThePresenceOfItsChannels)
{
    Room room(*backend);
    auto ada = room.joined(room.ada);
    // Waits until Bo has seen Ada arrive, so that the leave below ends a presence he knew of.
    ASSERT_TRUE(room.boSocket->waitFor([&](const QJsonObject &f) {
        return f.value("event") == "presence_diff" && f.value("payload").toObject().value("joins").toObject().contains(room.ada.id.toUpper());
    }));
    ada->abort();
    EXPECT_TRUE(pumpUntil([&] { return room.sawLeave(room.ada); }, kRealLimitMs));
    EXPECT_TRUE(room.stillServes());
}

TEST_F(Realtime, BadInputCostsOnlyTheSocketThatSentIt)
{
    struct Case {
        const char *name;
        // Acts as Ada on her own joined (untracked) socket; true when she got what she should.
        std::function<bool(Room &, Raw &)> act;
        int closeCode; // 0: the socket stays open
    };
    const Case cases[] = {
        {"presence for another user",
         [](Room &room, Raw &ada) {
             const QString ref = ada.send(room.topic, "presence",
                                          {{"type", "presence"}, {"event", "track"}, {"payload", QJsonObject{{"id", room.bo.id}, {"since", 1}}}},
                                          room.joinRefs[&ada]);
             return ada.status(ref) == "error";
         },
         0},
        {"a broadcast with another member's from",
         [](Room &room, Raw &ada) {
             // Three forgeries: another member's id, another id in lower case, and no from at all.
             // This socket has acknowledgements off, so there is no answer to look at;
             // strayBroadcasts() in the loop decides the case.
             ada.send(room.topic, "broadcast", message(room.bo.id.toUpper(), "bye"), room.joinRefs[&ada]);
             ada.send(room.topic, "broadcast", message(room.di.id.toLower(), "rtc"), room.joinRefs[&ada]);
             ada.send(room.topic, "broadcast", {{"type", "broadcast"}, {"event", "m"}, {"t", "bye"}}, room.joinRefs[&ada]);
             return true;
         },
         0},
        {"text that is no JSON",
         [](Room &room, Raw &ada) {
             ada.sendText("{this is not json");
             // Valid JSON, but no object. The heartbeat that follows shows that the socket
             // outlived both texts.
             ada.sendText("[1,2,3]");
             return ada.status(ada.send("phoenix", "heartbeat", {})) == "ok" && room.strayBroadcasts() == 0;
         },
         0},
        {"an object without topic",
         [](Room &, Raw &ada) {
             ada.sendText(R"({"event":"broadcast","payload":{},"ref":"77"})");
             ada.sendText(R"({"event":"broadcast","payload":{}})");
             ada.sendText(R"({"topic":"phoenix","payload":{},"ref":"78"})");
             // Refs 77 and 78 are far from those send() has reached here, 1 for the join and 2 for
             // the heartbeat. The four replies are join, 77, 78 and heartbeat, so the frame
             // without a ref was not answered. The count comes last because the heartbeat's reply
             // has to be in before it means anything.
             const bool answered = ada.status("77") == "error" && ada.status("78") == "error";
             return answered && ada.status(ada.send("phoenix", "heartbeat", {})) == "ok" && ada.count("phx_reply") == 4;
         },
         0},
        {"a 65 KiB frame",
         [](Room &room, Raw &ada) {
             // 65 * 1024 is 66,560 characters before the JSON around them. The close code 1009 is
             // the WebSocket one for a message that is too big.
             ada.send(room.topic, "broadcast", message(room.ada.id.toUpper(), QString(65 * 1024, u'x')), room.joinRefs[&ada]);
             return ada.waitClosed();
         },
         1009},
        {"300 frames in a second",
         [](Room &, Raw &ada) {
             // Sent in one go without waiting for replies. Code 1008 stands for a policy
             // violation; the memory test shows that bursts of 120, a second apart, are allowed.
             for (int i = 0; i < 300; ++i)
                 ada.send("phoenix", "heartbeat", {});
             return ada.waitClosed();
         },
         1008},
        {"leaving the party while joined",
         [](Room &room, Raw &ada) {
             // She leaves over HTTP, not over the socket, so the backend has to end the channel on
             // its own: a system message with status error, then phx_close with the ref of her
             // join. The socket stays open, and a later broadcast gets an error even with
             // acknowledgements off, because the channel is gone.
             const auto left = room.backend->relay(room.ada, "POST", "v2/watch/" + room.party.toLower() + "/respond", {{"decision", "leave"}});
             const auto system = ada.waitFor([](const QJsonObject &f) { return f.value("event") == "system"; });
             const auto closed = ada.waitFor([](const QJsonObject &f) { return f.value("event") == "phx_close"; });
             // Whatever it sends there afterwards goes nowhere.
             const QString after = ada.send(room.topic, "broadcast", message(room.ada.id.toUpper()), room.joinRefs[&ada]);
             return left.status == 200 && system && system->value("payload").toObject().value("status") == "error" && closed
                 && closed->value("join_ref").toString() == room.joinRefs[&ada] && ada.status(after) == "error";
         },
         0},
    };
    for (const Case &c : cases) {
        // Each case gets a party and witnesses of its own, so what one leaves behind cannot change
        // the next. Ada does not track, which keeps her presence out of the cases.
        Room room(*backend);
        auto ada = room.joined(room.ada, false);
        EXPECT_TRUE(c.act(room, *ada)) << c.name;
        EXPECT_EQ(ada->closeCode, c.closeCode) << c.name;
        EXPECT_EQ(room.strayBroadcasts(), 0) << c.name;
        EXPECT_TRUE(room.stillServes()) << c.name;
        EXPECT_FALSE(room.boSocket->closed || room.diSocket->closed) << c.name;
    }
}

TEST_F(Realtime, AMemberWhoLeavesThePartyOrAnEndedPartyLosesTheChannelAndThePresence)
{
    Room room(*backend);
    auto ada = room.joined(room.ada);
    ASSERT_EQ(backend->relay(room.bo, "POST", "v2/watch/" + room.party.toLower() + "/respond", {{"decision", "leave"}}).status, 200);
    // Bo leaves over HTTP while his socket is joined. His channel must be closed, and Ada must be
    // told that his presence ended. After this boSocket can no longer serve as a witness.
    ASSERT_TRUE(room.boSocket->waitFor([](const QJsonObject &f) { return f.value("event") == "phx_close"; }));
    ASSERT_TRUE(ada->waitFor([&](const QJsonObject &f) {
        return f.value("event") == "presence_diff" && f.value("payload").toObject().value("leaves").toObject().contains(room.bo.id.toUpper());
    }));
    // Bo may not come back while he is out.
    Raw bo(room.url());
    EXPECT_EQ(bo.status(bo.send(room.topic, "phx_join", joinPayload(room.bo.accessToken, room.bo.id))), "error");

    ASSERT_EQ(backend->relay(room.ada, "POST", "v2/watch/" + room.party.toLower() + "/end", {}).status, 200);
    // Ada, who ended the party, loses the channel like Di.
    for (Raw *member : {ada.get(), room.diSocket.get()})
        EXPECT_TRUE(member->waitFor([](const QJsonObject &f) { return f.value("event") == "phx_close"; })) << "a member kept the channel";
}

TEST_F(Realtime, ASocketHoldsAtMostSixteenChannels)
{
    Room room(*backend, false);
    QStringList topics{room.topic};
    // Adds 16 parties to the room's own, 17 in all, each created by Ada. She may join every one of
    // them, so the refusal below can come only from the number of channels.
    while (topics.size() < 17) {
        const QString party = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ASSERT_EQ(backend->relay(room.ada, "POST", "v2/watch", {{"id", party}, {"invite", QJsonArray{}}}).status, 200);
        topics.append("realtime:watch:" + party);
    }
    Raw raw(room.url());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(raw.status(raw.send(topics[i], "phx_join", joinPayload(room.ada.accessToken, room.ada.id))), "ok") << i;
    // Joining one of them again replaces it rather than adding a seventeenth.
    EXPECT_EQ(raw.status(raw.send(topics[3], "phx_join", joinPayload(room.ada.accessToken, room.ada.id))), "ok");
    // Index 16 is the seventeenth topic. The same topic is accepted at the end, once topics[0] has
    // been left.
    const QString refused = raw.send(topics[16], "phx_join", joinPayload(room.ada.accessToken, room.ada.id));
    EXPECT_EQ(raw.status(refused), "error");
    EXPECT_TRUE(raw.reason(refused).contains("Too many"));
    // Leaving one makes room.
    EXPECT_EQ(raw.status(raw.send(topics[0], "phx_leave", {})), "ok");
    EXPECT_EQ(raw.status(raw.send(topics[16], "phx_join", joinPayload(room.ada.accessToken, room.ada.id))), "ok");
}

TEST_F(Realtime, ASocketHoldsOneChannelAPartyHoweverTheTopicIsSpelled)
{
    Room room(*backend);
    Raw ada(room.url());
    // The id in upper case, in lower case, and with its first four characters in lower case: three
    // texts for one party.
    const QString spellings[] = {room.topic, "realtime:watch:" + room.party.toLower(),
                                 "realtime:watch:" + room.party.left(4).toLower() + room.party.mid(4)};
    QString joinRef;
    for (const QString &topic : spellings) {
        // Every join overwrites joinRef, so after the loop it belongs to the last spelling, the
        // one that must remain.
        joinRef = ada.send(topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id));
        EXPECT_EQ(ada.status(joinRef), "ok") << topic.toStdString();
    }
    // One message here and one probe from stillServes() make the two counted below. If the three
    // joins had stayed side by side, there would be six.
    room.diSocket->send(room.topic, "broadcast", message(room.di.id.toUpper(), "once"), room.joinRefs[room.diSocket.get()]);
    EXPECT_TRUE(room.stillServes());
    // Di's two messages came once each, on the spelling of the last join.
    EXPECT_EQ(ada.count("broadcast"), 2);
    for (const QJsonObject &f : ada.frames) {
        if (f.value("event") == "broadcast") {
            EXPECT_EQ(f.value("topic").toString(), spellings[2]);
        }
    }
    // The earlier spellings are no channel of this socket any more.
    const QString stale = ada.send(spellings[0], "broadcast", message(room.ada.id.toUpper()), joinRef);
    EXPECT_EQ(ada.reason(stale), "unmatched topic");
}

TEST_F(Realtime, AnAccountHoldsChannelsOnAtMostEightSockets)
{
    Room room(*backend, false);
    std::vector<std::unique_ptr<Raw>> sockets;
    // Eight sockets with one channel each on the same party, so the limit is met by sockets of the
    // account and not by the sixteen channels a socket may hold.
    for (int i = 0; i < 8; ++i)
        sockets.push_back(room.joined(room.ada, false));
    // The ninth socket may connect; it is the join that is refused. It stays open and is used
    // again below.
    Raw ninth(room.url());
    const QString refused = ninth.send(room.topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id));
    EXPECT_EQ(ninth.status(refused), "error");
    EXPECT_EQ(ninth.reason(refused), "Too many connections for one account.");
    // Another member is not counted against Ada; one of Ada's sockets gone makes room.
    EXPECT_NO_THROW(room.joined(room.bo, false));
    sockets.front()->abort();
    sockets.erase(sockets.begin());
    // The backend learns of the dropped socket some time after abort(), so the join is tried again
    // until it is accepted. The ref is new each time, so status() does not return an earlier
    // refusal.
    EXPECT_TRUE(pumpUntil([&] { return ninth.status(ninth.send(room.topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id))) == "ok"; },
                          kRealLimitMs));
}

TEST(RealtimeMemory, ASocketThatStopsReadingIsClosedBeforeTheBackendHoldsMoreThanItsCap)
{
    LocalBackend backend;
    Room room(backend, false);
    // Joins and then stops reading, while sender, a second socket of Ada's, keeps writing to the
    // same channel. What the reader does not take has to be held or dropped by the backend.
    StalledReader reader(backend.port(), backend.publishableKey());
    ASSERT_TRUE(reader.join(room.topic, joinPayload(room.ada.accessToken, room.ada.id)));
    Raw sender(room.url());
    // Acknowledgements are on so that the test knows when a burst was handled; self is off so that
    // the sender is not sent its own bursts.
    const QString joinRef = sender.send(room.topic, "phx_join", joinPayload(room.ada.accessToken, room.ada.id, false, true));
    ASSERT_EQ(sender.status(joinRef), "ok");

    // Taken after both joins, so the growth measured is that of the broadcasts and not of the
    // setup.
    const qint64 before = backend.memory("VmRSS");
    ASSERT_GT(before, 0);
    // Without this, a peak from before the measurement could be counted as growth.
    backend.resetPeakMemory();
    // Broadcasts of 60,000 characters, 120 at a time, each burst a second after the backend
    // confirmed the last: under the frame limit and the rate limit, 28 MiB in all.
    const QString payload(60000, QLatin1Char('x'));
    QElapsedTimer clock;
    clock.start();
    for (int burst = 0; burst < 4; ++burst) {
        QString last;
        for (int i = 0; i < 120; ++i) {
            QJsonObject big = message(room.ada.id.toUpper());
            big.insert("pad", payload);
            // Only the last ref is kept: its reply is awaited below as the sign that the burst has
            // been handled.
            last = sender.send(room.topic, "broadcast", big, joinRef);
        }
        ASSERT_EQ(sender.status(last), "ok") << "closed with " << sender.closeCode;
        const qint64 confirmed = clock.elapsed();
        // The condition is the clock alone, so this is a pause of just over a second in which
        // events still run. It keeps two bursts from falling into the same second.
        pumpUntil([&] { return clock.elapsed() > confirmed + 1000; }, 2000);
    }
    EXPECT_TRUE(reader.endedByTheBackend());
    const qint64 peak = backend.memory("VmHWM");
    // The larger of peak and present size, less the size before the bursts.
    const qint64 grown = std::max(peak, backend.memory("VmRSS")) - before;
    std::printf("backend resident before %lld KiB, peak growth %lld KiB\n", before / 1024, grown / 1024);
    // 4 MiB + 8 MiB is 12,582,912 bytes. The payloads come to 4 * 120 * 60,000 = 28,800,000, so a
    // backend that kept everything for the reader would go well past the bound.
    EXPECT_LT(grown, 4 * 1024 * 1024 + 8 * 1024 * 1024);
    // The sender, at the allowed rate, is still served.
    EXPECT_FALSE(sender.closed);
    EXPECT_EQ(sender.status(sender.send("phoenix", "heartbeat", {})), "ok");
}

namespace {

// A room made on a backend with ordinary tokens, then the backend run again on the same data with
// tokens that live three seconds.
struct ShortTokens {
    ShortTokens()
    {
        LocalBackendOptions ordinary;
        ordinary.dataDir = data.path();
        {
            // The scope ends this backend before the second one opens the same data directory. The
            // room is made with ordinary tokens because its many steps could outlast a token of
            // three seconds, and without witnesses because their sockets would be cut here.
            LocalBackend setup(ordinary);
            room = std::make_unique<Room>(setup, false);
        }
        LocalBackendOptions shortLived = ordinary;
        shortLived.tokenLifetime = 3;
        backend = std::make_unique<LocalBackend>(shortLived);
        // Until this line the room points at the backend that has been destroyed. Its users still
        // hold tokens from that one, so the tests sign in again to get short ones.
        room->backend = backend.get();
    }

    // Declared first and so destroyed last: the directory must outlive the backend that works in
    // it.
    QTemporaryDir data;
    std::unique_ptr<LocalBackend> backend;
    std::unique_ptr<Room> room;
};

} // namespace

TEST(RealtimeTokens, AChannelEndsWithItsTokenAndAnExpiredTokenCannotJoin)
{
    ShortTokens tokens;
    Room &room = *tokens.room;
    const TestUser fresh = tokens.backend->signIn(room.ada);
    Raw ada(room.url());
    ASSERT_EQ(ada.status(ada.send(room.topic, "phx_join", joinPayload(fresh.accessToken, fresh.id))), "ok");
    // Nothing is sent after the join, so the end of the channel comes from the backend's own watch
    // on the token.
    const auto system = ada.waitFor([](const QJsonObject &f) { return f.value("event") == "system"; });
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->value("payload").toObject().value("message").toString().contains("expired"));
    EXPECT_TRUE(ada.waitFor([](const QJsonObject &f) { return f.value("event") == "phx_close"; }));
    // Shows that the channel was not ended early. expiresAt is in seconds, and half a second of
    // tolerance is granted: for an expiry at 1000, an end at 999.5 still passes and one at 999.4
    // does not.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() / 1000.0 + 0.5, fresh.expiresAt);

    // The same token, now expired, cannot join again.
    Raw again(room.url());
    const QString refused = again.send(room.topic, "phx_join", joinPayload(fresh.accessToken, fresh.id));
    EXPECT_EQ(again.status(refused), "error");
    EXPECT_TRUE(again.reason(refused).contains("expired"));
}

TEST(RealtimeTokens, ANewTokenPushedInTimeKeepsTheChannelAndSomeoneElsesEndsIt)
{
    ShortTokens tokens;
    Room &room = *tokens.room;
    const TestUser first = tokens.backend->signIn(room.ada);
    Raw ada(room.url());
    const QString joinRef = ada.send(room.topic, "phx_join", joinPayload(first.accessToken, first.id));
    ASSERT_EQ(ada.status(joinRef), "ok");
    // A new token every second for five seconds: longer than any one of them lives.
    QElapsedTimer real;
    real.start();
    // Five seconds exceed the three that the first token lives, so the channel can last only if
    // the pushed tokens replace it.
    while (real.elapsed() < 5000) {
        const TestUser next = tokens.backend->signIn(room.ada);
        ada.send(room.topic, "access_token", {{"access_token", next.accessToken}}, joinRef);
        // The condition never holds, so this is a wait of one second during which the socket still
        // sends and receives.
        pumpUntil([] { return false; }, 1000);
    }
    EXPECT_EQ(ada.count("phx_close"), 0);
    // Bo's token is valid and he is a member too, so what ends the channel is that the token
    // belongs to a user other than the one who joined. The count above was 0, so the phx_close
    // found here is a new one.
    const TestUser bo = tokens.backend->signIn(room.bo);
    ada.send(room.topic, "access_token", {{"access_token", bo.accessToken}}, joinRef);
    EXPECT_TRUE(ada.waitFor([](const QJsonObject &f) { return f.value("event") == "phx_close"; }));
}
