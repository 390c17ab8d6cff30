// The relay client against a scripted server: what a real backend cannot be made to do on demand
// (silence, HTML on a 502, a 2xx "[]", a redirect) and the exact requests as they reach the wire.

#include "relay_test_support.h"

#include "zq_api/device_name.h"
#include "zq_api/relay_client.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::FakeSealer;
using zq::testing::runTask;
using zq::testing::ScriptedReply;
using zq::testing::ScriptedServer;

namespace {

// The default install id of a Rig. JsonHeadersInOrder expects these 32 hex characters back
// unchanged in X-ZQ-Install.
const QString kInstall = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray kRelay = "/functions/v1/relay/";

// One client wired to its own scripted server and virtual clock. The tests build a fresh one for
// each table case, so no revision, kept reply or recorded request carries over.
struct Rig {
    // A null device or an absent install makes the client leave out the matching header. The token
    // provider yields a fixed value, which comes back on the wire as "Bearer token-1".
    explicit Rig(QString device = QStringLiteral("Studio Mac"), std::optional<QString> install = kInstall)
        : client(BackendConfig::at(server.baseUrl(), QStringLiteral("pk")), time, time, std::move(device),
                 std::move(install), []() -> QCoro::Task<QString> { co_return QStringLiteral("token-1"); })
    {
    }

    // Hands the rig's own clock to the runner, so that a wait on a silent server ends on virtual
    // time and not after real seconds.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), &time);
    }

    // The order of these members matters: the client is built from the server's address and the
    // clock, and members are destroyed in reverse, so the client goes before both.
    VirtualTime time;
    ScriptedServer server;
    RelayClient client;
};

// Runs a task that must fail, and gives the failure.
template <typename T>
ZqFailure failureOf(Rig &rig, QCoro::Task<T> task)
{
    // Only ZqFailure is caught. Any other exception leaves this function and fails the test under
    // its own name.
    try {
        rig.run(std::move(task));
    } catch (const ZqFailure &failure) {
        return failure;
    }
    // FAIL() can't be used in a function that returns a value, so the miss is recorded and a
    // failure with an empty message goes back to the caller, whose own comparison then usually
    // fails too.
    ADD_FAILURE() << "no failure";
    return ZqFailure(QString());
}

// Builds the smallest reply that sync() accepts as a snapshot. Further members go in extra and
// must begin with a comma: passing ,"moments":[] gives {"profile":{"id":"ME"},"moments":[]}.
QByteArray snapshotBody(const char *extra = "")
{
    return QByteArray(R"({"profile":{"id":"ME"})") + extra + "}";
}

} // namespace

TEST(RelayClient, FailuresCarryTheirMessageReasonStatusAndBody)
{
    struct Case {
        const char *what;
        ScriptedReply reply;
        QString message;
        std::optional<QString> reason;
        std::optional<int> status;
        // No value means the failure carries no body at all, which differs from the empty object
        // expected when an error reply came but was not JSON.
        std::optional<QJsonObject> body;
    };
    const QJsonObject errorBody{{"error", "The relay is resting."}, {"reason", "resting"}};
    // An error status keeps its number and whatever JSON object came with it, and its "error"
    // becomes the message only when it is text, so {"error":7} falls back to the general sentence.
    // A 2xx that can't be read, and silence, carry neither status nor body.
    const std::vector<Case> cases = {
        {"500 with error and reason", ScriptedReply::json(500, QJsonDocument(errorBody).toJson()),
         "The relay is resting.", QStringLiteral("resting"), 500, errorBody},
        {"502 with HTML", ScriptedReply{502, {{"Content-Type", "text/html"}}, "<html><b>Bad gateway</b></html>"},
         "Connection service returned 502. Please try again.", std::nullopt, 502, QJsonObject()},
        {"404 whose error is not text", ScriptedReply::json(404, R"({"error":7})"),
         "Connection service returned 404. Please try again.", std::nullopt, 404, QJsonObject{{"error", 7}}},
        {"2xx list", ScriptedReply::json(200, "[]"), ZqFailure::unreadable(), std::nullopt, std::nullopt, std::nullopt},
        {"2xx that does not parse", ScriptedReply::json(201, "{nope"), ZqFailure::unreadable(), std::nullopt,
         std::nullopt, std::nullopt},
        {"no headers in time", ScriptedReply::silent(), ZqFailure::tookTooLong(), std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.server.queue(c.reply);
        const ZqFailure failure = failureOf(rig, rig.client.reminderDone(QStringLiteral("r1")));
        EXPECT_EQ(failure.message(), c.message);
        EXPECT_EQ(failure.reason(), c.reason);
        EXPECT_EQ(failure.status(), c.status);
        EXPECT_EQ(failure.body(), c.body);
    }
}

TEST(RelayClient, EmptySuccessIsAnEmptyObject)
{
    // An empty body would not parse as JSON, yet with a 2xx status it must count as success,
    // whether the status is 200 or 204.
    for (int status : {200, 204}) {
        Rig rig;
        rig.server.queue(ScriptedReply{status, {}, {}});
        EXPECT_EQ(rig.run(rig.client.reminderDone(QStringLiteral("r1"))), QJsonObject());
    }
}

TEST(RelayClient, TimeOutsRunFromTheSendOnInjectedTime)
{
    struct Case {
        const char *what;
        // The three calls return different task types, so each is wrapped in a coroutine that
        // drops the result and gives them one signature for the table.
        std::function<QCoro::Task<void>(RelayClient &)> call;
        double seconds;
        QString message;
    };
    // There are three separate limits: 35 for sync, 15 for other JSON calls and 30 for raw ones. A
    // raw call that runs out of time reports that the service is unreachable, not that it took too
    // long.
    const std::vector<Case> cases = {
        {"sync", [](RelayClient &c) -> QCoro::Task<void> { co_await c.sync(); }, 35, ZqFailure::tookTooLong()},
        {"other JSON", [](RelayClient &c) -> QCoro::Task<void> { co_await c.keys(); }, 15, ZqFailure::tookTooLong()},
        {"raw", [](RelayClient &c) -> QCoro::Task<void> { co_await c.fetchAvatar("ab", "main"); }, 30,
         ZqFailure::unreachable()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.server.queue(ScriptedReply::silent());
        // Read before the call is made, because a QCoro task starts running as soon as its
        // function is called.
        const double start = rig.time.now();
        EXPECT_EQ(failureOf(rig, c.call(rig.client)).message(), c.message);
        // The clock must have moved by exactly the limit, so a time-out that is too short, too
        // long or started twice shows up here.
        EXPECT_DOUBLE_EQ(rig.time.now() - start, c.seconds);
    }
}

TEST(RelayClient, SlowBodyAfterTimelyHeadersIsNotATimeOut)
{
    // Headers at once, the body only after the JSON time-out has passed: the wait covers headers only.
    Rig rig;
    // A plain socket server lets the test write the headers and the two halves of the body at
    // separate moments.
    QTcpServer slow;
    slow.listen(QHostAddress::LocalHost);
    QObject::connect(&slow, &QTcpServer::newConnection, &slow, [&] {
        QTcpSocket *socket = slow.nextPendingConnection();
        // The socket pointer is captured by value because it is a local of the outer lambda, which
        // has returned by the time data arrives.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            socket->readAll();
            // The length covers both halves: {"keys": is 8 bytes and {"a":1}} is another 8, so the
            // reply is incomplete until the second write.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"keys\":");
            // Pushes the headers out now, so that they arrive before the virtual clock moves on.
            socket->flush();
            // 20 lies beyond the limit of 15 for keys(). If the time-out still ran after the
            // headers, it would fire before this write.
            rig.time.singleShot(20, [socket] { socket->write("{\"a\":1}}"); });
        });
    });
    // Uses the rig's clock, so that the delayed write and the client's time-out are measured on
    // the same time line.
    RelayClient client(BackendConfig::at(QStringLiteral("http://127.0.0.1:%1").arg(slow.serverPort()), "pk"), rig.time,
                       rig.time, "d", std::nullopt, []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
    EXPECT_EQ(rig.run(client.keys()), (QJsonObject{{"a", 1}}));
}

TEST(RelayClient, ConnectionRefusedCannotReach)
{
    quint16 port = 0;
    {
        // Listening without a port number makes the system pick a free one. The probe closes at
        // the end of this block, which leaves a port number where nothing listens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    Rig rig;
    RelayClient client(BackendConfig::at(QStringLiteral("http://127.0.0.1:%1").arg(port), "pk"), rig.time, rig.time,
                       "d", std::nullopt, []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
    const ZqFailure json = failureOf(rig, client.keys());
    EXPECT_EQ(json.message(), ZqFailure::unreachable());
    // No reply came, so there is no status to report.
    EXPECT_FALSE(json.status());
    EXPECT_EQ(failureOf(rig, client.fetchAvatar("a", "main")).message(), ZqFailure::unreachable());
}

TEST(RelayClient, TokenProviderFailurePassesThroughAndNothingIsSent)
{
    Rig rig;
    RelayClient client(BackendConfig::at(rig.server.baseUrl(), "pk"), rig.time, rig.time, "d", std::nullopt,
                       []() -> QCoro::Task<QString> {
                           // The co_return after the throw is never reached, but it makes the
                           // lambda a coroutine. The exception is therefore stored in the task and
                           // surfaces when the client awaits it, not when the provider is called.
                           throw ZqFailure(QStringLiteral("Sign in to your account first."));
                           co_return QString();
                       });
    EXPECT_EQ(failureOf(rig, client.sync()).message(), "Sign in to your account first.");
    // The token is asked for before anything goes out, so a failing provider leaves the server
    // without a request.
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

// The requests are checked by index, so their order counts: 0 is the first sync, 1 is keys(), 2
// and 3 are answered with 304, 4 is a full reply and 5 follows the reset. A call added in between
// shifts the later indexes.
TEST(RelayClient, RevisionTravelsOnSyncOnlyAndA304GivesTheKeptReply)
{
    Rig rig;
    FakeSealer sealer;
    rig.server.queue(ScriptedReply::json(200, snapshotBody(R"(,"moments":[])"), {{"X-ZQ-Revision", "rev-1"}}));
    const Snapshot first = rig.run(rig.client.sync());
    EXPECT_FALSE(rig.server.requests()[0].hasHeader("X-ZQ-Revision"));
    EXPECT_EQ(rig.client.revision(), "rev-1");

    rig.run(rig.client.keys());
    EXPECT_FALSE(rig.server.requests()[1].hasHeader("X-ZQ-Revision"));

    // Attached only after the first full reply, so that a count of zero below proves a 304 hands
    // out the kept snapshot without opening it again.
    rig.client.setSealer(&sealer);
    rig.server.queue(ScriptedReply{304, {}, {}});
    const Snapshot unchanged = rig.run(rig.client.sync());
    EXPECT_EQ(rig.server.requests()[2].header("X-ZQ-Revision"), "rev-1");
    EXPECT_EQ(&unchanged.json(), &first.json()); // the very same object
    EXPECT_EQ(sealer.openReplies, 0);
    rig.server.queue(ScriptedReply{304, {}, {}});
    EXPECT_EQ(&rig.run(rig.client.sync()).json(), &first.json()); // and again
    // The sealer is declared after the rig and so is destroyed first; detaching it leaves the
    // client no pointer to it.
    rig.client.setSealer(nullptr);

    // A full reply without a revision keeps the old one.
    rig.server.queue(ScriptedReply::json(200, snapshotBody()));
    const Snapshot second = rig.run(rig.client.sync());
    EXPECT_EQ(rig.client.revision(), "rev-1");
    // The kept reply is replaced even though the revision stayed at rev-1.
    EXPECT_NE(&second.json(), &first.json());

    // Forgets both the revision and the kept reply. A 304 then has nothing to stand for and is
    // reported like any other unexpected status.
    rig.client.resetSync();
    rig.server.queue(ScriptedReply{304, {}, {}});
    const ZqFailure failure = failureOf(rig, rig.client.sync());
    EXPECT_FALSE(rig.server.requests()[5].hasHeader("X-ZQ-Revision"));
    EXPECT_EQ(failure.message(), "Connection service returned 304. Please try again.");
    EXPECT_EQ(failure.status(), 304);
}

TEST(RelayClient, FailedSyncChangesNothing)
{
    Rig rig;
    rig.server.queue(ScriptedReply::json(200, snapshotBody(), {{"X-ZQ-Revision", "rev-1"}}));
    const Snapshot first = rig.run(rig.client.sync());
    // A 200 that is not a snapshot must not move the revision or the kept reply.
    rig.server.queue(ScriptedReply::json(200, R"({"moments":[]})", {{"X-ZQ-Revision", "rev-2"}}));
    // The body has no "profile", so it parses as JSON but fails as a snapshot. Its rev-2 must be
    // dropped with it, or later syncs would name a revision whose content the client never took
    // in.
    EXPECT_EQ(failureOf(rig, rig.client.sync()).message(), ZqFailure::unreadable());
    EXPECT_EQ(rig.client.revision(), "rev-1");
    // A 304 now shows which reply was kept: it must still be the one from before the failure.
    rig.server.queue(ScriptedReply{304, {}, {}});
    EXPECT_EQ(&rig.run(rig.client.sync()).json(), &first.json());
}

TEST(RelayClient, JsonHeadersInOrder)
{
    Rig rig;
    rig.server.queue(ScriptedReply::json(200, snapshotBody(), {{"X-ZQ-Revision", "rev-9"}}));
    // The first sync only fetches a revision, so that the second one carries all eight headers.
    rig.run(rig.client.sync());
    rig.server.queue(ScriptedReply::json(200, snapshotBody()));
    rig.run(rig.client.sync());

    // Listed in the order they are expected on the wire, since the comparison below is of whole
    // lists.
    const QList<QByteArray> ours = {"Authorization", "Content-Type", "Accept", "X-ZQ-Capabilities", "X-ZQ-Device",
                                    "X-ZQ-Platform", "X-ZQ-Install", "X-ZQ-Revision"};
    QList<QByteArray> sent;
    // Headers outside the list, such as Host, are skipped, so that only the relative order of the
    // client's own is checked.
    for (const QByteArray &name : rig.server.requests()[1].headerNames()) {
        if (ours.contains(name))
            sent << name;
    }
    EXPECT_EQ(sent, ours);
    const auto &request = rig.server.requests()[1];
    EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("X-ZQ-Capabilities"), "partner-greetings-v1,library-v2");
    EXPECT_EQ(request.header("X-ZQ-Device"), "Studio%20Mac");
    EXPECT_EQ(request.header("X-ZQ-Platform"), "macos");
    EXPECT_EQ(request.header("X-ZQ-Install"), kInstall.toUtf8());
    EXPECT_EQ(request.header("X-ZQ-Revision"), "rev-9");
}

TEST(RelayClient, CapabilitiesGainE2eeAsSoonAsItIsExpected)
{
    Rig rig;
    // No sealer is set: the expectation alone adds e2ee-v1 to the end of the list.
    rig.client.setE2eeExpected(true);
    rig.run(rig.client.keys());
    EXPECT_EQ(rig.server.requests()[0].header("X-ZQ-Capabilities"), "partner-greetings-v1,library-v2,e2ee-v1");
}

TEST(RelayClient, DeviceHeadersAreLeftOutWhenEmpty)
{
    // A null name and no install id drop their two headers, while the platform is sent regardless.
    Rig rig(QString(), std::nullopt);
    rig.run(rig.client.keys());
    EXPECT_FALSE(rig.server.requests()[0].hasHeader("X-ZQ-Device"));
    EXPECT_FALSE(rig.server.requests()[0].hasHeader("X-ZQ-Install"));
    EXPECT_EQ(rig.server.requests()[0].header("X-ZQ-Platform"), "macos");

    Rig named(QStringLiteral("Zoë's (new) Mac*!~"));
    named.run(named.client.keys());
    // The name is percent-encoded as UTF-8: ë becomes the two bytes C3 AB and a space becomes %20,
    // while the apostrophe, brackets, *, ! and ~ stay as they are.
    EXPECT_EQ(named.server.requests()[0].header("X-ZQ-Device"), "Zo%C3%AB's%20(new)%20Mac*!~");
}

TEST(RelayClient, DeviceNameFromHostName)
{
    struct Case {
        QString host;
        QString name;
    };
    // A trailing ".local" is removed only in lower case, hyphens turn into spaces, the ends are
    // trimmed and the result is cut to 80 characters. If nothing remains, as with "---.local", the
    // name is "Computer".
    const Case cases[] = {
        {"Studio-Mac.local", "Studio Mac"},
        {"---.local", "Computer"},
        {QString(100, QLatin1Char('a')), QString(80, QLatin1Char('a'))},
        {"Studio.LOCAL", "Studio.LOCAL"},
        {"", "Computer"},
        {"  -pad-  ", "pad"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceNameFromHost(c.host), c.name) << c.host.toStdString();
    // This asks the real machine, whose name can't be known here, so only the promise of a
    // non-empty name is checked.
    EXPECT_FALSE(deviceName().isEmpty());
}

TEST(RelayClient, RawRequestsCarryOnlyTheirHeadersAndNeverFollowRedirects)
{
    Rig rig;
    rig.server.queue(ScriptedReply{302, {{"Location", "/elsewhere"}}, {}});
    const ZqFailure failure = failureOf(rig, rig.client.fetchAvatar(QStringLiteral("AB12"), QStringLiteral("main")));
    EXPECT_EQ(failure.message(), "Connection service returned 302. Please try again.");
    EXPECT_EQ(failure.status(), 302);
    // A followed redirect would have added a second request for /elsewhere. This is an ASSERT
    // because the next step indexes the list.
    ASSERT_EQ(rig.server.requests().size(), 1);

    const auto &request = rig.server.requests()[0];
    EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(request.header("X-ZQ-Device"), "Studio%20Mac");
    for (const char *absent : {"Accept", "Content-Type", "X-ZQ-Capabilities", "X-ZQ-Revision"})
        EXPECT_FALSE(request.hasHeader(absent)) << absent;

    rig.server.queue(ScriptedReply::json(409, R"({"error":"That picture is too big."})"));
    const ZqFailure refused = failureOf(rig, rig.client.putAvatar(QStringLiteral("main"), "png"));
    EXPECT_EQ(refused.message(), "That picture is too big.");
    EXPECT_EQ(refused.status(), 409);
    // The reply gave only "error", so the reason stays unset and is not an empty string.
    EXPECT_FALSE(refused.reason());
    EXPECT_EQ(rig.server.requests()[1].header("Content-Type"), "image/png");
}

TEST(RelayClient, AvatarReplies)
{
    Rig rig;
    // Outer keys come back in upper case, so "ab" becomes "AB". The number under "pose" is
    // skipped, and "cd" and "ef" vanish because one is empty and the other is not an object.
    rig.server.queue(ScriptedReply::json(200, R"({"ab":{"main":"x1","pose":3},"cd":{},"ef":"no"})"));
    const auto index = rig.run(rig.client.avatarIndex());
    EXPECT_EQ(index, (QMap<QString, QMap<QString, QString>>{{"AB", {{"main", "x1"}}}}));

    rig.server.queue(ScriptedReply::json(200, "[]"));
    EXPECT_EQ(failureOf(rig, rig.client.avatarIndex()).message(), ZqFailure::unreadable());

    // For a picture, 404 is an answer and not a failure: the result is simply empty. The 500
    // further down shows that other error statuses still throw.
    rig.server.queue(ScriptedReply{404, {}, {}});
    EXPECT_FALSE(rig.run(rig.client.fetchAvatar("ab", "main")));
    rig.server.queue(ScriptedReply{200, {{"Content-Type", "image/png"}}, "\x89PNG"});
    EXPECT_EQ(rig.run(rig.client.fetchAvatar("ab", "main")), QByteArray("\x89PNG"));

    rig.server.queue(ScriptedReply{500, {}, {}});
    EXPECT_EQ(failureOf(rig, rig.client.deleteAvatar()).status(), 500);
}

TEST(RelayClient, LockedItemsWhileEncryptionIsExpectedWithoutKeys)
{
    // Item 1 and the group item carry an envelope object next to readable text, which shows
    // whether that text is replaced. Item 2 has a null envelope, which counts as not sealed.
    const QByteArray reply = snapshotBody(R"(,
        "moments":[{"id":"1","sender":"A","recipient":"ME","gesture":"hug","text":"secret","surprise":"x","envelope":{"v":1}},
                   {"id":"2","sender":"A","recipient":"ME","gesture":"hug","text":"plain","envelope":null}],
        "groupMoments":[{"id":"3","gesture":"cheer","text":"secret","envelope":{"v":1}}])");
    for (const bool expected : {true, false}) {
        SCOPED_TRACE(expected);
        Rig rig;
        rig.client.setE2eeExpected(expected);
        rig.client.setLockedReason([] { return LockedReason::needsLink; });
        rig.server.queue(ScriptedReply::json(200, reply));
        const Snapshot s = rig.run(rig.client.sync());
        // Stops here if the count is wrong, because the checks below index into the list.
        ASSERT_EQ(s.moments.size(), 2);
        if (expected) {
            // A locked item loses what the server sent beside the envelope: the gesture becomes
            // "wave", the text becomes a notice chosen by the locked reason, and "surprise"
            // becomes null.
            EXPECT_EQ(s.moments[0].gesture(), "wave");
            EXPECT_EQ(s.moments[0].text(), "🔒 Link this device to read this message.");
            EXPECT_TRUE(s.moments[0].toJson().value("surprise").isNull());
            EXPECT_TRUE(s.moments[0].locked());
            EXPECT_EQ(s.groupMoments[0].gesture(), "wave");
            EXPECT_TRUE(s.groupMoments[0].locked());
        } else {
            // With encryption not expected, the envelope is ignored and the item passes through as
            // it came.
            EXPECT_EQ(s.moments[0].gesture(), "hug");
            EXPECT_EQ(s.moments[0].text(), "secret");
            EXPECT_FALSE(s.moments[0].locked());
        }
        EXPECT_EQ(s.moments[1].text(), "plain");
        // An item that was never sealed doesn't get a "locked" member at all, not even a false
        // one.
        EXPECT_FALSE(s.moments[1].toJson().contains("locked"));
    }

    // A "moment" object in any reply is locked too; values that are not objects are left alone.
    Rig rig;
    // No locked reason is set on this rig, so the text below is the notice for keys that are still
    // being unlocked.
    rig.client.setE2eeExpected(true);
    rig.server.queue(
        ScriptedReply::json(200, R"({"moment":{"gesture":"hug","text":"s","envelope":{"v":1}},"moments":[5,"x"]})"));
    const QJsonObject done = rig.run(rig.client.reminderDone("r1"));
    EXPECT_EQ(done.value("moment").toObject().value("gesture"), "wave");
    EXPECT_EQ(done.value("moment").toObject().value("text"), "🔒 Unlocking this message…");
    EXPECT_EQ(done.value("moments"), (QJsonArray{5, "x"}));
}

TEST(RelayClient, SealerOpensRepliesAndReminders)
{
    Rig rig;
    FakeSealer sealer;
    rig.client.setE2eeExpected(true);
    rig.client.setSealer(&sealer);
    rig.server.queue(ScriptedReply::json(
        200, snapshotBody(R"(,"moments":[{"id":"1","sender":"A","recipient":"ME","gesture":"wave","envelope":{"v":1}}])")));
    const Snapshot s = rig.run(rig.client.sync());
    // One call covers the whole reply.
    EXPECT_EQ(sealer.openReplies, 1);
    EXPECT_EQ(s.moments[0].text(), "opened");
    EXPECT_FALSE(s.moments[0].locked());

    rig.run(rig.client.keys()); // no moments in the reply: the sealer is not asked
    EXPECT_EQ(sealer.openReplies, 1);

    // The string "junk" is skipped without failing the list. Only r1 has an envelope, so the
    // sealer is asked once and r2 keeps its own text.
    rig.server.queue(ScriptedReply::json(200, R"({"reminders":[
        {"id":"r1","from":"A","at":1800000000.5,"envelope":{"v":1}}, "junk", {"id":"r2","from":"B","text":"Call mum"}]})"));
    const QList<FriendReminder> reminders = rig.run(rig.client.reminders());
    ASSERT_EQ(reminders.size(), 2);
    EXPECT_EQ(reminders[0].text, "opened reminder");
    EXPECT_EQ(reminders[1].text, "Call mum");
    EXPECT_EQ(sealer.openedReminders, 1);

    // With no sealer, a sealed reminder still appears in the list but under the plain word
    // "Reminder". This one also lacks "at", which doesn't cause it to be dropped.
    rig.client.setSealer(nullptr);
    rig.server.queue(ScriptedReply::json(200, R"({"reminders":[{"id":"r1","from":"A","envelope":{"v":1}}]})"));
    EXPECT_EQ(rig.run(rig.client.reminders())[0].text, "Reminder");
}

TEST(RelayClient, SendsRefusedInTheClearWhileKeysAreMissing)
{
    struct Case {
        LockedReason reason;
        QString message;
    };
    const Case cases[] = {
        {LockedReason::needsLink, ZqFailure::linkFirst()},
        {LockedReason::unlocking, ZqFailure::stillUnlocking()},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.client.setE2eeExpected(true);
        // The reason is copied into the lambda, so the callback doesn't depend on the loop's
        // variable.
        rig.client.setLockedReason([reason = c.reason] { return reason; });
        EXPECT_EQ(failureOf(rig, rig.client.send("hug", "ID-1", "FRIEND", "hi", "friendly")).message(), c.message);
        EXPECT_EQ(failureOf(rig, rig.client.sendCircle("C1", "hug", "ID-2", "hi")).message(), c.message);
        EXPECT_EQ(failureOf(rig, rig.client.remindFriend(QDateTime::fromMSecsSinceEpoch(0), "FRIEND", "id", "x")).message(),
                  c.message);
        // All three calls must be refused before the network is touched; an error after sending
        // would already have put the text on the wire.
        EXPECT_TRUE(rig.server.requests().isEmpty());
    }
}

TEST(RelayClient, IdentifiersStayOneSegmentOnTheWire)
{
    Rig rig;
    // Answers every request alike, so nothing has to be queued for the four calls.
    rig.server.route = [](const auto &) { return ScriptedReply::json(200, snapshotBody()); };
    // The slash must be encoded. Sent as it is, "../account" would climb out of v2/connections and
    // name v2/account.
    rig.run(rig.client.disconnect(QStringLiteral("../account")));
    rig.run(rig.client.removeCircle(QStringLiteral("a/../b")));
    // Unencoded, ? would begin a query and # a fragment, and the server would see only C1 as the
    // identifier.
    rig.run(rig.client.removeCircle(QStringLiteral("C1?x=1#y")));
    // The percent sign itself is encoded, giving %252E%252E. Decoding once returns the original
    // text and not "..".
    rig.run(rig.client.removeDevice(QStringLiteral("%2E%2E")));
    EXPECT_EQ(rig.server.requests()[0].requestLine, "DELETE " + kRelay + "v2/connections/..%2Faccount HTTP/1.1");
    EXPECT_EQ(rig.server.requests()[1].requestLine, "DELETE " + kRelay + "v2/circles/a%2F..%2Fb HTTP/1.1");
    EXPECT_EQ(rig.server.requests()[2].requestLine, "DELETE " + kRelay + "v2/circles/C1%3Fx%3D1%23y HTTP/1.1");
    EXPECT_EQ(rig.server.requests()[3].requestLine, "DELETE " + kRelay + "v2/devices/%252E%252E HTTP/1.1");

    // "." and ".." would be resolved away by any URL, so they are refused before sending.
    for (const QString &id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        // The empty identifier is refused as well, since it would leave a path that names no
        // single circle.
        const ZqFailure failure = failureOf(rig, rig.client.removeCircle(id));
        EXPECT_EQ(failure.message(), "That item has an identifier the app can't use.");
    }
    // Still the four from above, so none of the three refused calls reached the server.
    EXPECT_EQ(rig.server.requests().size(), 4);
}

TEST(RelayClient, DroppingTheClientEndsItsExchanges)
{
    VirtualTime time;
    ScriptedServer server;
    server.queue(ScriptedReply::silent());
    // Held by pointer so that the client can be destroyed while its sync is still waiting.
    auto client = std::make_unique<RelayClient>(BackendConfig::at(server.baseUrl(), "pk"), time, time, "d",
                                                std::nullopt,
                                                []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
    QCoro::Task<Snapshot> sync = client->sync();
    // Waits until the request has reached the server. Dropping the client earlier would not test
    // an exchange in progress.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return server.requests().size() == 1; }));
    client.reset();
    const double start = time.now();
    try {
        // The task outlives its client and must still finish, with a failure the caller can catch,
        // instead of hanging.
        runTask(std::move(sync), &time);
        ADD_FAILURE() << "no failure";
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), ZqFailure::unreachable());
    }
    EXPECT_EQ(time.now(), start); // ended at once, not by the time-out
}
