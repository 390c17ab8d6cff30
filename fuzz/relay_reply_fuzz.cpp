// A relay reply as the client reads it: the error text of a refusal (with the charset its
// Content-Type names), then the body as every record the relay answers with, each field read the way
// the screens read it. A malformed reply may only raise the unreadable-reply failure.

#include "fuzz/fuzz_support.h"
#include "zq_api/account_session.h"
#include "zq_api/device_list.h"
#include "zq_api/failure.h"
#include "zq_api/friend_reminder.h"
#include "zq_api/relay_client.h"
#include "zq_api/snapshot.h"
#include "zq_api/watch_party.h"

#include <QDate>
#include <QJsonArray>

using namespace zq;

namespace {

// check() runs first, so a profile it refuses by throwing never reaches the getters. The birthday
// is asked for a fixed date, which keeps a run repeatable.
void readProfile(const Profile &profile)
{
    profile.check();
    (void)profile.character();
    (void)profile.avatarUrl();
    (void)profile.isBirthdayToday(QDate(2027, 12, 9));
    (void)profile.online();
    (void)profile.paused();
    (void)profile.nameChosen();
}

// Nothing is caught in here: the first ZqFailure leaves for the caller's guard, and the lists
// after that point stay unread for this input.
void readSnapshot(const QJsonObject &json)
{
    const Snapshot snapshot = Snapshot::fromJson(json);
    readProfile(snapshot.profile);
    for (const Profile &person : snapshot.connections)
        readProfile(person);
    for (const Profile &person : snapshot.groupPeople)
        readProfile(person);
    for (const Moment &moment : snapshot.moments) {
        (void)moment.at();
        (void)moment.id();
        (void)moment.text();
        (void)moment.tone();
        (void)moment.surprise();
        (void)moment.sealed();
        (void)moment.locked();
        (void)moment.circleId();
    }
    for (const CircleMoment &moment : snapshot.groupMoments) {
        (void)moment.at();
        (void)moment.circle();
        (void)moment.sender();
        (void)moment.gesture();
        (void)moment.text();
    }
    for (const FriendCircle &circle : snapshot.circles) {
        (void)circle.members();
        (void)circle.isOwner();
    }
    for (const FriendRequest &request : snapshot.requests) {
        (void)request.direction();
        readProfile(request.sender());
        // A request can lack a recipient, so that profile is read only when there is one.
        if (const auto recipient = request.recipient())
            readProfile(*recipient);
    }
    (void)snapshot.preference(QStringLiteral("friend-1"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    // The first line is the Content-Type and the rest is the body: "text/html\n{}" gives
    // "text/html" and "{}". Without a newline the type is empty and the whole input is the body.
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    (void)RelayClient::problem(RawReply{400, {{QByteArrayLiteral("Content-Type"), contentType}}, body});

    const std::optional<QJsonValue> decoded = fuzz::jsonOf(body);
    // jsonOf also returns arrays, so "[1]" parses but stops here; the readers below need an
    // object.
    if (!decoded || !decoded->isObject())
        return 0;
    const QJsonObject reply = decoded->toObject();
    // Each reader gets its own guard, so one that refuses the reply does not keep the next from
    // seeing it. Only ZqFailure is swallowed; another exception type escapes and ends the run as a
    // crash.
    const auto guarded = [](auto &&read) {
        try {
            read();
        } catch (const ZqFailure &) {
        }
    };
    guarded([&] { readSnapshot(reply); });
    guarded([&] { (void)DeviceList::fromJson(reply); });
    // A missing or non-array "reminders" becomes an empty array and the loop does nothing. The
    // guard surrounds the loop, so one throwing entry ends it.
    guarded([&] {
        for (const QJsonValue &item : reply.value(QStringLiteral("reminders")).toArray()) {
            if (item.isObject())
                (void)FriendReminder::fromJson(item.toObject());
        }
    });
    guarded([&] {
        const QJsonValue people = reply.value(QStringLiteral("people"));
        for (const QJsonValue &item : people.toArray()) {
            if (item.isObject())
                PersonResult(item.toObject()).check();
        }
    });
    // The value is passed on unconverted, so a missing key or a wrong type reaches listFrom
    // itself.
    guarded([&] { (void)WatchParty::listFrom(reply.value(QStringLiteral("parties"))); });
    // A fixed time instead of the current one lets a failing input fail again later.
    guarded([&] { (void)WatchIce::fromJson(reply, QDateTime::fromSecsSinceEpoch(1800000000)); });
    guarded([&] { (void)AccountSession::fromJson(reply); });
    return 0;
}
