// Published keys, the key backup, devices, device linking and deleting the account.

#include "backend/relay_service.h"

#include "backend/relay_util.h"
#include "backend/secrets.h"
#include "backend/sync_hub.h"

#include "zq_core/encoding.h"

#include <QDateTime>
#include <QTimeZone>

namespace zq::backend {

using namespace relay;

namespace {

// Keeps what belongs to one account: its published keys, its key backup, its device list and the
// short-lived records that hand keys to a new device. Handlers take the user from the call, so a
// request works on the caller's own rows, and those that change several tables or rows do so
// inside a Transaction. Beside the database there is state in memory, such as _devicesSeen, which
// is cleared only after the commit. Deleting the account follows the same order: gather whom to
// wake, delete, commit, clear memory, then notify.
constexpr int kPreviousKeys = 10;
constexpr int kLinkLifetime = 10 * 60;

// Reads three neighbouring columns from `from` on, so a SELECT that uses it must keep the order
// kid, enc, sig.
QJsonObject keySet(const Row &row, int from)
{
    return QJsonObject{{QStringLiteral("kid"), row[from].toString()},
                       {QStringLiteral("enc"), row[from + 1].toString()},
                       {QStringLiteral("sig"), row[from + 2].toString()}};
}

} // namespace

std::optional<HttpResponse> RelayService::getKeys(Call &call)
{
    const QString user = call.user();
    QStringList people{_ctx.db.value(QStringLiteral("SELECT id FROM users WHERE id = ?"), {user}).toString()};
    people += friendsOf(user);
    people += circlePeopleOf(user);
    QJsonObject keys;
    QSet<QString> seen;
    for (const QString &person : people) {
        // Somebody can be both a friend and in a circle, so ids are compared through idKey and the
        // first one met is kept. An empty id comes from the users lookup above when it finds no
        // row.
        if (person.isEmpty() || seen.contains(idKey(person)))
            continue;
        seen.insert(idKey(person));
        QJsonValue current = QJsonValue::Null;
        QJsonArray previous;
        for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT kid, enc, sig, current FROM account_keys WHERE user_id = ? ORDER BY seq"), {person})) {
            if (row[3].toInt() != 0)
                current = keySet(row, 0);
            else
                previous.append(keySet(row, 0));
        }
        // Someone without any keys still gets an entry, with current null and an empty previous
        // list.
        keys.insert(person, QJsonObject{{QStringLiteral("current"), current}, {QStringLiteral("previous"), previous}});
    }
    return ok({{QStringLiteral("keys"), keys}});
}

// Publishing the key set that is already current changes nothing, so an app may send it
// repeatedly. A different set becomes the only current one, and the set it replaces joins the
// previous keys.
std::optional<HttpResponse> RelayService::putKeys(Call &call)
{
    const QString user = call.user();
    const QString kid = textField(call.body, QStringLiteral("kid"), 64, true);
    const QString enc = textField(call.body, QStringLiteral("enc"), 64, true);
    const QString sig = textField(call.body, QStringLiteral("sig"), 64, true);
    // Both lengths are checked before the decoded values are dereferenced below. Twelve bytes make
    // 12 / 3 × 4 = 16 base64url characters, hence the length asked of kid.
    if (!isBase64UrlOfLength(enc, 32) || !isBase64UrlOfLength(sig, 32) || kid.size() != 16)
        refuse(400, QStringLiteral("Those keys are not valid. Update the app and try again."), QStringLiteral("bad_keys"));
    // The key identifier is the first 12 bytes of SHA-256 over enc followed by sig.
    const QByteArray digest = sha256(*base64UrlDecode(enc) + *base64UrlDecode(sig));
    if (base64UrlEncode(digest.left(12)) != kid)
        refuse(400, QStringLiteral("Those keys are not valid. Update the app and try again."), QStringLiteral("bad_keys"));
    Transaction tx(_ctx.db);
    const Row current = _ctx.db.row(QStringLiteral("SELECT kid FROM account_keys WHERE user_id = ? AND current = 1"), {user});
    if (current.isEmpty() || current[0].toString() != kid) {
        // Every row is demoted first, so the insert leaves exactly one current row. The delete
        // clears an older row with the same kid, which exists when an app goes back to an earlier
        // set; otherwise that kid would be listed as both current and previous.
        _ctx.db.exec(QStringLiteral("UPDATE account_keys SET current = 0 WHERE user_id = ?"), {user});
        _ctx.db.exec(QStringLiteral("DELETE FROM account_keys WHERE user_id = ? AND kid = ?"), {user, kid});
        _ctx.db.exec(QStringLiteral("INSERT INTO account_keys (user_id, kid, enc, sig, current, created_at) VALUES (?, ?, ?, ?, 1, ?)"),
                     {user, kid, enc, sig, nowSeconds()});
        // Only the kPreviousKeys rows with the highest seq stay. With ten previous sets and a
        // current one, a new set makes eleven previous, and the one with the lowest seq goes.
        _ctx.db.exec(QStringLiteral("DELETE FROM account_keys WHERE user_id = ? AND current = 0 AND seq NOT IN ("
                                    "SELECT seq FROM account_keys WHERE user_id = ? AND current = 0 ORDER BY seq DESC LIMIT ?)"),
                     {user, user, kPreviousKeys});
    }
    tx.commit();
    return ok({{QStringLiteral("kid"), kid}});
}

std::optional<HttpResponse> RelayService::getBackup(Call &call)
{
    const Row row = _ctx.db.row(QStringLiteral("SELECT backup FROM key_backups WHERE user_id = ?"), {call.user()});
    // No backup is a 200 without one, never a 404.
    return ok({{QStringLiteral("backup"), row.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(parseObject(row[0]))}});
}

std::optional<HttpResponse> RelayService::putBackup(Call &call)
{
    const QJsonObject backup = objectField(call.body, QStringLiteral("backup"), 64 * 1024);
    // Only the presence and JSON type of kdf, n and c are checked; their contents are stored
    // without being interpreted.
    if (!backup.value(QStringLiteral("kdf")).isObject() || !backup.value(QStringLiteral("n")).isString()
        || !backup.value(QStringLiteral("c")).isString())
        badRequest();
    _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO key_backups (user_id, backup, updated_at) VALUES (?, ?, ?)"),
                 {call.user(), compactText(backup), nowSeconds()});
    return ok({{QStringLiteral("saved"), true}});
}

std::optional<HttpResponse> RelayService::listDevices(Call &call)
{
    QJsonArray devices;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT id, name, platform, last_seen, install_id FROM devices WHERE user_id = ? "
                                                      "ORDER BY last_seen DESC"),
                                       {call.user()})) {
        // last_seen holds seconds with a fraction: 1.5 becomes 1500 ms and is sent as
        // 1970-01-01T00:00:01.500Z. A call without an install id marks no device as current;
        // without that check it would match rows whose install_id is empty.
        devices.append(QJsonObject{
            {QStringLiteral("id"), row[0].toString()},
            {QStringLiteral("name"), row[1].toString()},
            {QStringLiteral("platform"), row[2].toString()},
            {QStringLiteral("lastSeen"), QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(row[3].toDouble() * 1000), QTimeZone::utc())
                                             .toString(Qt::ISODateWithMs)},
            {QStringLiteral("current"), !call.install.isEmpty() && row[4].toString() == call.install}});
    }
    return ok({{QStringLiteral("devices"), devices}});
}

std::optional<HttpResponse> RelayService::removeDevice(Call &call)
{
    const QString user = call.user();
    // Both columns are read before the row is deleted, because ending the session and clearing the
    // _devicesSeen entry need them afterwards.
    const Row device = _ctx.db.row(QStringLiteral("SELECT session_id, install_id FROM devices WHERE user_id = ? AND id = ?"), {user, call.args.value(0)});
    if (device.isEmpty())
        refuse(404, QStringLiteral("That device is not signed in to your account."), QStringLiteral("not_found"));
    Transaction tx(_ctx.db);
    _ctx.db.exec(QStringLiteral("DELETE FROM devices WHERE user_id = ? AND id = ?"), {user, call.args.value(0)});
    // The removed device's session ends with it.
    if (!device[0].isNull())
        _ctx.sessions.end(device[0].toString());
    tx.commit();
    _devicesSeen.remove(idKey(user) + u'|' + device[1].toString());
    return ok({{QStringLiteral("removed"), true}});
}

// Moves one link record through its steps: create stores tempPub without a payload, find reads
// tempPub, approve fills the payload, and claim takes it and deletes the record. Whether payload
// is NULL is the whole state: once it is filled, find and a second approve answer as if the code
// were unknown, and until then claim answers waiting.
std::optional<HttpResponse> RelayService::deviceLink(Call &call)
{
    const QString user = call.user();
    const QString action = textField(call.body, QStringLiteral("action"), 16, true);
    const QString lookup = textField(call.body, QStringLiteral("lookup"), 64, true);
    if (lookup.size() != 24 || !isIdentifier(lookup))
        badId();
    const double now = nowSeconds();
    // Expired records go before the lookup, so a row read below is still within its time. A code
    // created at 1000 expires at 1600: it is still found at 1600 and gone just after.
    _ctx.db.exec(QStringLiteral("DELETE FROM device_links WHERE expires_at < ?"), {now});
    const auto gone = [] {
        refuse(404, QStringLiteral("That code was not found or has expired. Check the code on your new device."), QStringLiteral("link_not_found"));
    };
    // Link records are kept per account: a lookup of another account finds nothing.
    const Row link = _ctx.db.row(QStringLiteral("SELECT temp_pub, payload FROM device_links WHERE user_id = ? AND lookup = ?"), {user, lookup});

    if (action == QLatin1String("create")) {
        const QString tempPub = textField(call.body, QStringLiteral("tempPub"), 64, true);
        if (!isBase64UrlOfLength(tempPub, 32))
            badRequest();
        _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO device_links (user_id, lookup, temp_pub, payload, expires_at) VALUES (?, ?, ?, NULL, ?)"),
                     {user, lookup, tempPub, now + kLinkLifetime});
        return ok({{QStringLiteral("expiresAt"), now + kLinkLifetime}});
    }
    if (action == QLatin1String("find")) {
        if (link.isEmpty() || !link[1].isNull())
            gone();
        return ok({{QStringLiteral("tempPub"), link[0].toString()}});
    }
    if (action == QLatin1String("approve")) {
        const QJsonObject payload = objectField(call.body, QStringLiteral("payload"), 8 * 1024);
        for (const char *key : {"epk", "n", "c"}) {
            if (!payload.value(QString::fromLatin1(key)).isString())
                badRequest();
        }
        if (link.isEmpty() || !link[1].isNull())
            gone();
        _ctx.db.exec(QStringLiteral("UPDATE device_links SET payload = ? WHERE user_id = ? AND lookup = ?"), {compactText(payload), user, lookup});
        return ok({{QStringLiteral("approved"), true}});
    }
    if (action == QLatin1String("claim")) {
        if (link.isEmpty())
            gone();
        if (link[1].isNull())
            return ok({{QStringLiteral("waiting"), true}});
        // The sealed keys are handed out once.
        _ctx.db.exec(QStringLiteral("DELETE FROM device_links WHERE user_id = ? AND lookup = ?"), {user, lookup});
        return ok({{QStringLiteral("payload"), parseObject(link[1])}});
    }
    badRequest();
}

std::optional<HttpResponse> RelayService::deleteAccount(Call &call)
{
    const QString user = call.user();
    // The people to wake are collected while the rows that name them still exist. The list may
    // repeat people and include the user.
    QStringList affected = watchersOf(user);
    Transaction tx(_ctx.db);
    // A circle the user owns goes completely, for all its members; in other people's circles only
    // the user's membership and moments are removed further down.
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT id FROM circles WHERE owner = ?"), {user})) {
        affected += circleMembers(row[0].toString());
        _ctx.db.exec(QStringLiteral("DELETE FROM circle_moments WHERE circle_id = ?"), {row[0]});
        _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE circle_id = ?"), {row[0]});
        _ctx.db.exec(QStringLiteral("DELETE FROM circles WHERE id = ?"), {row[0]});
    }
    QStringList parties;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT party_id FROM party_members WHERE user_id = ?"), {user})) {
        parties.append(row[0].toString());
        for (const Row &member : _ctx.db.rows(QStringLiteral("SELECT user_id FROM party_members WHERE party_id = ?"), {row[0]}))
            affected.append(member[0].toString());
    }
    // Hosted parties are marked ended, not deleted: the other members' rows stay, and partiesFor
    // stops listing the party.
    _ctx.db.exec(QStringLiteral("UPDATE parties SET ended = 1 WHERE host = ?"), {user});
    const QVariantList one{user};
    const QVariantList two{user, user};
    _ctx.db.exec(QStringLiteral("DELETE FROM party_members WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM circle_moments WHERE sender = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM moments WHERE sender = ? OR recipient = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM reminders WHERE sender = ? OR recipient = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM friendships WHERE user_id = ? OR friend_id = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM friend_requests WHERE sender = ? OR recipient = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM blocks WHERE blocker = ? OR blocked = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM nicknames WHERE owner = ? OR target = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM chat_preferences WHERE owner = ? OR target = ?"), two);
    _ctx.db.exec(QStringLiteral("DELETE FROM account_keys WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM key_backups WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM devices WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM device_links WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM avatars WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM profiles WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM email_codes WHERE user_id = ?"), one);
    _ctx.db.exec(QStringLiteral("DELETE FROM auth_codes WHERE user_id = ?"), one);
    _ctx.sessions.endAll(user);
    _ctx.db.exec(QStringLiteral("DELETE FROM users WHERE id = ?"), one);
    tx.commit();
    forgetProfile(user);
    forgetCircles();
    // The bar after the id keeps the prefix exact: without it, user ab would also clear the
    // entries of user abc. erase returns the next iterator, so only the other branch advances.
    for (auto it = _devicesSeen.begin(); it != _devicesSeen.end();) {
        if (it.key().startsWith(idKey(user) + u'|'))
            it = _devicesSeen.erase(it);
        else
            ++it;
    }
    // Waking and partyChanged come after the commit, so whatever they set off reads the state
    // without this account.
    _ctx.hub->bump(affected);
    for (const QString &party : parties) {
        if (_ctx.partyChanged)
            _ctx.partyChanged(party);
    }
    return ok({{QStringLiteral("deleted"), true}});
}

} // namespace zq::backend
