// The relay's operations, one method per endpoint. Each runs on the shared state (`d`), never on the
// RelayClient itself, since the client may be dropped while the exchange is still in flight.

#include "zq_api/relay_client_p.h"

#include "zq_api/wire_read_p.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zq {

namespace {

using Impl = RelayClient::Impl;
using ImplPtr = std::shared_ptr<Impl>;

const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QByteArray kPut = "PUT";
const QByteArray kDelete = "DELETE";

// Keeps the order and any duplicates; no ids give an empty array, so the field is still sent.
OrderedJson idList(const QStringList &ids)
{
    OrderedJson list = OrderedJson::array();
    for (const QString &id : ids)
        list.append(id);
    return list;
}

// Sends a moment sealed if the sealer returns an envelope, and otherwise as plain fields to
// another endpoint. Arguments are taken by value and the state as a shared pointer, so they live
// in the coroutine for as long as it waits.
QCoro::Task<void> sendMoment(ImplPtr d, QString gesture, QString id, QString recipient, QString text, QString tone,
                             std::optional<QString> surprise)
{
    // Comes first, so that with keys missing the task fails before anything is sealed or sent.
    d->mustBeUnlocked();
    if (MessageSealer *sealer = d->sealer) {
        // Derived once from the surprise and used twice, inside the sealed payload and beside the
        // envelope in the request, so both places carry the same value.
        const QString charge = sealer->chargeFor(surprise);
        OrderedJson payload = OrderedJson::object({{QStringLiteral("gesture"), gesture},
                                                   {QStringLiteral("text"), text},
                                                   {QStringLiteral("tone"), tone}});
        // The duration goes along only with a surprise; without one, both fields are absent rather
        // than null.
        if (surprise) {
            payload.insert(QStringLiteral("surprise"), *surprise);
            payload.insert(QStringLiteral("duration"), 4);
        }
        payload.insert(QStringLiteral("charge"), charge);
        // The envelope is made for this id and recipient, and the request below names the same
        // two. The sealer pointer was copied before the wait, so a setSealer() meanwhile does not
        // change which one is used.
        std::optional<OrderedJson> envelope = co_await sealer->sealDirect(std::move(payload), id, recipient);
        if (envelope) {
            OrderedJson sealed = OrderedJson::object({{QStringLiteral("id"), id},
                                                      {QStringLiteral("recipient"), recipient},
                                                      {QStringLiteral("envelope"), std::move(*envelope)},
                                                      {QStringLiteral("charge"), charge}});
            co_await d->request(QStringLiteral("v2/sealed-moments"), kPost, std::move(sealed));
            // Without this return the same moment would be posted a second time as plain fields.
            co_return;
        }
    }
    // Reached without a sealer or without an envelope. This form carries no charge.
    OrderedJson body = OrderedJson::object({{QStringLiteral("id"), id},
                                            {QStringLiteral("recipient"), recipient},
                                            {QStringLiteral("gesture"), gesture},
                                            {QStringLiteral("text"), text},
                                            {QStringLiteral("tone"), tone}});
    if (surprise) {
        body.insert(QStringLiteral("surprise"), *surprise);
        body.insert(QStringLiteral("duration"), 4);
    }
    co_await d->request(QStringLiteral("v2/moments"), kPost, std::move(body));
}

// The circle counterpart of sendMoment(), with the circle in place of the recipient and neither
// tone, surprise nor charge.
QCoro::Task<void> sendCircleMoment(ImplPtr d, QString circle, QString gesture, QString id, QString text)
{
    d->mustBeUnlocked();
    if (MessageSealer *sealer = d->sealer) {
        OrderedJson payload =
            OrderedJson::object({{QStringLiteral("gesture"), gesture}, {QStringLiteral("text"), text}});
        // Only an envelope leads to the sealed endpoint; an empty result goes on to the plain body
        // below.
        std::optional<OrderedJson> envelope = co_await sealer->sealCircle(circle, std::move(payload), id);
        if (envelope) {
            OrderedJson sealed = OrderedJson::object({{QStringLiteral("id"), id},
                                                      {QStringLiteral("circle"), circle},
                                                      {QStringLiteral("envelope"), std::move(*envelope)}});
            co_await d->request(QStringLiteral("v2/sealed-circle-moments"), kPost, std::move(sealed));
            co_return;
        }
    }
    OrderedJson body = OrderedJson::object({{QStringLiteral("id"), id},
                                            {QStringLiteral("circle"), circle},
                                            {QStringLiteral("gesture"), gesture},
                                            {QStringLiteral("text"), text}});
    co_await d->request(QStringLiteral("v2/circle-moments"), kPost, std::move(body));
}

QCoro::Task<bool> postSealedHistory(ImplPtr d, OrderedJson body)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/sealed-history"), kPost, std::move(body));
    // True only for the JSON value true: a missing field, 1 or "true" gives false. A failed
    // request throws instead, so false means the relay answered without confirming.
    co_return reply.value(QStringLiteral("sealed")) == QJsonValue(true);
}

QCoro::Task<void> postReminder(ImplPtr d, QDateTime at, QString recipient, QString id, QString text)
{
    d->mustBeUnlocked();
    // The relay gets Unix time in seconds with the fraction kept: 1500 ms after the epoch becomes
    // 1.5. An integer division would drop the half second.
    const double seconds = static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0;
    if (MessageSealer *sealer = d->sealer) {
        OrderedJson payload = OrderedJson::object({{QStringLiteral("text"), text}});
        std::optional<OrderedJson> envelope = co_await sealer->sealDirect(std::move(payload), id, recipient);
        if (envelope) {
            // The time stays outside the envelope as a plain field, while the text is sent only
            // inside it.
            OrderedJson sealed = OrderedJson::object({{QStringLiteral("id"), id},
                                                      {QStringLiteral("recipient"), recipient},
                                                      {QStringLiteral("at"), seconds},
                                                      {QStringLiteral("envelope"), std::move(*envelope)}});
            co_await d->request(QStringLiteral("v2/sealed-reminders"), kPost, std::move(sealed));
            co_return;
        }
    }
    OrderedJson body = OrderedJson::object({{QStringLiteral("id"), id},
                                            {QStringLiteral("recipient"), recipient},
                                            {QStringLiteral("at"), seconds},
                                            {QStringLiteral("text"), text}});
    co_await d->request(QStringLiteral("v2/reminders"), kPost, std::move(body));
}

QCoro::Task<QList<FriendReminder>> fetchReminders(ImplPtr d)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/reminders"), kGet, std::nullopt);
    QList<QJsonObject> items;
    // A missing or mistyped list reads as an empty array, and entries that are not objects are
    // skipped, so neither fails the call.
    for (const QJsonValue &item : reply.value(QStringLiteral("reminders")).toArray()) {
        if (item.isObject())
            items.append(item.toObject());
    }
    // exchange() handles only moments, groupMoments and moment, so reminders need this step of
    // their own. It has to come before FriendReminder::fromJson(), which reads the entries as they
    // are by then.
    if (MessageSealer *sealer = d->sealer; sealer && !items.isEmpty())
        co_await sealer->openReminders(items);
    QList<FriendReminder> reminders;
    for (const QJsonObject &item : items)
        reminders.append(FriendReminder::fromJson(item));
    co_return reminders;
}

QCoro::Task<QList<PersonResult>> searchPeople(ImplPtr d, QString query)
{
    // A space becomes "+" in the query. A typed plus is already "%2B" by then, so the two stay
    // distinct: " ann + bo " turns into "ann+%2B+bo".
    QByteArray encoded = QUrl::toPercentEncoding(query.trimmed());
    encoded.replace("%20", "+");
    const QJsonObject reply =
        co_await d->request(QStringLiteral("v2/people?q=") + QString::fromLatin1(encoded), kGet, std::nullopt);
    const QJsonValue people = reply.value(QStringLiteral("people"));
    QList<PersonResult> results;
    // A missing or null list means no results, while a value of another type is treated as a
    // malformed reply.
    if (people.isUndefined() || people.isNull())
        co_return results;
    if (!people.isArray())
        wire::malformed();
    for (const QJsonValue &item : people.toArray()) {
        // One bad entry counts against the whole reply, unlike in fetchReminders(), where such
        // entries are skipped.
        if (!item.isObject())
            wire::malformed();
        PersonResult person(item.toObject());
        person.check();
        results.append(std::move(person));
    }
    co_return results;
}

QCoro::Task<std::optional<QString>> readHandle(ImplPtr d)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/handle"), kGet, std::nullopt);
    co_return wire::text(reply, QStringLiteral("handle"));
}

QCoro::Task<QString> writeHandle(ImplPtr d, QString handle)
{
    OrderedJson body = OrderedJson::object({{QStringLiteral("handle"), handle}});
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/handle"), kPut, std::move(body));
    // Returns the handle named in the reply, not the one passed in, so the caller sees what the
    // relay reports.
    co_return wire::requiredText(reply, QStringLiteral("handle"));
}

// Maps each user to the text values listed for them. {"ab1": {"main": "x", "old": 5}, "cd2": {}}
// gives {"AB1": {"main": "x"}}: values that are not text are left out, and so is a user with
// nothing left.
QCoro::Task<QMap<QString, QMap<QString, QString>>> readAvatarIndex(ImplPtr d)
{
    const RawReply reply = co_await d->binary(QStringLiteral("v2/avatars"), kGet, std::nullopt, {});
    // binary() returns error replies as normal results, so the status must be checked before the
    // body is read.
    if (reply.status != 200)
        throw RelayClient::problem(reply);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // A body that does not parse gives a null document, so this one test refuses both broken JSON
    // and a top-level array.
    if (!document.isObject())
        throw ZqFailure(ZqFailure::unreadable());
    QMap<QString, QMap<QString, QString>> index;
    const QJsonObject users = document.object();
    for (auto user = users.begin(); user != users.end(); ++user) {
        if (!user.value().isObject())
            continue;
        QMap<QString, QString> poses;
        const QJsonObject pairs = user.value().toObject();
        for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
            if (pair.value().isString())
                poses.insert(pair.key(), pair.value().toString());
        }
        // Users are stored in upper case, so a lookup must use the same form; readAvatar()
        // lower-cases the user for its path instead.
        if (!poses.isEmpty())
            index.insert(user.key().toUpper(), poses);
    }
    co_return index;
}

QCoro::Task<std::optional<QByteArray>> readAvatar(ImplPtr d, QString user, QString slot)
{
    // User "AB1" with slot "main" gives "v2/avatar/ab1/main". If segment() refuses either part,
    // the failure belongs to this task and comes out where it is awaited.
    const QString path =
        QStringLiteral("v2/avatar/") + RelayClient::segment(user.toLower()) + QLatin1Char('/') + RelayClient::segment(slot);
    const RawReply reply = co_await d->binary(path, kGet, std::nullopt, {});
    // 404 is the one error status taken as an ordinary answer here, meaning no picture. Others
    // become a ZqFailure.
    if (reply.status == 404)
        co_return std::nullopt;
    if (reply.status != 200)
        throw RelayClient::problem(reply);
    co_return reply.body;
}

QCoro::Task<QString> writeAvatar(ImplPtr d, QString slot, QByteArray bytes)
{
    const QString path = QStringLiteral("v2/avatar/") + RelayClient::segment(slot);
    QList<QPair<QByteArray, QByteArray>> headers;
    // binary() sets no content type of its own, so the upload has to name it.
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
    const RawReply reply = co_await d->binary(path, kPut, bytes, std::move(headers));
    if (reply.status != 200)
        throw RelayClient::problem(reply);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject())
        throw ZqFailure(ZqFailure::unreadable());
    co_return wire::requiredText(document.object(), QStringLiteral("sha"));
}

QCoro::Task<void> removeAvatar(ImplPtr d)
{
    // The slot is fixed to main. A status other than 200 throws, so a 404 or 204 counts as a
    // failure too.
    const RawReply reply = co_await d->binary(QStringLiteral("v2/avatar/main"), kDelete, std::nullopt, {});
    if (reply.status != 200)
        throw RelayClient::problem(reply);
}

QCoro::Task<QJsonObject> readKeys(ImplPtr d)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/keys"), kGet, std::nullopt);
    // A missing "keys" field gives an empty object, so callers can't tell it from one that is
    // there but empty.
    co_return reply.value(QStringLiteral("keys")).toObject();
}

QCoro::Task<std::optional<QJsonObject>> readKeyBackup(ImplPtr d)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/keys/backup"), kGet, std::nullopt);
    const QJsonValue backup = reply.value(QStringLiteral("backup"));
    // Here absence stays visible: a missing or null backup gives nullopt, while an empty object is
    // returned as a backup.
    if (!backup.isObject())
        co_return std::nullopt;
    co_return backup.toObject();
}

QCoro::Task<DeviceList> readDevices(ImplPtr d)
{
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/devices"), kGet, std::nullopt);
    co_return DeviceList::fromJson(reply);
}

// Awaits the exchange and drops its reply, for calls where not throwing is the whole result.
QCoro::Task<void> requestOnly(ImplPtr d, QString path, QByteArray method, std::optional<OrderedJson> body)
{
    co_await d->request(std::move(path), std::move(method), std::move(body));
}

// The path is built inside the task, so an identifier that cannot be a segment fails where it is awaited.
using PathOf = std::function<QString()>;

// path() runs before the request is made, so a refused identifier means nothing is sent. The
// lambda brings its own copy of the id.
QCoro::Task<QJsonObject> requestAt(ImplPtr d, PathOf path, QByteArray method, std::optional<OrderedJson> body)
{
    co_return co_await d->request(path(), std::move(method), std::move(body));
}

// For deletes that the relay answers with a snapshot; no body is sent.
QCoro::Task<Snapshot> snapshotAt(ImplPtr d, PathOf path, QByteArray method)
{
    co_return co_await d->snapshotOf(path(), std::move(method), std::nullopt);
}

QCoro::Task<void> requestOnlyAt(ImplPtr d, PathOf path, QByteArray method)
{
    co_await d->request(path(), std::move(method), std::nullopt);
}

// saveBody() runs inside the task, so anything it throws reaches the awaiting caller like a failed
// request.
QCoro::Task<Snapshot> saveProfileBody(ImplPtr d, Profile profile, QJsonObject changes)
{
    co_return co_await d->snapshotOf(QStringLiteral("v2/profile"), kPut, profile.saveBody(changes));
}

// Serves the calls whose reply carries a "parties" list: starting, inviting and responding.
QCoro::Task<QList<WatchParty>> partiesOf(ImplPtr d, PathOf path, OrderedJson body)
{
    const QJsonObject reply = co_await d->request(path(), kPost, std::move(body));
    co_return WatchParty::listFrom(reply.value(QStringLiteral("parties")));
}

QCoro::Task<WatchIceReply> readWatchIce(ImplPtr d)
{
    // Read before the request, so the token fetch is included. Started at 100.0 and arrived at
    // 100.4 gives a round trip of 0.4.
    const double started = d->clock.now();
    const QJsonObject reply = co_await d->request(QStringLiteral("v2/watch/ice"), kGet, std::nullopt);
    const double arrived = d->clock.now();
    // One clock reading serves both as the local time given to WatchIce::fromJson() and as the end
    // of the round trip, so the two agree.
    co_return WatchIceReply{WatchIce::fromJson(reply, wire::localAt(arrived)), arrived - started};
}

} // namespace

// Sync and presence.

QCoro::Task<Snapshot> RelayClient::sync()
{
    // The task holds the shared state, not this client, and can finish after the client is gone.
    return _d->sync();
}

QCoro::Task<Snapshot> RelayClient::registerProfile(OrderedJson profile)
{
    return _d->snapshotOf(QStringLiteral("v2/register"), kPost, std::move(profile));
}

QCoro::Task<Snapshot> RelayClient::offline()
{
    // The body is an empty JSON object, not an absent body.
    return _d->snapshotOf(QStringLiteral("v2/offline"), kPost, OrderedJson::object());
}

// Moments.

QCoro::Task<void> RelayClient::send(QString gesture, QString id, QString recipient, QString text, QString tone,
                                    std::optional<QString> surprise)
{
    return sendMoment(_d, std::move(gesture), std::move(id), std::move(recipient), std::move(text), std::move(tone),
                      std::move(surprise));
}

QCoro::Task<void> RelayClient::sendCircle(QString circle, QString gesture, QString id, QString text)
{
    return sendCircleMoment(_d, std::move(circle), std::move(gesture), std::move(id), std::move(text));
}

QCoro::Task<bool> RelayClient::sealHistory(QString charge, OrderedJson envelope, QString id, QString kind)
{
    // The envelope comes ready-made from the caller, so this path asks neither the sealer nor
    // mustBeUnlocked().
    return postSealedHistory(_d, OrderedJson::object({{QStringLiteral("kind"), kind},
                                                      {QStringLiteral("id"), id},
                                                      {QStringLiteral("envelope"), std::move(envelope)},
                                                      {QStringLiteral("charge"), charge}}));
}

// Reminders.

QCoro::Task<void> RelayClient::remindFriend(QDateTime at, QString recipient, QString id, QString text)
{
    return postReminder(_d, std::move(at), std::move(recipient), std::move(id), std::move(text));
}

QCoro::Task<QList<FriendReminder>> RelayClient::reminders()
{
    return fetchReminders(_d);
}

QCoro::Task<QJsonObject> RelayClient::reminderDone(QString id)
{
    // For id "7" the path is v2/reminders/7/done. The reply object is returned unread.
    return requestAt(
        _d, [id] { return QStringLiteral("v2/reminders/") + segment(id) + QStringLiteral("/done"); }, kPost,
        OrderedJson::object());
}

// Friends and people.

QCoro::Task<Snapshot> RelayClient::connectCode(QString code)
{
    // Connecting sends partner as false whether by code, handle or email; setChatPreference() is
    // the call that takes it as an argument.
    return _d->snapshotOf(QStringLiteral("v2/connect"), kPost,
                          OrderedJson::object({{QStringLiteral("code"), code}, {QStringLiteral("partner"), false}}));
}

QCoro::Task<Snapshot> RelayClient::connectHandle(QString handle)
{
    // Shares its endpoint with connectEmail(); the field name, handle or email, tells the two
    // apart. Spaces around the handle are removed first.
    return _d->snapshotOf(
        QStringLiteral("v2/friends"), kPost,
        OrderedJson::object({{QStringLiteral("handle"), handle.trimmed()}, {QStringLiteral("partner"), false}}));
}

QCoro::Task<Snapshot> RelayClient::connectEmail(QString email)
{
    return _d->snapshotOf(QStringLiteral("v2/friends"), kPost,
                          OrderedJson::object({{QStringLiteral("email"), email}, {QStringLiteral("partner"), false}}));
}

QCoro::Task<Snapshot> RelayClient::answerRequest(QString id, QString decision)
{
    return _d->snapshotOf(QStringLiteral("v2/requests"), kPost,
                          OrderedJson::object({{QStringLiteral("id"), id}, {QStringLiteral("decision"), decision}}));
}

QCoro::Task<Snapshot> RelayClient::disconnect(QString id)
{
    // The delete itself is answered with a snapshot, which the caller gets without a further sync.
    return snapshotAt(_d, [id] { return QStringLiteral("v2/connections/") + segment(id); }, kDelete);
}

QCoro::Task<void> RelayClient::block(QString id, std::optional<QString> reason)
{
    OrderedJson body = OrderedJson::object({{QStringLiteral("id"), id}});
    // Left out when absent, so the relay does not receive a null reason.
    if (reason)
        body.insert(QStringLiteral("reason"), *reason);
    return requestOnly(_d, QStringLiteral("v2/block"), kPost, std::move(body));
}

QCoro::Task<Snapshot> RelayClient::setNickname(QString id, QString nickname)
{
    return _d->snapshotOf(QStringLiteral("v2/nicknames"), kPut,
                          OrderedJson::object({{QStringLiteral("id"), id}, {QStringLiteral("nickname"), nickname}}));
}

QCoro::Task<Snapshot> RelayClient::setChatPreference(bool partner, bool pinned, QString target)
{
    // Both flags go out on every call, so a caller changing one must pass the present value of the
    // other: to pin a chat already marked partner, pass true for both. The kind is fixed to
    // "friend".
    return _d->snapshotOf(QStringLiteral("v2/chat-preferences"), kPut,
                          OrderedJson::object({{QStringLiteral("kind"), QStringLiteral("friend")},
                                               {QStringLiteral("target"), target},
                                               {QStringLiteral("partner"), partner},
                                               {QStringLiteral("pinned"), pinned}}));
}

QCoro::Task<QList<PersonResult>> RelayClient::findPeople(QString query)
{
    return searchPeople(_d, std::move(query));
}

QCoro::Task<std::optional<QString>> RelayClient::myHandle()
{
    return readHandle(_d);
}

QCoro::Task<QString> RelayClient::setHandle(QString handle)
{
    return writeHandle(_d, std::move(handle));
}

// Profile and circles.

QCoro::Task<Snapshot> RelayClient::saveProfile(Profile profile, QJsonObject changes)
{
    return saveProfileBody(_d, std::move(profile), std::move(changes));
}

QCoro::Task<Snapshot> RelayClient::saveCircle(OrderedJson circle)
{
    return _d->snapshotOf(QStringLiteral("v2/circles"), kPut, std::move(circle));
}

QCoro::Task<Snapshot> RelayClient::removeCircle(QString id)
{
    return snapshotAt(_d, [id] { return QStringLiteral("v2/circles/") + segment(id); }, kDelete);
}

// Avatars.

QCoro::Task<QMap<QString, QMap<QString, QString>>> RelayClient::avatarIndex()
{
    return readAvatarIndex(_d);
}

QCoro::Task<std::optional<QByteArray>> RelayClient::fetchAvatar(QString user, QString slot)
{
    return readAvatar(_d, std::move(user), std::move(slot));
}

QCoro::Task<QString> RelayClient::putAvatar(QString slot, QByteArray bytes)
{
    return writeAvatar(_d, std::move(slot), std::move(bytes));
}

QCoro::Task<void> RelayClient::deleteAvatar()
{
    return removeAvatar(_d);
}

// Keys, backup, linking, devices, account.

QCoro::Task<QJsonObject> RelayClient::keys()
{
    return readKeys(_d);
}

QCoro::Task<QJsonObject> RelayClient::publishKeys(QString enc, QString kid, QString sig)
{
    // The three arguments are all plain strings, so the compiler will not notice a mix-up; callers
    // pass them as enc, kid, sig.
    return _d->request(QStringLiteral("v2/keys"), kPut,
                       OrderedJson::object({{QStringLiteral("kid"), kid},
                                            {QStringLiteral("enc"), enc},
                                            {QStringLiteral("sig"), sig}}));
}

QCoro::Task<std::optional<QJsonObject>> RelayClient::keyBackup()
{
    return readKeyBackup(_d);
}

QCoro::Task<QJsonObject> RelayClient::saveKeyBackup(OrderedJson backup)
{
    // Wrapped under the same "backup" key that readKeyBackup() looks for.
    return _d->request(QStringLiteral("v2/keys/backup"), kPut,
                       OrderedJson::object({{QStringLiteral("backup"), std::move(backup)}}));
}

QCoro::Task<QJsonObject> RelayClient::deviceLink(QString action, QString lookup, std::optional<QString> tempPub,
                                                 std::optional<OrderedJson> payload)
{
    OrderedJson body = OrderedJson::object({{QStringLiteral("action"), action}, {QStringLiteral("lookup"), lookup}});
    if (tempPub)
        body.insert(QStringLiteral("tempPub"), *tempPub);
    // Added only when given, like tempPub. The payload is moved out of its optional, so it must
    // not be read after this.
    if (payload)
        body.insert(QStringLiteral("payload"), std::move(*payload));
    return _d->request(QStringLiteral("v2/devices/link"), kPost, std::move(body));
}

QCoro::Task<DeviceList> RelayClient::devices()
{
    return readDevices(_d);
}

QCoro::Task<void> RelayClient::removeDevice(QString id)
{
    return requestOnlyAt(_d, [id] { return QStringLiteral("v2/devices/") + segment(id); }, kDelete);
}

QCoro::Task<void> RelayClient::deleteAccount()
{
    // Only asks the relay; the revision and kept snapshot in this client stay as they are.
    return requestOnly(_d, QStringLiteral("v2/account"), kDelete, std::nullopt);
}

// Watch parties.

QCoro::Task<QList<WatchParty>> RelayClient::startWatchParty(QStringList invite, QString id)
{
    // The id travels in the body as given, while the calls on an existing party put it,
    // lower-cased, into the path.
    return partiesOf(_d, [] { return QStringLiteral("v2/watch"); },
                     OrderedJson::object({{QStringLiteral("id"), id}, {QStringLiteral("invite"), idList(invite)}}));
}

QCoro::Task<QList<WatchParty>> RelayClient::inviteToWatchParty(QString id, QStringList invite)
{
    // For id "A1" the path is v2/watch/a1/invite. An empty id fails at the await and sends
    // nothing.
    return partiesOf(_d, [id] { return QStringLiteral("v2/watch/") + segment(id.toLower()) + QStringLiteral("/invite"); },
                     OrderedJson::object({{QStringLiteral("invite"), idList(invite)}}));
}

QCoro::Task<QList<WatchParty>> RelayClient::answerWatchParty(QString id, QString decision)
{
    return partiesOf(_d, [id] { return QStringLiteral("v2/watch/") + segment(id.toLower()) + QStringLiteral("/respond"); },
                     OrderedJson::object({{QStringLiteral("decision"), decision}}));
}

QCoro::Task<QJsonObject> RelayClient::endWatchParty(QString id)
{
    // Gives back the raw reply object instead of a party list, hence requestAt() and not
    // partiesOf().
    return requestAt(
        _d, [id] { return QStringLiteral("v2/watch/") + segment(id.toLower()) + QStringLiteral("/end"); }, kPost,
        OrderedJson::object());
}

QCoro::Task<WatchIceReply> RelayClient::watchIce()
{
    return readWatchIce(_d);
}

} // namespace zq
