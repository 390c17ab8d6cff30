// Every relay operation as it reaches the wire: method, path and body with its key order.

#include "relay_test_support.h"

#include "zq_api/relay_client.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::FakeSealer;
using zq::testing::runTask;
using zq::testing::ScriptedReply;
using zq::testing::ScriptedServer;

namespace {

// One reply that every operation can read.
const QByteArray kEverything = R"({"profile":{"id":"ME"},"handle":"fox","sha":"s1","parties":[{"id":"p1","host":"h"}],
    "people":[{"id":"P1","name":"Bo"}],"reminders":[],"keys":{"ME":{"current":{"kid":"k"}}},"devices":[],"sealed":true,
    "backup":{"v":1},"now":1800000000000})";

using Call = std::function<QCoro::Task<void>(RelayClient &)>;

// One row of the tables below: call runs a single operation on the client, and the other fields
// are what the server must then have received. Path and body are compared byte for byte, so a
// changed key order, a number written differently or another escape in the address fails the row.
struct Case {
    const char *what;
    Call call;
    QByteArray method;
    QByteArray path; // after the relay address
    QByteArray body; // empty: none sent
};

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up as missing keys in the compared body.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Each case gets its own clock, server and client, so a request left over from one row cannot
// count for the next. The sealer is the exception: it is shared by all rows, and its records pile
// up in row order. Without a sealer the client is given a null pointer and the clear forms are
// expected.
void runCases(const std::vector<Case> &cases, FakeSealer *sealer = nullptr)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualTime time;
        ScriptedServer server;
        // The same body answers whatever is asked, and an operation picks out the keys it reads. A
        // new operation that reads another key needs that key added to kEverything.
        server.route = [](const auto &) { return ScriptedReply::json(200, kEverything); };
        // The client is declared after the clock and the server it works with, so it is destroyed
        // before them. The last argument is a coroutine that hands out the fixed token "t", so no
        // sign-in takes place.
        RelayClient client(BackendConfig::at(server.baseUrl(), "pk"), time, time, "d", std::nullopt,
                           []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
        client.setSealer(sealer);
        // Some calls are coroutine lambdas that capture a date, and such a coroutine reads the
        // capture from the lambda object, not from its own frame. The lambda lives in cases, which
        // outlasts this blocking call; starting the task from a temporary lambda would leave it
        // with a dangling capture.
        runTask(c.call(client)); // every case is answered: no virtual time may pass
        // Exactly one request: a retry or an extra lookup fails here. The check must be fatal
        // because the next lines index the first request; it leaves runCases, so the rows after a
        // failed one are not run.
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].method, c.method);
        // The target is the raw one, query included, so this also checks the percent escapes.
        EXPECT_EQ(server.requests()[0].target, "/functions/v1/relay/" + c.path);
        EXPECT_EQ(server.requests()[0].body, c.body);
    }
}

} // namespace

// No sealer is set here, so texts, gestures and handles are expected readable in the bodies. The
// GET and DELETE rows expect no body at all, while a POST with nothing to say still sends "{}".
TEST(RelayOperations, RequestsInTheClear)
{
    // The odd 123 milliseconds are there to be seen: the reminder row expects them as a fraction
    // of a second, 1800000000.123.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1800000000123LL);
    // Some rows differ only in a detail that matters. A surprise adds "surprise" and "duration":4
    // to a moment, and without one both keys are left out. A handle is trimmed, so "  blue.fox "
    // goes out as "blue.fox", but an email keeps its leading space. A slash inside an identifier
    // becomes %2F, since a bare one would split the path into another segment.
    runCases({
        {"sync", [](RelayClient &c) -> QCoro::Task<void> { co_await c.sync(); }, "GET", "v2/sync", ""},
        {"register",
         [](RelayClient &c) -> QCoro::Task<void> {
             // OrderedJson keeps the order in which keys are given. A QJsonObject sorts its keys
             // and would write "avatar" before "name", which the byte comparison would reject.
             OrderedJson profile = OrderedJson::object({{"name", "Ada"}, {"avatar", OrderedJson::object({{"character", "human-1"}})}});
             co_await c.registerProfile(std::move(profile));
         },
         "POST", "v2/register", R"({"name":"Ada","avatar":{"character":"human-1"}})"},
        {"offline", [](RelayClient &c) -> QCoro::Task<void> { co_await c.offline(); }, "POST", "v2/offline", "{}"},
        {"send without spark",
         [](RelayClient &c) -> QCoro::Task<void> { co_await c.send("hug", "M-1", "FRIEND", "hi", "friendly"); }, "POST",
         "v2/moments", R"({"id":"M-1","recipient":"FRIEND","gesture":"hug","text":"hi","tone":"friendly"})"},
        {"send with spark",
         [](RelayClient &c) -> QCoro::Task<void> { co_await c.send("hug", "M-1", "FRIEND", "hi", "partner", QStringLiteral("comet")); },
         "POST", "v2/moments",
         R"({"id":"M-1","recipient":"FRIEND","gesture":"hug","text":"hi","tone":"partner","surprise":"comet","duration":4})"},
        {"send circle", [](RelayClient &c) -> QCoro::Task<void> { co_await c.sendCircle("C-1", "cheer", "M-2", "go"); },
         "POST", "v2/circle-moments", R"({"id":"M-2","circle":"C-1","gesture":"cheer","text":"go"})"},
        {"seal history",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The envelope is passed through as the caller built it. The arguments come as
             // charge, envelope, id, kind, but the body is written as kind, id, envelope, charge.
             // The expected true matches "sealed":true in the shared reply.
             OrderedJson envelope = OrderedJson::object({{"v", 1}});
             EXPECT_TRUE(co_await c.sealHistory("none", std::move(envelope), "M-3", "circle"));
         },
         "POST", "v2/sealed-history", R"({"kind":"circle","id":"M-3","envelope":{"v":1},"charge":"none"})"},
        {"remind friend",
         [at](RelayClient &c) -> QCoro::Task<void> { co_await c.remindFriend(at, "FRIEND", "r-1", "call mum"); }, "POST",
         "v2/reminders", R"({"id":"r-1","recipient":"FRIEND","at":1800000000.123,"text":"call mum"})"},
        {"reminders", [](RelayClient &c) -> QCoro::Task<void> { co_await c.reminders(); }, "GET", "v2/reminders", ""},
        {"reminder done", [](RelayClient &c) -> QCoro::Task<void> { co_await c.reminderDone("r-1"); }, "POST",
         "v2/reminders/r-1/done", "{}"},
        {"connect code", [](RelayClient &c) -> QCoro::Task<void> { co_await c.connectCode("AB12CD"); }, "POST",
         "v2/connect", R"({"code":"AB12CD","partner":false})"},
        {"connect handle", [](RelayClient &c) -> QCoro::Task<void> { co_await c.connectHandle("  blue.fox "); }, "POST",
         "v2/friends", R"({"handle":"blue.fox","partner":false})"},
        {"connect email", [](RelayClient &c) -> QCoro::Task<void> { co_await c.connectEmail(" Bo@x.org"); }, "POST",
         "v2/friends", R"({"email":" Bo@x.org","partner":false})"},
        {"answer request", [](RelayClient &c) -> QCoro::Task<void> { co_await c.answerRequest("R-1", "accept"); },
         "POST", "v2/requests", R"({"id":"R-1","decision":"accept"})"},
        {"disconnect", [](RelayClient &c) -> QCoro::Task<void> { co_await c.disconnect("AB12"); }, "DELETE",
         "v2/connections/AB12", ""},
        {"block without reason", [](RelayClient &c) -> QCoro::Task<void> { co_await c.block("AB12"); }, "POST",
         "v2/block", R"({"id":"AB12"})"},
        {"block with reason", [](RelayClient &c) -> QCoro::Task<void> { co_await c.block("AB12", QStringLiteral("spam")); },
         "POST", "v2/block", R"({"id":"AB12","reason":"spam"})"},
        {"nickname", [](RelayClient &c) -> QCoro::Task<void> { co_await c.setNickname("AB12", ""); }, "PUT",
         "v2/nicknames", R"({"id":"AB12","nickname":""})"},
        {"chat preference", [](RelayClient &c) -> QCoro::Task<void> { co_await c.setChatPreference(true, false, "AB12"); },
         "PUT", "v2/chat-preferences", R"({"kind":"friend","target":"AB12","partner":true,"pinned":false})"},
        {"find people",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The search text is trimmed and form-encoded: "blue fox " becomes blue+fox. The next
             // row shows why a typed plus must be escaped: "a+b" goes out as a%2Bb, because a bare
             // + would read as a space, and é becomes its two UTF-8 bytes, %C3%A9.
             const auto people = co_await c.findPeople("blue fox ");
             EXPECT_EQ(people.size(), 1);
         },
         "GET", "v2/people?q=blue+fox", ""},
        {"find people with signs", [](RelayClient &c) -> QCoro::Task<void> { co_await c.findPeople("a+b&c=d é"); }, "GET",
         "v2/people?q=a%2Bb%26c%3Dd+%C3%A9", ""},
        {"my handle",
         [](RelayClient &c) -> QCoro::Task<void> { EXPECT_EQ(co_await c.myHandle(), QStringLiteral("fox")); }, "GET",
         "v2/handle", ""},
        {"set handle", [](RelayClient &c) -> QCoro::Task<void> { EXPECT_EQ(co_await c.setHandle("fox"), "fox"); }, "PUT",
         "v2/handle", R"({"handle":"fox"})"},
        {"save profile",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The profile is turned into the save body, not sent as it is: id and email are
             // dropped, a missing avatar becomes null, and the other missing fields get defaults
             // such as "Awake" and 0. The changed mood comes after these fixed keys.
             co_await c.saveProfile(Profile(object(R"({"id":"ME","email":"e","name":"Ada"})")), object(R"({"mood":"calm"})"));
         },
         "PUT", "v2/profile",
         R"({"name":"Ada","avatar":null,"paused":false,"privatePreview":false,"state":"Awake","stateUntil":0,"stateRecipients":[],"shareOnline":false,"nameChosen":false,"mood":"calm"})"},
        {"save circle",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The circle goes out exactly as built, with its id in the body and not in the path.
             // Removing a circle is the other way round: the id is in the path and there is no
             // body.
             OrderedJson circle = OrderedJson::object({{"id", "C-1"}, {"name", "Climbers"}, {"members", OrderedJson::array({"A", "B"})}});
             co_await c.saveCircle(std::move(circle));
         },
         "PUT", "v2/circles", R"({"id":"C-1","name":"Climbers","members":["A","B"]})"},
        {"remove circle", [](RelayClient &c) -> QCoro::Task<void> { co_await c.removeCircle("C-1"); }, "DELETE",
         "v2/circles/C-1", ""},
        {"avatar index", [](RelayClient &c) -> QCoro::Task<void> { co_await c.avatarIndex(); }, "GET", "v2/avatars", ""},
        {"fetch avatar", [](RelayClient &c) -> QCoro::Task<void> { co_await c.fetchAvatar("AB12", "main"); }, "GET",
         "v2/avatar/ab12/main", ""},
        {"put avatar", [](RelayClient &c) -> QCoro::Task<void> { EXPECT_EQ(co_await c.putAvatar("wave", "PNG"), "s1"); },
         "PUT", "v2/avatar/wave", "PNG"},
        {"delete avatar", [](RelayClient &c) -> QCoro::Task<void> { co_await c.deleteAvatar(); }, "DELETE",
         "v2/avatar/main", ""},
        {"keys",
         [](RelayClient &c) -> QCoro::Task<void> { EXPECT_TRUE((co_await c.keys()).contains("ME")); }, "GET", "v2/keys", ""},
        {"publish keys", [](RelayClient &c) -> QCoro::Task<void> { co_await c.publishKeys("E", "K", "S"); }, "PUT",
         "v2/keys", R"({"kid":"K","enc":"E","sig":"S"})"},
        {"key backup",
         [](RelayClient &c) -> QCoro::Task<void> { EXPECT_TRUE(co_await c.keyBackup()); }, "GET", "v2/keys/backup", ""},
        {"save key backup",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The client wraps the backup under a "backup" key and leaves the inside alone, so
             // the empty kdf object stays {} and is not dropped.
             OrderedJson backup = OrderedJson::object({{"v", 1}, {"kdf", OrderedJson::object()}, {"n", "N"}, {"c", "C"}});
             co_await c.saveKeyBackup(std::move(backup));
         },
         "PUT", "v2/keys/backup", R"({"backup":{"v":1,"kdf":{},"n":"N","c":"C"}})"},
        {"link create", [](RelayClient &c) -> QCoro::Task<void> { co_await c.deviceLink("create", "L", QStringLiteral("T")); },
         "POST", "v2/devices/link", R"({"action":"create","lookup":"L","tempPub":"T"})"},
        {"link approve",
         [](RelayClient &c) -> QCoro::Task<void> {
             // An absent argument leaves its key out instead of sending null: approve has a
             // payload and no tempPub, while create in the row before has tempPub and no payload.
             OrderedJson payload = OrderedJson::object({{"v", 1}});
             co_await c.deviceLink("approve", "L", std::nullopt, std::move(payload));
         },
         "POST", "v2/devices/link", R"({"action":"approve","lookup":"L","payload":{"v":1}})"},
        {"devices", [](RelayClient &c) -> QCoro::Task<void> { co_await c.devices(); }, "GET", "v2/devices", ""},
        {"remove device", [](RelayClient &c) -> QCoro::Task<void> { co_await c.removeDevice("D-1"); }, "DELETE",
         "v2/devices/D-1", ""},
        {"delete account", [](RelayClient &c) -> QCoro::Task<void> { co_await c.deleteAccount(); }, "DELETE",
         "v2/account", ""},
        {"start party",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The id comes before the invite list in the body although the arguments are the
             // other way round. The single party counted below is the one in the shared reply.
             const QStringList invite{"A", "B"};
             const auto parties = co_await c.startWatchParty(invite, "P-1");
             EXPECT_EQ(parties.size(), 1);
         },
         "POST", "v2/watch", R"({"id":"P-1","invite":["A","B"]})"},
        {"invite to party", [](RelayClient &c) -> QCoro::Task<void> {
             // Party ids are lowercased in the path, so "ABC-1" becomes abc-1 in the invite,
             // respond and end rows. The avatar row does the same with "AB12", but connections,
             // circles and devices keep their letter case.
             const QStringList invite{"C"};
             co_await c.inviteToWatchParty("ABC-1", invite);
         },
         "POST", "v2/watch/abc-1/invite", R"({"invite":["C"]})"},
        {"answer party", [](RelayClient &c) -> QCoro::Task<void> { co_await c.answerWatchParty("ABC-1", "join"); },
         "POST", "v2/watch/abc-1/respond", R"({"decision":"join"})"},
        {"end party", [](RelayClient &c) -> QCoro::Task<void> { co_await c.endWatchParty("ABC-1"); }, "POST",
         "v2/watch/abc-1/end", "{}"},
        {"watch ice",
         [](RelayClient &c) -> QCoro::Task<void> {
             // The relay's time is read as milliseconds from "now" in the reply. The round trip is
             // only required not to be negative, since its exact length is not the point of this
             // row.
             const WatchIceReply reply = co_await c.watchIce();
             EXPECT_EQ(reply.ice.now.toMSecsSinceEpoch(), 1800000000000LL);
             EXPECT_GE(reply.roundTrip, 0);
         },
         "GET", "v2/watch/ice", ""},
        {"identifier with a slash", [](RelayClient &c) -> QCoro::Task<void> { co_await c.disconnect("AB/12"); }, "DELETE",
         "v2/connections/AB%2F12", ""},
    });
}

// With a sealer set, moments and reminders go to separate sealed paths. Gesture, text, tone and
// surprise leave the body and travel in the envelope; what stays readable is the id, the recipient
// or circle, the reminder time and, for direct moments, the charge.
TEST(RelayOperations, SealedForms)
{
    // One sealer serves both runs below, so its lists must be compared before the second run adds
    // to them.
    FakeSealer sealer;
    // A whole second this time, so the time is expected as 1800000000 with no fraction or trailing
    // ".0".
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1800000000000LL);
    // The charge follows chargeFor in the fake: "lanterns" gives "special" and no surprise gives
    // "none". Circle moments and reminders carry no charge.
    runCases(
        {
            {"send sealed with a special spark",
             [](RelayClient &c) -> QCoro::Task<void> { co_await c.send("hug", "M-1", "FRIEND", "hi", "partner", QStringLiteral("lanterns")); },
             "POST", "v2/sealed-moments",
             R"({"id":"M-1","recipient":"FRIEND","envelope":{"v":1,"from":"KID"},"charge":"special"})"},
            {"send sealed without spark",
             [](RelayClient &c) -> QCoro::Task<void> { co_await c.send("hug", "M-2", "FRIEND", "hi", "friendly"); }, "POST",
             "v2/sealed-moments", R"({"id":"M-2","recipient":"FRIEND","envelope":{"v":1,"from":"KID"},"charge":"none"})"},
            {"circle sealed", [](RelayClient &c) -> QCoro::Task<void> { co_await c.sendCircle("C-1", "cheer", "M-3", "go"); },
             "POST", "v2/sealed-circle-moments", R"({"id":"M-3","circle":"C-1","envelope":{"v":1,"from":"KID"}})"},
            {"reminder sealed",
             [at](RelayClient &c) -> QCoro::Task<void> { co_await c.remindFriend(at, "FRIEND", "r-1", "call"); }, "POST",
             "v2/sealed-reminders", R"({"id":"r-1","recipient":"FRIEND","at":1800000000,"envelope":{"v":1,"from":"KID"}})"},
        },
        &sealer);
    // This is the content handed over for sealing, in row order. Direct moments repeat the charge
    // inside the payload, so the sealed copy and the readable one can be compared. Ids and
    // recipients are not in the payload; they reach the sealer as separate arguments.
    EXPECT_EQ(sealer.payloads,
              (QList<QByteArray>{R"({"gesture":"hug","text":"hi","tone":"partner","surprise":"lanterns","duration":4,"charge":"special"})",
                                 R"({"gesture":"hug","text":"hi","tone":"friendly","charge":"none"})",
                                 R"({"gesture":"cheer","text":"go"})", R"({"text":"call"})"}));
    // The order of ids differs by kind: a direct call is logged as message then recipient, a
    // circle call as circle then message. A reminder is sealed as a direct message under its own
    // id, r-1.
    EXPECT_EQ(sealer.sealCalls, (QStringList{"direct M-1 FRIEND", "direct M-2 FRIEND", "circle C-1 M-3", "direct r-1 FRIEND"}));

    // A recipient without published keys: the sealer gives none and the clear form goes out, without a charge.
    sealer.seal = false;
    // The fake would price "comet" as "spark", so a charge slipping into the clear body would be
    // visible here.
    runCases({{"send to a recipient without keys",
               [](RelayClient &c) -> QCoro::Task<void> { co_await c.send("hug", "M-4", "FRIEND", "hi", "friendly", QStringLiteral("comet")); },
               "POST", "v2/moments",
               R"({"id":"M-4","recipient":"FRIEND","gesture":"hug","text":"hi","tone":"friendly","surprise":"comet","duration":4})"}},
             &sealer);
}
