// The room link against the real local backend: two members of one party and a friend who is not
// in it, on the backend's own realtime service.

#include "zq_watch/room_link.h"

#include "zq_api/failure.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/log_capture.h"
#include "zq_testing/run_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::LocalBackend;
using zq::testing::LogCapture;
using zq::testing::pumpUntil;
using zq::testing::settle;
using zq::testing::runTask;
using zq::testing::TestUser;

namespace {

constexpr int kRealLimitMs = 20000; // generous: several test programs share the machine

struct Party {
    QString id; // upper case, as the relay gives it
    TestUser host;
    TestUser guest;
    TestUser outsider; // the host's friend, never in the party
};

// A party of `host` and `guest` (joined), and a friend of the host who is not invited.
Party makeParty(LocalBackend &backend)
{
    Party party;
    party.host = backend.createRegisteredUser(QStringLiteral("Ada"));
    party.guest = backend.createRegisteredUser(QStringLiteral("Bo"));
    party.outsider = backend.createRegisteredUser(QStringLiteral("Cy"));
    backend.makeFriends(party.host, party.guest);
    backend.makeFriends(party.host, party.outsider);
    party.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto started = backend.relay(party.host, "POST", QStringLiteral("v2/watch"),
                                       {{QStringLiteral("id"), party.id}, {QStringLiteral("invite"), QJsonArray{party.guest.id}}});
    if (started.status != 200)
        throw std::runtime_error("the party did not start");
    const auto joined = backend.relay(party.guest, "POST", QStringLiteral("v2/watch/") + party.id.toLower() + QStringLiteral("/respond"),
                                      {{QStringLiteral("decision"), QStringLiteral("join")}});
    if (joined.status != 200)
        throw std::runtime_error("the guest could not join");
    return party;
}

// Everything one link reported.
struct Heard {
    QList<QJsonObject> messages;
    QList<QMap<QString, qint64>> presences;
    QStringList statuses;
    int calls() const { return int(messages.size() + presences.size() + statuses.size()); }
    QMap<QString, qint64> presence() const { return presences.isEmpty() ? QMap<QString, qint64>() : presences.last(); }
};

// A link as the room makes it, with its callbacks writing into `heard`.
struct Member {
    Member(const QString &baseUrl, const QString &key, std::function<QCoro::Task<QString>()> token, Timers &timers)
        : link(BackendConfig::at(baseUrl, key), std::move(token), timers)
    {
    }

    QCoro::Task<void> open(const QString &partyId, const QString &me, qint64 since)
    {
        return link.open(QStringLiteral("watch:") + partyId, QJsonObject{{QStringLiteral("id"), me}, {QStringLiteral("since"), since}},
                         [this](const QJsonObject &message) { heard.messages.append(message); },
                         [this](const QMap<QString, qint64> &present) { heard.presences.append(present); },
                         [this](const QString &status) { heard.statuses.append(status); });
    }

    RealtimeRoomLink link;
    Heard heard;
};

std::function<QCoro::Task<QString>()> fixedToken(const QString &token)
{
    return [token]() -> QCoro::Task<QString> {
        const QString copy = token; // co_return would move from the capture, and it is asked again
        co_return copy;
    };
}

QMap<QString, qint64> presenceOf(std::initializer_list<std::pair<QString, qint64>> members)
{
    QMap<QString, qint64> out;
    for (const auto &[id, since] : members)
        out.insert(id.toUpper(), since);
    return out;
}

OrderedJson syncMessage(const QString &type, const QString &from, const QString &extraKey = {}, const QString &extra = {})
{
    OrderedJson message = OrderedJson::object({{QStringLiteral("t"), type}});
    if (!extraKey.isEmpty())
        message.insert(extraKey, extra);
    message.insert(QStringLiteral("from"), from.toUpper());
    return message;
}

ZqFailure openFailure(VirtualTime &time, Member &member, const QString &partyId, const QString &me)
{
    try {
        runTask(member.open(partyId, me, 1), &time);
    } catch (const ZqFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "the link opened";
    return ZqFailure(QString());
}

} // namespace

class RoomLink : public BackendFixture {
protected:
    // A closed link deletes its client on a later turn of the loop, and the client cancels its
    // timers on `time` as it goes: that happens before this test's time does.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<Member> member(const TestUser &user)
    {
        return std::make_unique<Member>(backend->baseUrl(), backend->publishableKey(), fixedToken(user.accessToken), time);
    }

    VirtualTime time;
};

TEST_F(RoomLink, MembersSeeEachOtherAndHearEachOthersMessagesButNeverTheirOwn)
{
    const Party party = makeParty(*backend);
    auto ada = member(party.host);
    auto bo = member(party.guest);
    runTask(ada->open(party.id, party.host.id, 1000), &time);
    runTask(bo->open(party.id, party.guest.id, 2000), &time);

    const auto both = presenceOf({{party.host.id, 1000}, {party.guest.id, 2000}});
    ASSERT_TRUE(pumpUntil([&] { return ada->heard.presence() == both && bo->heard.presence() == both; }, kRealLimitMs))
        << "Ada sees " << ada->heard.presences.size() << " presences, Bo " << bo->heard.presences.size();

    ada->link.send(syncMessage(QStringLiteral("react"), party.host.id, QStringLiteral("e"), QStringLiteral("🍿")));
    ASSERT_TRUE(pumpUntil([&] { return bo->heard.messages.size() == 1; }, kRealLimitMs));
    const QJsonObject heard = bo->heard.messages.first();
    EXPECT_EQ(heard.value("t").toString(), "react");
    EXPECT_EQ(heard.value("e").toString(), "🍿");
    EXPECT_EQ(heard.value("from").toString(), party.host.id.toUpper());
    EXPECT_EQ(heard.value("type").toString(), "broadcast");
    EXPECT_EQ(heard.value("event").toString(), "m");
    EXPECT_EQ(heard.size(), 5);

    // Bo answers; had Ada's own message come back, it would have reached her before this one.
    bo->link.send(syncMessage(QStringLiteral("hello"), party.guest.id));
    ASSERT_TRUE(pumpUntil([&] { return !ada->heard.messages.isEmpty(); }, kRealLimitMs));
    ASSERT_EQ(ada->heard.messages.size(), 1);
    EXPECT_EQ(ada->heard.messages.first().value("t").toString(), "hello");
    EXPECT_TRUE(ada->heard.statuses.isEmpty());
    EXPECT_TRUE(bo->heard.statuses.isEmpty());

    // After closing, Bo sees Ada leave and Ada hears nothing more.
    const int adaCalls = ada->heard.calls();
    runTask(ada->link.close(), &time);
    bo->link.send(syncMessage(QStringLiteral("hello"), party.guest.id));
    ASSERT_TRUE(pumpUntil([&] { return bo->heard.presence() == presenceOf({{party.guest.id, 2000}}); }, kRealLimitMs));
    ada->link.send(syncMessage(QStringLiteral("hello"), party.host.id));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(ada->heard.calls(), adaCalls);
    EXPECT_EQ(bo->heard.messages.size(), 1);
    runTask(bo->link.close(), &time);
}

TEST_F(RoomLink, AFriendOutsideThePartyCannotOpenIt)
{
    const Party party = makeParty(*backend);
    auto cy = member(party.outsider);
    const ZqFailure failure = openFailure(time, *cy, party.id, party.outsider.id);
    EXPECT_EQ(failure.message(), "Could not open the Couch. Check your connection and try again.");
    runTask(cy->link.close(), &time);
}

TEST_F(RoomLink, ATokenGetterThatFailsFailsTheOpeningWithItsOwnMessage)
{
    const Party party = makeParty(*backend);
    Member ada(backend->baseUrl(), backend->publishableKey(),
               []() -> QCoro::Task<QString> {
                   throw ZqFailure(ZqFailure::signInFirst());
                   co_return QString();
               },
               time);
    EXPECT_EQ(openFailure(time, ada, party.id, party.host.id).message(), "Sign in to your account first.");
    runTask(ada.link.close(), &time);
}

TEST_F(RoomLink, AMessageTooLargeForTheServiceIsDroppedAndTheLinkStays)
{
    const Party party = makeParty(*backend);
    auto ada = member(party.host);
    auto bo = member(party.guest);
    runTask(ada->open(party.id, party.host.id, 1000), &time);
    runTask(bo->open(party.id, party.guest.id, 2000), &time);

    ada->link.send(syncMessage(QStringLiteral("react"), party.host.id, QStringLiteral("e"), QString(70 * 1024, u'x')));
    ada->link.send(syncMessage(QStringLiteral("hello"), party.host.id));
    ASSERT_TRUE(pumpUntil([&] { return !bo->heard.messages.isEmpty(); }, kRealLimitMs));
    EXPECT_EQ(bo->heard.messages.first().value("t").toString(), "hello");
    EXPECT_TRUE(ada->heard.statuses.isEmpty());
    runTask(ada->link.close(), &time);
    runTask(bo->link.close(), &time);
}

TEST_F(RoomLink, TokenHandOversReachTheServiceAndAFailingGetterIsIgnored)
{
    const LogCapture log;
    const Party party = makeParty(*backend);
    QString adaToken = party.host.accessToken;
    bool failing = false;
    Member ada(backend->baseUrl(), backend->publishableKey(),
               [&]() -> QCoro::Task<QString> {
                   if (failing)
                       throw ZqFailure(ZqFailure::signInFirst());
                   const QString token = adaToken; // a copy: co_return would move from the variable
                   co_return token;
               },
               time);
    ada.link.setRefreshInterval(5);
    auto bo = member(party.guest);
    runTask(ada.open(party.id, party.host.id, 1000), &time);
    runTask(bo->open(party.id, party.guest.id, 2000), &time);
    const auto both = presenceOf({{party.host.id, 1000}, {party.guest.id, 2000}});
    ASSERT_TRUE(pumpUntil([&] { return bo->heard.presence() == both; }, kRealLimitMs));

    // Three hand-overs whose getter fails: nothing changes, the channel stays.
    failing = true;
    const double start = time.now();
    ASSERT_TRUE(settle(time, [&] { return time.now() >= start + 16; }));
    ada.link.send(syncMessage(QStringLiteral("hello"), party.host.id));
    ASSERT_TRUE(pumpUntil([&] { return bo->heard.messages.size() == 1; }, kRealLimitMs));
    EXPECT_EQ(bo->heard.presence(), both);
    EXPECT_TRUE(ada.heard.statuses.isEmpty());

    // A fresh session's token is taken.
    failing = false;
    adaToken = backend->signIn(party.host).accessToken;
    const double later = time.now();
    ASSERT_TRUE(settle(time, [&] { return time.now() >= later + 6; }));
    ada.link.send(syncMessage(QStringLiteral("hello"), party.host.id));
    ASSERT_TRUE(pumpUntil([&] { return bo->heard.messages.size() == 2; }, kRealLimitMs));
    EXPECT_TRUE(ada.heard.statuses.isEmpty());

    // The service checks what is handed over: someone else's token ends Ada's channel.
    adaToken = party.guest.accessToken;
    ASSERT_TRUE(settle(time, [&] { return bo->heard.presence() == presenceOf({{party.guest.id, 2000}}); }));
    EXPECT_TRUE(ada.heard.statuses.contains(RealtimeRoomLink::dropped()));
    runTask(ada.link.close(), &time);
    runTask(bo->link.close(), &time);

    // The log tells what went wrong, in words that hold no token or key.
    EXPECT_TRUE(log.contains("could not renew the room's sign-in: Sign in to your account first.")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains("trying to join again")) << log.lines().join('\n').toStdString();
    for (const QString &secret : {party.host.accessToken, party.guest.accessToken, adaToken, backend->publishableKey()}) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << log.lines().join('\n').toStdString();
    }
}

TEST(RoomLinkScripted, AJoinThatIsNeverAnsweredTimesOutAfterTwentySeconds)
{
    // A realtime service that takes the socket and never says a word.
    QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QWebSocket *> accepted;
    QObject::connect(&silent, &QWebSocketServer::newConnection, [&] { accepted.append(silent.nextPendingConnection()); });

    VirtualTime time;
    Member ada(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("key"), fixedToken(QStringLiteral("token")), time);
    const double start = time.now();
    const ZqFailure failure = openFailure(time, ada, QStringLiteral("PARTY"), QStringLiteral("ME"));
    EXPECT_EQ(failure.message(), "The Couch took too long to open. Please try again.");
    EXPECT_DOUBLE_EQ(time.now() - start, 20.0);
    EXPECT_FALSE(accepted.isEmpty());
    EXPECT_TRUE(ada.heard.statuses.isEmpty());
    runTask(ada.link.close(), &time);
    qDeleteAll(accepted);
}

TEST(RoomLinkScripted, AServiceThatCannotBeReachedFailsTheOpeningAtOnce)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    VirtualTime time;
    Member ada(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("key"), fixedToken(QStringLiteral("token")), time);
    const double start = time.now();
    EXPECT_EQ(openFailure(time, ada, QStringLiteral("PARTY"), QStringLiteral("ME")).message(),
              "Could not open the Couch. Check your connection and try again.");
    EXPECT_LT(time.now() - start, 1.0);
    runTask(ada.link.close(), &time);
}

TEST(RoomLinkRestart, ABackendThatDropsTheSocketIsRejoinedAndTrackedAgain)
{
    LocalBackend backend;
    const Party party = makeParty(backend);
    VirtualTime time;
    Member ada(backend.baseUrl(), backend.publishableKey(), fixedToken(party.host.accessToken), time);
    Member bo(backend.baseUrl(), backend.publishableKey(), fixedToken(party.guest.accessToken), time);
    int opened = 0;
    auto openCounted = [&](Member &m, const TestUser &user, qint64 since) -> QCoro::Task<void> {
        co_await m.open(party.id, user.id, since);
        ++opened;
    };
    runTask(openCounted(ada, party.host, 1000), &time);
    runTask(openCounted(bo, party.guest, 2000), &time);
    const auto both = presenceOf({{party.host.id, 1000}, {party.guest.id, 2000}});
    ASSERT_TRUE(pumpUntil([&] { return bo.heard.presence() == both; }, kRealLimitMs));

    backend.kill();
    backend.start();
    ASSERT_TRUE(settle(time, [&] { return ada.heard.statuses.contains(RealtimeRoomLink::dropped()); }));
    // The service came back with no presence at all: only new tracks can show both again.
    const qsizetype before = bo.heard.presences.size();
    ASSERT_TRUE(settle(time, [&] { return bo.heard.presences.size() > before && bo.heard.presence() == both && ada.heard.presence() == both; }));
    EXPECT_EQ(opened, 2);
    // Joined again: the line about the drop is taken back.
    ASSERT_TRUE(settle(time, [&] { return !ada.heard.statuses.isEmpty() && ada.heard.statuses.last().isEmpty(); }));
    EXPECT_EQ(ada.heard.statuses.count(QString()), 1);
    ada.link.send(syncMessage(QStringLiteral("hello"), party.host.id));
    ASSERT_TRUE(pumpUntil([&] { return bo.heard.messages.size() == 1; }, kRealLimitMs));
    runTask(ada.link.close(), &time);
    runTask(bo.link.close(), &time);
}
