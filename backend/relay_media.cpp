// Avatar pictures (raw PNG exchanges) and watch parties.

#include "backend/relay_service.h"

#include "backend/relay_util.h"
#include "backend/secrets.h"
#include "backend/sync_hub.h"

#include <QDateTime>
#include <QTimer>

namespace zq::backend {

using namespace relay;

namespace {

// Stores avatar pictures and runs watch parties. A picture is accepted on the strength of its PNG
// header and kept with its SHA-256, which the index lists so that an app can tell which pictures
// changed. A party is a row in parties plus a row in party_members for each person, whose state is
// invited, joined, declined or left. Handlers that change a party write first and then wake its
// members through the hub; answering and ending also call partyChanged, which lets realtime
// channels close. The party's twelve hours are applied by comparing created_at in queries.
constexpr int kMaxPeople = 8;
// The poses the app uploads: "main" and those its gestures show.
const QStringList kSlots{QStringLiteral("main"), QStringLiteral("wave"), QStringLiteral("hug"),
                         QStringLiteral("heart"), QStringLiteral("sleep"), QStringLiteral("cheer")};
constexpr double kPartyLifetime = 12 * 3600;

// Needs four bytes from `at` on; pictureFits checks the size before it calls. The quint8 cast
// matters where char is signed: a byte of 0x80 would otherwise become negative and set all the
// higher bits. The bytes 00 00 02 00 give 512.
quint32 bigEndian(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// A PNG whose header (the first chunk, IHDR) states sides and a depth every app can decode
// cheaply: what the picture normaliser makes, and nothing that would cost a friend's app more.
bool pictureFits(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // 33 bytes are the 8 of the signature plus one whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of checksum. The length at offset 8 must therefore be 13 and the type at 12 IHDR,
    // which makes the fixed offsets below valid.
    if (png.size() < 33 || !png.startsWith(signature) || bigEndian(png, 8) != 13 || png.mid(12, 4) != "IHDR")
        return false;
    const quint32 width = bigEndian(png, 16);
    const quint32 height = bigEndian(png, 20);
    const int depth = quint8(png[24]);
    // The sides stay unsigned, so a value with the top bit set counts as too large and not as
    // negative. A depth of 16 bits is refused, while 1, 2, 4 and 8 pass.
    return width >= 1 && height >= 1 && width <= quint32(BackendLimits::pictureSide)
        && height <= quint32(BackendLimits::pictureSide) && depth <= 8;
}

HttpResponse noPicture()
{
    return HttpResponse::json(404, R"({"error":"There is no picture.","reason":"not_found"})");
}

} // namespace

std::optional<HttpResponse> RelayService::avatarIndex(Call &call)
{
    const QString user = call.user();
    QStringList people{_ctx.db.value(QStringLiteral("SELECT id FROM users WHERE id = ?"), {user}).toString()};
    people += friendsOf(user);
    people += circlePeopleOf(user);
    QJsonObject index;
    QSet<QString> seen;
    for (const QString &person : people) {
        if (seen.contains(idKey(person)))
            continue;
        seen.insert(idKey(person));
        QJsonObject poses;
        for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT slot, sha FROM avatars WHERE user_id = ? ORDER BY slot"), {person}))
            poses.insert(row[0].toString(), row[1].toString());
        // People without pictures are left out, so a missing entry means there is nothing to
        // fetch.
        if (!poses.isEmpty())
            index.insert(person, poses);
    }
    return ok(index);
}

std::optional<HttpResponse> RelayService::fetchAvatar(Call &call)
{
    const QString owner = call.args.value(0);
    const QString slot = call.args.value(1);
    // Someone the caller may not see has no picture as far as the caller can tell.
    if (!canSee(call.user(), owner))
        return noPicture();
    const Row row = _ctx.db.row(QStringLiteral("SELECT png, sha FROM avatars WHERE user_id = ? AND slot = ?"), {owner, slot});
    if (row.isEmpty())
        return noPicture();
    HttpResponse response;
    response.status = 200;
    // The ETag is the stored sha in quotes, the same value avatarIndex lists for this pose.
    response.headers = {{"Content-Type", "image/png"}, {"ETag", "\"" + row[1].toString().toLatin1() + "\""}};
    response.body = row[0].toByteArray();
    return response;
}

std::optional<HttpResponse> RelayService::putAvatar(Call &call)
{
    const QString slot = call.args.value(0);
    if (!kSlots.contains(slot))
        refuse(400, QStringLiteral("Pictures are kept only for the poses main, wave, hug, heart, sleep and cheer."),
               QStringLiteral("bad_slot"));
    const QByteArray type = call.request.header("content-type").toLower();
    if (!type.startsWith("image/png"))
        refuse(415, QStringLiteral("Pictures are sent as PNG."), QStringLiteral("unsupported_media_type"));
    const QByteArray &png = call.request.body;
    if (png.size() > BackendLimits::pictureBytes)
        refuse(413, QStringLiteral("That picture is too large."), QStringLiteral("too_large"));
    // pictureFits tests the signature too; it is tested here first so that a file of another kind
    // gets its own message, apart from a PNG with the wrong size or depth.
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        refuse(400, QStringLiteral("That picture is not a PNG image."), QStringLiteral("bad_picture"));
    if (!pictureFits(png))
        refuse(400, QStringLiteral("That picture must be a PNG of at most %1 × %1 pixels with 8 bits a channel.").arg(BackendLimits::pictureSide),
               QStringLiteral("bad_picture"));
    // The pose being replaced is left out of the sum, since its old picture goes. With 500 KB in
    // other poses, replacing a 300 KB picture by one of 400 KB counts as 900 KB, not 1200.
    // COALESCE gives 0 when there are no other poses.
    const qint64 others = _ctx.db.value(QStringLiteral("SELECT COALESCE(SUM(LENGTH(png)), 0) FROM avatars WHERE user_id = ? AND slot <> ?"),
                                        {call.user(), slot})
                              .toLongLong();
    if (others + png.size() > BackendLimits::picturesBytesPerUser)
        refuse(413, QStringLiteral("Your pictures together are too large."), QStringLiteral("too_large"));
    const QString sha = QString::fromLatin1(sha256(png).toHex());
    _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO avatars (user_id, slot, sha, png, updated_at) VALUES (?, ?, ?, ?, ?)"),
                 {call.user(), slot, sha, png, nowSeconds()});
    return ok({{QStringLiteral("sha"), sha}});
}

std::optional<HttpResponse> RelayService::deleteAvatar(Call &call)
{
    const QString slot = call.args.value(0);
    // Without its main picture a user has none: the poses would otherwise still show.
    const int removed = slot == QLatin1String("main")
        ? _ctx.db.exec(QStringLiteral("DELETE FROM avatars WHERE user_id = ?"), {call.user()})
        : _ctx.db.exec(QStringLiteral("DELETE FROM avatars WHERE user_id = ? AND slot = ?"), {call.user(), slot});
    // Deleting a picture that does not exist is no error: it answers deleted false.
    return ok({{QStringLiteral("deleted"), removed > 0}});
}

// Lists the open parties in which the user is invited or joined, so a party they left or declined
// disappears from their own list. The other members are filtered the same way.
QJsonArray RelayService::partiesFor(const QString &userId)
{
    QJsonArray parties;
    // Lifetime is measured from the creation, whatever happens in the party since: one created at
    // 100000 is listed until just before 143200, because 12 × 3600 = 43200 and the comparison is
    // strict.
    const double since = nowSeconds() - kPartyLifetime;
    for (const Row &party : _ctx.db.rows(QStringLiteral("SELECT p.id, p.host, p.max_people, p.created_at, m.state FROM parties p "
                                                        "JOIN party_members m ON m.party_id = p.id WHERE m.user_id = ? AND p.ended = 0 "
                                                        "AND p.created_at > ? AND m.state IN ('invited', 'joined') ORDER BY p.created_at"),
                                         {userId, since})) {
        QJsonArray members;
        for (const Row &member : _ctx.db.rows(QStringLiteral("SELECT user_id, state FROM party_members WHERE party_id = ? "
                                                             "AND state IN ('invited', 'joined') ORDER BY position"),
                                              {party[0]}))
            members.append(QJsonObject{{QStringLiteral("id"), member[0].toString()}, {QStringLiteral("state"), member[1].toString()}});
        parties.append(QJsonObject{{QStringLiteral("id"), party[0].toString()},
                                   {QStringLiteral("host"), party[1].toString()},
                                   {QStringLiteral("maxPeople"), party[2].toInt()},
                                   {QStringLiteral("me"), party[4].toString()},
                                   {QStringLiteral("members"), members},
                                   {QStringLiteral("createdAt"), party[3].toDouble()}});
    }
    return parties;
}

namespace {

// Takes members in any state, so those who declined or left are woken as well and the change
// reaches everyone who had a place in the party.
QStringList partyMembers(Database &db, const QString &partyId)
{
    QStringList out;
    for (const Row &row : db.rows(QStringLiteral("SELECT user_id FROM party_members WHERE party_id = ?"), {partyId}))
        out.append(row[0].toString());
    return out;
}

} // namespace

// Marks each person invited (a joined member stays joined) and refuses when the Couch would be over full.
void RelayService::invitePeople(const QString &partyId, const QStringList &invite, const QString &skip)
{
    // New rows continue the count of existing ones, whatever their state: with three rows, the
    // next new person gets position 3 and the one after 4. People who already have a row keep
    // their position.
    int position = _ctx.db.value(QStringLiteral("SELECT COUNT(*) FROM party_members WHERE party_id = ?"), {partyId}).toInt();
    for (const QString &person : invite) {
        if (!skip.isEmpty() && sameId(person, skip))
            continue;
        // Someone who declined or left is invited again through this update. No changed row means
        // either a joined member, who is left alone, or a person without a row; the SELECT tells
        // the two apart, and only the second is inserted.
        const int changed = _ctx.db.exec(QStringLiteral("UPDATE party_members SET state = 'invited' WHERE party_id = ? AND user_id = ? AND state <> 'joined'"),
                                         {partyId, person});
        if (changed == 0 && _ctx.db.row(QStringLiteral("SELECT 1 FROM party_members WHERE party_id = ? AND user_id = ?"), {partyId, person}).isEmpty())
            _ctx.db.exec(QStringLiteral("INSERT INTO party_members (party_id, user_id, state, position) VALUES (?, ?, 'invited', ?)"),
                         {partyId, canonicalUser(person), position++});
    }
    // Counting after the writes means that people who were already invited or joined count once.
    // Five joined and three invited make 8 and pass; a ninth is refused. Both callers commit only
    // after this returns, so a refusal leaves before their commit.
    if (_ctx.db.value(QStringLiteral("SELECT COUNT(*) FROM party_members WHERE party_id = ? AND state IN ('invited', 'joined')"), {partyId}).toInt() > kMaxPeople)
        refuse(400, QStringLiteral("The Couch has room for 8."), QStringLiteral("party_full"));
}

std::optional<HttpResponse> RelayService::startParty(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    // At most seven can be invited in one request, as the caller takes the eighth place.
    const QStringList invite = idList(call.body, QStringLiteral("invite"), kMaxPeople - 1);
    const Row existing = _ctx.db.row(QStringLiteral("SELECT host, ended FROM parties WHERE id = ?"), {id});
    // An id that belongs to another host and one whose party has ended get the same answer. The
    // caller's own open party passes, and the request then only adds invitations.
    if (!existing.isEmpty() && (!sameId(existing[0].toString(), user) || existing[1].toInt() != 0))
        refuse(404, QStringLiteral("That party is not open."), QStringLiteral("not_found"));
    for (const QString &person : invite) {
        if (!areFriends(user, person))
            refuse(403, QStringLiteral("You can only invite friends to the Couch."), QStringLiteral("not_friends"));
    }
    Transaction tx(_ctx.db);
    if (existing.isEmpty()) {
        _ctx.db.exec(QStringLiteral("INSERT INTO parties (id, host, max_people, created_at) VALUES (?, ?, ?, ?)"), {id, user, kMaxPeople, nowSeconds()});
        _ctx.db.exec(QStringLiteral("INSERT INTO party_members (party_id, user_id, state, position) VALUES (?, ?, 'joined', 0)"), {id, user});
    }
    // Read back so that the stored spelling of the id is used from here on, whether the party is
    // new or existed before.
    const QString partyId = _ctx.db.value(QStringLiteral("SELECT id FROM parties WHERE id = ?"), {id}).toString();
    invitePeople(partyId, invite, user);
    tx.commit();
    _ctx.hub->bump(partyMembers(_ctx.db, partyId));
    return ok({{QStringLiteral("parties"), partiesFor(user)}});
}

std::optional<HttpResponse> RelayService::inviteToParty(Call &call)
{
    const QString user = call.user();
    const QString id = call.args.value(0);
    const QStringList invite = idList(call.body, QStringLiteral("invite"), kMaxPeople - 1);
    // Any joined member may invite, not only the host; someone merely invited finds no row here.
    const Row party = _ctx.db.row(QStringLiteral("SELECT p.id FROM parties p JOIN party_members m ON m.party_id = p.id "
                                                 "WHERE p.id = ? AND p.ended = 0 AND m.user_id = ? AND m.state = 'joined'"),
                                  {id, user});
    if (party.isEmpty())
        refuse(404, QStringLiteral("That party is not open."), QStringLiteral("not_found"));
    for (const QString &person : invite) {
        if (!areFriends(user, person))
            refuse(403, QStringLiteral("You can only invite friends to the Couch."), QStringLiteral("not_friends"));
    }
    const QString partyId = party[0].toString();
    Transaction tx(_ctx.db);
    invitePeople(partyId, invite);
    tx.commit();
    _ctx.hub->bump(partyMembers(_ctx.db, partyId));
    return ok({{QStringLiteral("parties"), partiesFor(user)}});
}

std::optional<HttpResponse> RelayService::answerParty(Call &call)
{
    const QString user = call.user();
    const QString id = call.args.value(0);
    const QString decision = textField(call.body, QStringLiteral("decision"), 16, true);
    QString state;
    if (decision == QLatin1String("join"))
        state = QStringLiteral("joined");
    else if (decision == QLatin1String("decline"))
        state = QStringLiteral("declined");
    else if (decision == QLatin1String("leave"))
        state = QStringLiteral("left");
    else
        badRequest();
    // The member's state is not limited here, so someone who declined or left can still join while
    // the party is open.
    const Row party = _ctx.db.row(QStringLiteral("SELECT p.id, m.state FROM parties p JOIN party_members m ON m.party_id = p.id "
                                                 "WHERE p.id = ? AND p.ended = 0 AND p.created_at > ? AND m.user_id = ?"),
                                  {id, nowSeconds() - kPartyLifetime, user});
    if (party.isEmpty())
        refuse(404, QStringLiteral("That party has ended."), QStringLiteral("not_found"));
    const QString partyId = party[0].toString();
    Transaction tx(_ctx.db);
    // Only a person who is not yet joined needs a free place, so repeating a join in a full party
    // succeeds.
    if (state == QLatin1String("joined") && party[1].toString() != QLatin1String("joined")
        && _ctx.db.value(QStringLiteral("SELECT COUNT(*) FROM party_members WHERE party_id = ? AND state = 'joined'"), {partyId}).toInt() >= kMaxPeople)
        refuse(400, QStringLiteral("The Couch is full."), QStringLiteral("party_full"));
    _ctx.db.exec(QStringLiteral("UPDATE party_members SET state = ? WHERE party_id = ? AND user_id = ?"), {state, partyId, user});
    // After a leave or a decline, a party with at most one member left and nobody still invited is
    // over: the one left behind would otherwise sit in it alone.
    bool ended = false;
    if (state != QLatin1String("joined")) {
        // Runs after the update, so the caller's new state is counted. If one of two joined
        // members leaves, the counts are 1 and 0 and the party ends; with one person still invited
        // they are 1 and 1 and it stays open.
        const Row counts = _ctx.db.row(QStringLiteral("SELECT SUM(state = 'joined'), SUM(state = 'invited') FROM party_members WHERE party_id = ?"),
                                       {partyId});
        ended = counts[0].toInt() <= 1 && counts[1].toInt() == 0;
        if (ended)
            _ctx.db.exec(QStringLiteral("UPDATE parties SET ended = 1 WHERE id = ?"), {partyId});
    }
    tx.commit();
    // An ended party needs the repeated wake-ups of wakeAfterEnd, any other change just one. Both
    // come after the commit, so the syncs read the new state.
    if (ended)
        wakeAfterEnd(partyMembers(_ctx.db, partyId));
    else
        _ctx.hub->bump(partyMembers(_ctx.db, partyId));
    if (_ctx.partyChanged)
        _ctx.partyChanged(partyId);
    return ok({{QStringLiteral("parties"), partiesFor(user)}});
}

std::optional<HttpResponse> RelayService::endParty(Call &call)
{
    const QString user = call.user();
    const QString id = call.args.value(0);
    const Row party = _ctx.db.row(QStringLiteral("SELECT p.id, p.host FROM parties p JOIN party_members m ON m.party_id = p.id "
                                                 "WHERE p.id = ? AND m.user_id = ?"),
                                  {id, user});
    if (party.isEmpty())
        refuse(404, QStringLiteral("That party has ended."), QStringLiteral("not_found"));
    // Non-members were already told there is no such party; a member who is not the host learns
    // why the request fails. An already ended party is not refused, so the host may repeat the
    // request.
    if (!sameId(party[1].toString(), user))
        refuse(403, QStringLiteral("Only the host can end the party for everyone."), QStringLiteral("not_host"));
    _ctx.db.exec(QStringLiteral("UPDATE parties SET ended = 1 WHERE id = ?"), {party[0]});
    wakeAfterEnd(partyMembers(_ctx.db, party[0].toString()));
    if (_ctx.partyChanged)
        _ctx.partyChanged(party[0].toString());
    return ok({{QStringLiteral("ended"), true}});
}

void RelayService::wakeAfterEnd(const QStringList &members)
{
    // Members close a room only after two fresh snapshots without its party and 20 s, so their
    // syncs are woken now, and twice more while the one left behind would otherwise sit still.
    _ctx.hub->bump(members);
    SyncHub *hub = _ctx.hub.get();
    // The second wake-up, at 25 s, falls after the 20 s members wait. The hub is the timer's
    // context object, so a call still pending when the hub is destroyed is dropped and the raw
    // pointer is not used; the member list is captured by copy.
    for (int delay : {2000, 25000})
        QTimer::singleShot(delay, hub, [hub, members] { hub->bump(members); });
}

std::optional<HttpResponse> RelayService::watchIce(Call &)
{
    // On loopback the peers reach each other through their host candidates.
    return ok({{QStringLiteral("iceServers"), QJsonArray()}, {QStringLiteral("now"), QDateTime::currentMSecsSinceEpoch()}});
}

} // namespace zq::backend
