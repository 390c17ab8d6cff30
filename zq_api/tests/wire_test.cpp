/*
 * Checks how JSON from the relay becomes typed records, and how a profile becomes JSON again,
 * without any network. A full snapshot is read from a fixture file, then spoiled in one place at a
 * time to show what rejects the whole reply. Later tests use small literals to pin down defaults,
 * rounding and which bad items are dropped quietly.
 */
#include "zq_api/device_list.h"
#include "zq_api/friend_reminder.h"
#include "zq_api/snapshot.h"
#include "zq_api/watch_party.h"
#include "zq_api/failure.h"
#include "zq_testing/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Broken JSON gives an empty object, so a mistyped literal looks like one with all its keys
// missing.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The open check cannot be fatal, because ASSERT needs a function returning void. If the file is
// missing, the failure is recorded and an empty object is returned.
QJsonObject fixture()
{
    QFile file(zq::testing::sourceDir() + QStringLiteral("/zq_api/tests/data/snapshot.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Passes only if read throws a ZqFailure with the unreadable message and no HTTP status. Another
// exception type is not caught here and fails the test through the framework.
void expectUnreadable(const std::function<void()> &read)
{
    try {
        read();
        ADD_FAILURE() << "no failure";
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), ZqFailure::unreadable());
        EXPECT_FALSE(failure.status());
    }
}

} // namespace

TEST(Wire, SnapshotFixtureDecodesIntoEveryField)
{
    // List sizes below are asserted fatally before items are indexed, so a shorter list ends the
    // test instead of reading past its end.
    const Snapshot s = Snapshot::fromJson(fixture());

    EXPECT_EQ(s.profile.id(), "ME-1");
    EXPECT_EQ(s.profile.name(), "Ada");
    EXPECT_EQ(s.profile.character(), "human-1");
    EXPECT_EQ(s.profile.moodKey(), "happy");
    EXPECT_EQ(s.profile.status(), "busy");
    EXPECT_TRUE(s.profile.privatePreview());
    EXPECT_TRUE(s.profile.shareOnline());
    EXPECT_EQ(s.profile.email(), "ada@example.org");
    EXPECT_EQ(s.profile.birthdayDay(), 9);
    EXPECT_EQ(s.profile.birthdayMonth(), 12);
    EXPECT_TRUE(s.profile.nameChosen());
    EXPECT_EQ(s.profile.toJson().value("extra").toString(), "kept"); // unknown keys survive

    ASSERT_EQ(s.watchParties.size(), 1); // a numeric id and a missing host drop their items
    EXPECT_EQ(s.watchParties[0].id, "PARTY-1");
    EXPECT_EQ(s.watchParties[0].host, "ME-1");
    EXPECT_EQ(s.watchParties[0].maxPeople, 4);
    EXPECT_EQ(s.watchParties[0].me, "joined");
    ASSERT_EQ(s.watchParties[0].members.size(), 1);
    EXPECT_EQ(s.watchParties[0].members[0].id, "ME-1");

    ASSERT_EQ(s.connections.size(), 1);
    EXPECT_EQ(s.connections[0].name(), "Bo");
    EXPECT_TRUE(s.connections[0].online());

    ASSERT_EQ(s.moments.size(), 2);
    EXPECT_EQ(s.moments[0].sender(), "FRIEND-1");
    EXPECT_EQ(s.moments[0].recipient(), "ME-1");
    EXPECT_EQ(s.moments[0].gesture(), "hug");
    EXPECT_EQ(s.moments[0].at().toMSecsSinceEpoch(), 1800000000001LL); // half a millisecond rounds up
    EXPECT_EQ(s.moments[1].circleId(), "C-1");
    EXPECT_EQ(s.moments[1].surprise(), "lanterns");
    // date() is in seconds and at() is the same moment as a date and time, so 0 here is the epoch.
    EXPECT_EQ(s.moments[1].date(), 0);
    EXPECT_EQ(s.moments[1].at().toMSecsSinceEpoch(), 0);

    ASSERT_EQ(s.circles.size(), 1);
    EXPECT_EQ(s.circles[0].name(), "Climbers");
    EXPECT_EQ(s.circles[0].members(), (QStringList{"ME-1", "FRIEND-1"}));
    EXPECT_TRUE(s.circles[0].isOwner());

    ASSERT_EQ(s.groupPeople.size(), 1);
    EXPECT_EQ(s.groupPeople[0].id(), "PAL-2");
    ASSERT_EQ(s.groupMoments.size(), 1);
    EXPECT_EQ(s.groupMoments[0].id(), "G-1");
    EXPECT_EQ(s.groupMoments[0].date(), 1800000001);

    ASSERT_EQ(s.requests.size(), 1);
    EXPECT_EQ(s.requests[0].id(), "R-1");
    EXPECT_EQ(s.requests[0].direction(), "incoming");
    EXPECT_EQ(s.requests[0].sender().name(), "Cy");
    EXPECT_EQ(s.requests[0].recipient()->id(), "ME-1");

    EXPECT_EQ(s.nicknames.value("FRIEND-1"), "Bobo");
    ASSERT_EQ(s.chatPreferences.size(), 1);
    EXPECT_TRUE(s.chatPreferences[0].partner);
}

TEST(Wire, MalformedSnapshotsAreTheUnreadableReply)
{
    // Parsed once; each case then changes its own copy.
    const QJsonObject good = fixture();
    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> spoil;
    };
    // One bad item in these lists rejects the whole snapshot, unlike watch parties, where bad
    // items are just dropped. A key of the wrong type counts as unreadable too, as with a name of
    // 3, and is not replaced by a default.
    const std::vector<Case> cases = {
        {"no profile", [](QJsonObject &o) { o.remove("profile"); }},
        {"profile not an object", [](QJsonObject &o) { o.insert("profile", QJsonArray()); }},
        {"profile without id", [](QJsonObject &o) { o.insert("profile", parse(R"({"name":"x"})")); }},
        {"non-object connection", [](QJsonObject &o) { o.insert("connections", QJsonArray{"FRIEND-1"}); }},
        {"moments not a list", [](QJsonObject &o) { o.insert("moments", parse("{}")); }},
        {"moment without gesture",
         [](QJsonObject &o) { o.insert("moments", QJsonArray{parse(R"({"sender":"a","recipient":"b"})")}); }},
        {"circle member not text", [](QJsonObject &o) { o.insert("circles", QJsonArray{parse(R"({"name":"c","members":[1]})")}); }},
        {"request sender not an object",
         [](QJsonObject &o) { o.insert("requests", QJsonArray{parse(R"({"id":"r","direction":"incoming","sender":"x"})")}); }},
        {"nickname not text", [](QJsonObject &o) { o.insert("nicknames", parse(R"({"a":1})")); }},
        {"chat preference without kind",
         [](QJsonObject &o) { o.insert("chatPreferences", QJsonArray{parse(R"({"target":"a"})")}); }},
        {"name of the wrong type", [](QJsonObject &o) { o.insert("groupPeople", QJsonArray{parse(R"({"id":"a","name":3})")}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject spoiled = good;
        c.spoil(spoiled);
        expectUnreadable([&] { Snapshot::fromJson(spoiled); });
    }
}

TEST(Wire, AbsentListsAreEmptyAndPartiesMustBeAList)
{
    // An object in place of the party list is read as no parties, and null counts as absent for
    // moments. Compare the case above, where moments given as {} are unreadable: null is let
    // through, another type is not.
    const Snapshot s = Snapshot::fromJson(parse(R"({"profile":{"id":"a"},"watchParties":{"id":"p","host":"h"},"moments":null})"));
    EXPECT_TRUE(s.watchParties.isEmpty());
    EXPECT_TRUE(s.connections.isEmpty());
    EXPECT_TRUE(s.moments.isEmpty());
    EXPECT_TRUE(s.nicknames.isEmpty());
    EXPECT_TRUE(s.chatPreferences.isEmpty());
}

TEST(Wire, ProfileDefaults)
{
    // Only the id is really needed. Without an avatar the character falls back to "fox", while the
    // address of a picture and the birthday stay unset instead of getting a default.
    const Profile p(parse(R"({"id":"a","privatePreview":"true"})"));
    EXPECT_TRUE(p.avatar().isEmpty());
    EXPECT_EQ(p.character(), "fox");
    EXPECT_FALSE(p.avatarUrl());
    EXPECT_EQ(p.status(), "online");
    EXPECT_EQ(p.moodKey(), "default");
    EXPECT_EQ(p.name(), "");
    EXPECT_FALSE(p.privatePreview()); // the text "true" is not JSON true
    EXPECT_FALSE(p.birthdayDay());
}

TEST(Wire, BirthdayToday)
{
    // Either sign is enough: the relay's birthdayToday flag, or a month and day equal to the given
    // date. So 3 and 14 match on 14 March even though the flag is false, but a month without a day
    // does not.
    const QDate today(2027, 3, 14);
    EXPECT_TRUE(Profile(parse(R"({"id":"a","birthdayToday":false,"birthdayMonth":3,"birthdayDay":14})")).isBirthdayToday(today));
    EXPECT_TRUE(Profile(parse(R"({"id":"a","birthdayToday":true})")).isBirthdayToday(today));
    EXPECT_FALSE(Profile(parse(R"({"id":"a","birthdayMonth":3})")).isBirthdayToday(today));
    EXPECT_FALSE(Profile(parse(R"({"id":"a","birthdayMonth":3,"birthdayDay":15})")).isBirthdayToday(today));
}

TEST(Wire, PreferenceIgnoresLetterCaseAndDefaultsToTheAskedTarget)
{
    const Snapshot s = Snapshot::fromJson(fixture());
    EXPECT_TRUE(s.preference("FRIEND-1").partner);
    // An unknown target gives a filled-in default instead of a failure, and it keeps the spelling
    // that was asked for.
    const ChatPreference none = s.preference("Stranger-9");
    EXPECT_EQ(none.kind, "friend");
    EXPECT_EQ(none.target, "Stranger-9");
    EXPECT_FALSE(none.partner);
    EXPECT_FALSE(none.pinned);
}

TEST(Wire, SaveBodyKeysInOrder)
{
    // Profile is what is stored, changes is what the user edited, and body is the exact text
    // expected from merging the two.
    struct Case {
        const char *profile;
        const char *changes;
        const char *body;
    };
    // A change replaces a fixed key in its place: "Bo" lands first and nameChosen stays last.
    // Birthday, mood and availability are sent only if they are among the changes, so the stored
    // month 5 in the second row is left out, and a null change drops its key. The third row shows
    // that changing the birthday also adds a time zone.
    const Case cases[] = {
        {R"({"id":"a","email":"e","name":"Ada","avatar":{"character":"fox"}})", R"({"mood":"happy"})",
         R"({"name":"Ada","avatar":{"character":"fox"},"paused":false,"privatePreview":false,"state":"Awake","stateUntil":0,"stateRecipients":[],"shareOnline":false,"nameChosen":false,"mood":"happy"})"},
        {R"({"id":"a","paused":true,"shareOnline":true,"state":"Asleep","stateUntil":12.5,"stateRecipients":["B"],"birthdayMonth":5,"availability":"busy"})",
         R"({"name":"Bo","nameChosen":true,"availability":null})",
         R"({"name":"Bo","avatar":null,"paused":true,"privatePreview":false,"state":"Asleep","stateUntil":12.5,"stateRecipients":["B"],"shareOnline":true,"nameChosen":true})"},
        {R"({"id":"a","name":"Ada"})", R"({"birthdayMonth":5,"birthdayDay":9})",
         R"({"name":"Ada","avatar":null,"paused":false,"privatePreview":false,"state":"Awake","stateUntil":0,"stateRecipients":[],"shareOnline":false,"nameChosen":false,"birthdayMonth":5,"birthdayDay":9,"birthdayTimeZone":"UTC"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.changes);
        // toJson is compared as bytes, so the order of keys counts and not just their values.
        EXPECT_EQ(Profile(parse(c.profile)).saveBody(parse(c.changes)).toJson(), QByteArray(c.body));
    }
}

TEST(Wire, ValueRecords)
{
    // A numeric id is accepted here and becomes the text "12", whereas a watch party with a
    // numeric id is dropped. Missing text becomes "Reminder", and at is in seconds, so .25 gives
    // 250 milliseconds.
    const FriendReminder r = FriendReminder::fromJson(parse(R"({"id":12,"from":"A","at":1800000000.25})"));
    EXPECT_EQ(r.id, "12");
    EXPECT_EQ(r.from, "A");
    EXPECT_EQ(r.text, "Reminder");
    EXPECT_EQ(r.at.toMSecsSinceEpoch(), 1800000000250LL);

    // Three entries but two devices: "junk" is not an object and is skipped. The second device
    // stays in the list although its date cannot be read; it just has no lastSeen, and its missing
    // name becomes "Device".
    const DeviceList list = DeviceList::fromJson(parse(
        R"({"devices":[{"id":"d1","name":"Studio","platform":"macos","lastSeen":"2027-01-02T03:04:05.678Z","current":true},
                       "junk", {"id":"d2","lastSeen":"yesterday"}]})"));
    ASSERT_EQ(list.devices.size(), 2);
    EXPECT_EQ(list.devices[0].lastSeen->toMSecsSinceEpoch(), QDateTime::fromString("2027-01-02T03:04:05.678Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
    EXPECT_TRUE(list.devices[0].current);
    EXPECT_EQ(list.devices[1].name, "Device");
    EXPECT_FALSE(list.devices[1].lastSeen);
    EXPECT_FALSE(list.devices[1].current);

    // The party needs its id and host; the rest is forgiving. A number for me is treated as
    // missing and gives "invited", and without a limit the party holds 2 people.
    const auto party = WatchParty::fromJson(parse(R"({"id":"p","host":"h","me":5})"));
    ASSERT_TRUE(party);
    EXPECT_EQ(party->me, "invited");
    EXPECT_EQ(party->maxPeople, 2);

    const QDateTime arrived = QDateTime::fromMSecsSinceEpoch(1800000000000LL);
    // Without "now" in the reply the arrival time stands in for it. The bare 1 among the servers
    // is not an object and is dropped.
    const WatchIce without = WatchIce::fromJson(parse(R"({"iceServers":[{"urls":"stun:x"},1]})"), arrived);
    EXPECT_EQ(without.now, arrived);
    EXPECT_EQ(without.iceServers.size(), 1);
    // Here "now" is in milliseconds, not seconds as in a reminder, and is rounded to the nearest
    // one: 123.6 becomes 124.
    EXPECT_EQ(WatchIce::fromJson(parse(R"({"now":1800000000123.6})"), arrived).now.toMSecsSinceEpoch(), 1800000000124LL);
}
