// Friends, requests, people, handles, the profile and circles.

#include "backend/relay_service.h"

#include "backend/relay_util.h"
#include "backend/secrets.h"
#include "backend/sync_hub.h"

#include <QDate>
#include <QTimeZone>

namespace zq::backend {

using namespace relay;

namespace {

// Passed to idList as the limit for the members a client sends. The owner is added to the circle
// afterwards, outside this limit.
constexpr int kMaxCircleMembers = 1000;

// Builds a prefix pattern for LIKE: the wildcards and the backslash are escaped, then one % is
// appended. "a_b" becomes "a\_b%", which matches "a_bc" but not "axbc". The query that uses it
// must declare ESCAPE '\', as findPeople does.
QString likePattern(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out.append(u'\\');
        out.append(c);
    }
    return out + u'%';
}

} // namespace

// Shared last step of connectCode and addFriend. It ends in one of three ways: nothing stored
// because the recipient blocked the sender, a friendship because the recipient had already asked,
// or a new open request. Both callers answer with the same snapshot reply in each case.
void RelayService::makeFriendRequest(const QString &from, const QString &to, bool partner)
{
    // sameId is used instead of ==, since one id can arrive in a different spelling from the
    // stored one.
    if (sameId(from, to))
        refuse(400, QStringLiteral("That's you! Add a friend's Vimbo ID instead."), QStringLiteral("self"));
    if (areFriends(from, to))
        refuse(400, QStringLiteral("You are already friends."), QStringLiteral("already_friends"));
    Transaction tx(_ctx.db);
    // Someone who blocked the sender never hears of the request; the sender is not told.
    if (blocked(to, from)) {
        tx.commit();
        return;
    }
    // Asking again is a deliberate change of mind about an earlier block.
    _ctx.db.exec(QStringLiteral("DELETE FROM blocks WHERE blocker = ? AND blocked = ?"), {from, to});
    // The arguments are swapped on purpose: this looks for a request running the other way, from
    // the recipient to the sender.
    const Row incoming = _ctx.db.row(QStringLiteral("SELECT id FROM friend_requests WHERE sender = ? AND recipient = ?"), {to, from});
    if (!incoming.isEmpty()) {
        // They asked first: asking back is accepting.
        _ctx.db.exec(QStringLiteral("DELETE FROM friend_requests WHERE id = ?"), {incoming[0]});
        const double now = nowSeconds();
        // A friendship is two rows, one for each direction, so that either person can be looked up
        // as user_id. Code that adds or removes a friendship must handle both rows. A row that
        // already exists is left alone.
        _ctx.db.exec(QStringLiteral("INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?), (?, ?, ?) ON CONFLICT DO NOTHING"),
                     {from, to, now, to, from, now});
    } else {
        // The partner flag is stored with the request only; the branch above, which makes the
        // friendship at once, does not use it. An insert that clashes with an existing row is
        // dropped without an error.
        _ctx.db.exec(QStringLiteral("INSERT INTO friend_requests (id, sender, recipient, partner, created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                     {randomUuid(), from, to, partner ? 1 : 0, nowSeconds()});
    }
    tx.commit();
    // Bumped after the commit, so that a snapshot built in response already contains the new rows.
    // Both people are listed because the request or friendship concerns both sides.
    _ctx.hub->bump(QStringList{from, to});
}

// Finds the owner of an invite code and hands over to makeFriendRequest. The code is trimmed and
// upper-cased first, so " ab12 " is looked up as "AB12".
std::optional<HttpResponse> RelayService::connectCode(Call &call)
{
    const QString code = textField(call.body, QStringLiteral("code"), 64, true).trimmed().toUpper();
    // An empty code skips the query and falls into the refusal below, so it can never match a
    // profile whose stored code is empty.
    const QString target = code.isEmpty() ? QString()
                                          : _ctx.db.value(QStringLiteral("SELECT user_id FROM profiles WHERE invite_code = ?"), {code}).toString();
    if (target.isEmpty())
        refuse(404, QStringLiteral("No one has that invite code. Check it and try again."), QStringLiteral("not_found"));
    // makeFriendRequest also refuses a request to oneself, but its message speaks of another kind
    // of identifier; checking here gives the wording that fits an invite code.
    if (sameId(target, call.user()))
        refuse(400, QStringLiteral("That is your own invite code. Send it to a friend instead."), QStringLiteral("self"));
    makeFriendRequest(call.user(), target, call.body.value(QStringLiteral("partner")).toBool());
    return snapshotReply(call.user());
}

// Finds the person by email or by handle, then hands over to makeFriendRequest. When the body has
// an "email" key, that decides the lookup and a handle sent along with it is ignored.
std::optional<HttpResponse> RelayService::addFriend(Call &call)
{
    QString target;
    if (call.body.contains(QStringLiteral("email"))) {
        const auto email = normalizeEmail(textField(call.body, QStringLiteral("email"), 320, true));
        // The join with profiles means that an account without a profile is not found. It gets the
        // same answer as an unknown or malformed address.
        if (email)
            target = _ctx.db.value(QStringLiteral("SELECT p.user_id FROM users u JOIN profiles p ON p.user_id = u.id WHERE u.email = ?"), {*email})
                         .toString();
        if (target.isEmpty())
            refuse(404, QStringLiteral("No one with that email address uses Vimbo Zorli yet."), QStringLiteral("not_found"));
    } else {
        QString handle = textField(call.body, QStringLiteral("handle"), 64, true).trimmed().toLower();
        // People often type the handle with its sign: "@Anna" is looked up as "anna".
        if (handle.startsWith(u'@'))
            handle.remove(0, 1);
        // Text that cannot be a handle skips the query and gets the same answer as a handle nobody
        // uses.
        if (isHandle(handle))
            target = _ctx.db.value(QStringLiteral("SELECT user_id FROM profiles WHERE handle = ?"), {handle}).toString();
        if (target.isEmpty())
            refuse(404, QStringLiteral("No one uses that Vimbo ID yet. Check it and try again."), QStringLiteral("not_found"));
    }
    makeFriendRequest(call.user(), target, call.body.value(QStringLiteral("partner")).toBool());
    return snapshotReply(call.user());
}

// Closes an open friend request. The request is first loaded with a condition on the caller's
// role, so the later steps can use the ids from the row instead of those from the body.
std::optional<HttpResponse> RelayService::answerRequest(Call &call)
{
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString decision = textField(call.body, QStringLiteral("decision"), 16, true);
    const QString user = call.user();
    Row request;
    // Accepting and declining belong to the recipient, cancelling to the sender. Without the role
    // in the query, a sender could accept their own request.
    if (decision == QLatin1String("accept") || decision == QLatin1String("decline"))
        request = _ctx.db.row(QStringLiteral("SELECT id, sender, recipient FROM friend_requests WHERE id = ? AND recipient = ?"), {id, user});
    else if (decision == QLatin1String("cancel"))
        request = _ctx.db.row(QStringLiteral("SELECT id, sender, recipient FROM friend_requests WHERE id = ? AND sender = ?"), {id, user});
    else
        badRequest();
    // Reached for an unknown id, a request already answered and a request where the caller has the
    // wrong role; the reply does not tell these apart. The code below indexes into the row and
    // needs it to be filled.
    if (request.isEmpty())
        refuse(404, QStringLiteral("That friend request is no longer open."), QStringLiteral("not_found"));
    Transaction tx(_ctx.db);
    // The request goes away for all three decisions; accepting then adds the friendship in the
    // same transaction, so the two changes are committed together.
    _ctx.db.exec(QStringLiteral("DELETE FROM friend_requests WHERE id = ?"), {request[0]});
    if (decision == QLatin1String("accept")) {
        const double now = nowSeconds();
        _ctx.db.exec(QStringLiteral("INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?), (?, ?, ?) ON CONFLICT DO NOTHING"),
                     {request[1], request[2], now, request[2], request[1], now});
    }
    tx.commit();
    _ctx.hub->bump(QStringList{request[1].toString(), request[2].toString()});
    return snapshotReply(user);
}

// Ends a friendship by deleting both of its rows. Unlike block, it leaves circles and open
// requests as they are.
std::optional<HttpResponse> RelayService::disconnect(Call &call)
{
    const QString other = call.args.value(0);
    const QString user = call.user();
    Transaction tx(_ctx.db);
    // The row count doubles as the friendship check: a normal friendship gives 2, strangers give 0
    // and lead to the refusal below.
    const int removed = _ctx.db.exec(QStringLiteral("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)"),
                                     {user, other, other, user});
    tx.commit();
    if (removed == 0)
        refuse(404, QStringLiteral("That person is not one of your friends."), QStringLiteral("not_found"));
    // The path may spell the id differently from the store, so the stored spelling is preferred.
    // The text from the path is the fallback when the user is unknown.
    _ctx.hub->bump(QStringList{user, canonicalUser(other).isEmpty() ? other : canonicalUser(other)});
    return snapshotReply(user);
}

// Records the block and cuts the direct ties between the two people in one transaction:
// friendship, requests in both directions, and membership in circles that one of them owns.
// Circles owned by someone else are not touched, so both can remain in those.
std::optional<HttpResponse> RelayService::block(Call &call)
{
    const QString user = call.user();
    const QString target = canonicalUser(idField(call.body, QStringLiteral("id")));
    const QString reason = textField(call.body, QStringLiteral("reason"), 1000);
    if (target.isEmpty())
        refuse(404, QStringLiteral("That person could not be found."), QStringLiteral("not_found"));
    if (sameId(target, user))
        refuse(400, QStringLiteral("You cannot block yourself."), QStringLiteral("self"));
    // Collects the people to bump. The loop below adds the members of each circle that loses
    // someone, since their view of that circle changes too.
    QStringList affected{user, target};
    Transaction tx(_ctx.db);
    // Blocks run one way, from the caller to the target. An empty reason is stored as NULL.
    // makeFriendRequest reads these rows to drop later requests from the target, and findPeople to
    // hide the two from each other.
    _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO blocks (blocker, blocked, reason, created_at) VALUES (?, ?, ?, ?)"),
                 {user, target, reason.isEmpty() ? QVariant() : QVariant(reason), nowSeconds()});
    _ctx.db.exec(QStringLiteral("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)"),
                 {user, target, target, user});
    _ctx.db.exec(QStringLiteral("DELETE FROM friend_requests WHERE (sender = ? AND recipient = ?) OR (sender = ? AND recipient = ?)"),
                 {user, target, target, user});
    // Neither stays in a circle the other owns.
    for (const auto &[owner, member] : {std::pair{user, target}, std::pair{target, user}}) {
        // Runs twice with the roles swapped: first the target leaves the caller's circles, then
        // the caller leaves the target's.
        for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT c.id FROM circles c JOIN circle_members m ON m.circle_id = c.id "
                                                          "WHERE c.owner = ? AND m.user_id = ?"),
                                           {owner, member})) {
            // The member list must be read before the delete, while it still includes the person
            // being removed.
            affected += circleMembers(row[0].toString());
            _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE circle_id = ? AND user_id = ?"), {row[0], member});
        }
    }
    tx.commit();
    // Cached circles still list the removed members. The cache has to be cleared before the bump,
    // or new snapshots could be built from the old lists.
    forgetCircles();
    _ctx.hub->bump(affected);
    return ok({{QStringLiteral("blocked"), true}});
}

// Sets or clears the name the caller uses for someone else. It asks for canSee rather than
// areFriends, so the check is the general visibility rule and not friendship itself.
std::optional<HttpResponse> RelayService::setNickname(Call &call)
{
    const QString user = call.user();
    const QString target = idField(call.body, QStringLiteral("id"));
    const QString nickname = textField(call.body, QStringLiteral("nickname"), 200).trimmed();
    if (!canSee(user, target))
        refuse(404, QStringLiteral("That person is not one of your friends."), QStringLiteral("not_found"));
    const QString canonical = canonicalUser(target);
    // A missing, empty or blank nickname removes the stored one, so a row never holds an empty
    // nickname.
    if (nickname.isEmpty())
        _ctx.db.exec(QStringLiteral("DELETE FROM nicknames WHERE owner = ? AND target = ?"), {user, target});
    else
        _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO nicknames (owner, target, nickname) VALUES (?, ?, ?)"),
                     {user, canonical.isEmpty() ? target : canonical, nickname});
    // Nicknames belong to their owner, so the other person is not bumped.
    _ctx.hub->bump(user);
    return snapshotReply(user);
}

// Stores the caller's own flags for the chat with a friend. "friend" is the one kind accepted, and
// the friendship must exist.
std::optional<HttpResponse> RelayService::setChatPreference(Call &call)
{
    const QString user = call.user();
    if (textField(call.body, QStringLiteral("kind"), 16, true) != QLatin1String("friend"))
        badRequest();
    const QString target = idField(call.body, QStringLiteral("target"));
    if (!areFriends(user, target))
        refuse(404, QStringLiteral("That person is not one of your friends."), QStringLiteral("not_found"));
    // Both flags are written on each call, and a missing one counts as false. Sending just
    // "pinned": true therefore also turns "partner" off.
    _ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO chat_preferences (owner, kind, target, partner, pinned) VALUES (?, 'friend', ?, ?, ?)"),
                 {user, canonicalUser(target), call.body.value(QStringLiteral("partner")).toBool() ? 1 : 0,
                  call.body.value(QStringLiteral("pinned")).toBool() ? 1 : 0});
    _ctx.hub->bump(user);
    return snapshotReply(user);
}

// Searches handles by prefix and tells the caller how they stand with each match. A query of
// unsuitable length gives an empty list, not an error.
std::optional<HttpResponse> RelayService::findPeople(Call &call)
{
    const QString user = call.user();
    QString query = call.request.query(QStringLiteral("q")).trimmed().toLower();
    // The first @ is removed wherever it stands, before the length is measured: "@ann" has 3
    // characters left and is searched, "@an" has 2 and is not.
    const qsizetype at = query.indexOf(u'@');
    if (at >= 0)
        query.remove(at, 1);
    QJsonArray people;
    if (query.size() >= 3 && query.size() <= 64) {
        // The caller is left out, and a block in either direction hides a person. Profiles whose
        // handle is NULL never match LIKE. The first value bound is the pattern; the caller's id
        // fills the other three places.
        const Rows rows = _ctx.db.rows(
            QStringLiteral("SELECT p.user_id FROM profiles p WHERE p.handle LIKE ? ESCAPE '\\' AND p.user_id <> ? AND NOT EXISTS ("
                           "SELECT 1 FROM blocks b WHERE (b.blocker = p.user_id AND b.blocked = ?) OR (b.blocker = ? AND b.blocked = p.user_id)"
                           ") ORDER BY p.handle LIMIT 20"),
            {likePattern(query), user, user, user});
        for (const Row &row : rows) {
            const QString id = row[0].toString();
            const QJsonObject data = profileData(id);
            // The first match wins: friendship, then a request from the caller ("requested"), then
            // one from the other person ("incoming").
            QString status = QStringLiteral("none");
            if (areFriends(user, id))
                status = QStringLiteral("friend");
            else if (!_ctx.db.row(QStringLiteral("SELECT 1 FROM friend_requests WHERE sender = ? AND recipient = ?"), {user, id}).isEmpty())
                status = QStringLiteral("requested");
            else if (!_ctx.db.row(QStringLiteral("SELECT 1 FROM friend_requests WHERE sender = ? AND recipient = ?"), {id, user}).isEmpty())
                status = QStringLiteral("incoming");
            // Just these fields are copied from the profile, so a search by a stranger does not
            // reveal a birthday, state or invite code.
            people.append(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("name"), data.value(QStringLiteral("name")).toString()},
                                      {QStringLiteral("handle"), data.value(QStringLiteral("handle")).toString()},
                                      {QStringLiteral("avatar"), data.value(QStringLiteral("avatar")).toObject()},
                                      {QStringLiteral("status"), status}});
        }
    }
    return ok({{QStringLiteral("people"), people}});
}

// Answers from the cached profile, which is why putHandle must drop that entry after a change.
std::optional<HttpResponse> RelayService::getHandle(Call &call)
{
    const QJsonObject data = profileData(call.user());
    return ok({{QStringLiteral("handle"), data.value(QStringLiteral("handle"))}});
}

// Claims or changes the caller's handle. It is normalised the same way as in addFriend, so
// "@Ann.Lee" is stored as "ann.lee" and is found again however it was typed.
std::optional<HttpResponse> RelayService::putHandle(Call &call)
{
    const QString user = call.user();
    QString handle = textField(call.body, QStringLiteral("handle"), 64, true).trimmed().toLower();
    if (handle.startsWith(u'@'))
        handle.remove(0, 1);
    if (!isHandle(handle))
        refuse(400, QStringLiteral("A Vimbo ID has 3 to 20 letters, numbers, dots or underscores."), QStringLiteral("invalid_handle"));
    Transaction tx(_ctx.db);
    const QString owner = _ctx.db.value(QStringLiteral("SELECT user_id FROM profiles WHERE handle = ?"), {handle}).toString();
    // Saving the handle one already has is allowed, hence the comparison with the owner.
    if (!owner.isEmpty() && !sameId(owner, user))
        refuse(400, QStringLiteral("That Vimbo ID is taken. Try another one."), QStringLiteral("handle_taken"));
    _ctx.db.exec(QStringLiteral("UPDATE profiles SET handle = ? WHERE user_id = ?"), {handle, user});
    tx.commit();
    // The cached profile must go before the bump, or snapshots built afterwards could still show
    // the old handle.
    forgetProfile(user);
    _ctx.hub->bump(watchersOf(user));
    return ok({{QStringLiteral("handle"), handle}});
}

// Replaces the stored profile with one built from the body. The handle and invite code have
// columns of their own and are not touched here.
std::optional<HttpResponse> RelayService::saveProfile(Call &call)
{
    const QString user = call.user();
    const QJsonObject &body = call.body;
    const QJsonObject current = profileData(user);
    // Starts empty, so a field that is not inserted below is lost on saving. A missing name or
    // avatar is taken from the current profile; other missing fields fall back to a default or
    // disappear. Clients therefore have to send the whole profile, and a new field needs its own
    // insert here.
    QJsonObject data;

    const QJsonValue name = body.value(QStringLiteral("name"));
    if (name.isString()) {
        const QString trimmed = name.toString().trimmed();
        if (trimmed.isEmpty())
            badRequest(QStringLiteral("Please enter a name."));
        if (trimmed.size() > 200)
            badRequest(QStringLiteral("That name is too long."));
        data.insert(QStringLiteral("name"), trimmed);
    } else if (name.isUndefined() || name.isNull()) {
        // A missing or null name keeps the current one, while an empty string is refused above.
        data.insert(QStringLiteral("name"), current.value(QStringLiteral("name")));
    } else {
        badRequest();
    }
    const QJsonValue avatar = body.value(QStringLiteral("avatar"));
    if (avatar.isObject())
        data.insert(QStringLiteral("avatar"), objectField(body, QStringLiteral("avatar"), 16 * 1024));
    else if (avatar.isUndefined() || avatar.isNull())
        data.insert(QStringLiteral("avatar"), current.value(QStringLiteral("avatar")));
    else
        badRequest();
    // toBool gives false for a missing value and for one that is not a boolean, so the string
    // "true" also switches a flag off.
    for (const char *flag : {"paused", "privatePreview", "shareOnline", "nameChosen"})
        data.insert(QString::fromLatin1(flag), body.value(QString::fromLatin1(flag)).toBool());
    data.insert(QStringLiteral("state"), textField(body, QStringLiteral("state"), 64).isEmpty()
                                             ? QStringLiteral("Awake")
                                             : textField(body, QStringLiteral("state"), 64));
    const QJsonValue until = body.value(QStringLiteral("stateUntil"));
    // Missing and null are accepted and become 0 below; text, booleans, arrays and objects are
    // refused.
    if (!until.isUndefined() && !until.isNull() && !until.isDouble())
        badRequest();
    data.insert(QStringLiteral("stateUntil"), until.isDouble() && std::isfinite(until.toDouble()) ? until.toDouble() : 0.0);
    QJsonArray recipients;
    for (const QString &id : idList(body, QStringLiteral("stateRecipients"), 1000))
        recipients.append(id);
    data.insert(QStringLiteral("stateRecipients"), recipients);
    // An empty or missing text leaves the key out, which clears an earlier value because the whole
    // object is replaced.
    for (const char *key : {"availability", "mood"}) {
        const QString text = textField(body, QString::fromLatin1(key), 64);
        if (!text.isEmpty())
            data.insert(QString::fromLatin1(key), text);
    }
    const QJsonValue month = body.value(QStringLiteral("birthdayMonth"));
    const QJsonValue day = body.value(QStringLiteral("birthdayDay"));
    // A birthday is stored only when both month and day are numbers. toInt(0) turns a fraction
    // such as 2.5 into 0, which is no valid month or day, so it is refused together with dates
    // like 30 February.
    if (month.isDouble() && day.isDouble()) {
        const int m = month.toInt(0);
        const int d = day.toInt(0);
        // Any year that has the 29th of February.
        if (!QDate(2024, m, d).isValid() || month.toDouble() != m || day.toDouble() != d)
            badRequest(QStringLiteral("That birthday is not a real date."));
        QString zone = textField(body, QStringLiteral("birthdayTimeZone"), 64);
        // An unknown time zone does not fail the save; the birthday is then kept in UTC.
        if (zone.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zone.toUtf8()))
            zone = QStringLiteral("UTC");
        data.insert(QStringLiteral("birthdayMonth"), m);
        data.insert(QStringLiteral("birthdayDay"), d);
        data.insert(QStringLiteral("birthdayTimeZone"), zone);
    } else if (!(month.isUndefined() || month.isNull()) || !(day.isUndefined() || day.isNull())) {
        // Reached when month and day are not both numbers and at least one was sent. A value of
        // the wrong type is refused, but a month of 5 without a day passes, and the profile is
        // saved without a birthday.
        if (!month.isDouble() && !month.isUndefined() && !month.isNull())
            badRequest();
        if (!day.isDouble() && !day.isUndefined() && !day.isNull())
            badRequest();
    }
    _ctx.db.exec(QStringLiteral("UPDATE profiles SET data = ? WHERE user_id = ?"), {compactText(data), user});
    forgetProfile(user);
    // The list covers more than friends: circle people and the other side of open requests see
    // this profile too.
    _ctx.hub->bump(watchersOf(user));
    return snapshotReply(user);
}

// Creates a circle under the id the client chose, or renames an existing one and replaces its
// member list. One path serves both; whether the id is already stored decides which it is.
std::optional<HttpResponse> RelayService::saveCircle(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString name = textField(call.body, QStringLiteral("name"), 1000, true).trimmed();
    if (name.isEmpty() || name.size() > 32)
        badRequest(QStringLiteral("Please give the circle a name of up to 32 characters."));
    // The owner is taken out of the list here and put back in first place below, so they are in
    // the circle exactly once whether or not the client listed them.
    QStringList wanted;
    for (const QString &member : idList(call.body, QStringLiteral("members"), kMaxCircleMembers)) {
        if (!sameId(member, user))
            wanted.append(member);
    }
    Transaction tx(_ctx.db);
    const Row existing = _ctx.db.row(QStringLiteral("SELECT owner FROM circles WHERE id = ?"), {id});
    QStringList before;
    if (!existing.isEmpty()) {
        before = circleMembers(id);
        const bool member = std::any_of(before.cbegin(), before.cend(), [&](const QString &m) { return sameId(m, user); });
        // Membership is tested before ownership: an outsider is told the circle was not found,
        // while a member who does not own it gets the 403.
        if (!member)
            refuse(404, QStringLiteral("That circle does not exist or you are not in it."), QStringLiteral("not_found"));
        if (!sameId(existing[0].toString(), user))
            refuse(403, QStringLiteral("Only the circle's owner can change it."), QStringLiteral("not_owner"));
    }
    // Read from users to get the stored spelling of the owner's id. Being first in the list gives
    // the owner position 0.
    QStringList members{_ctx.db.value(QStringLiteral("SELECT id FROM users WHERE id = ?"), {user}).toString()};
    for (const QString &member : wanted) {
        // With A, B and C in the circle and B and D wanted by owner A, B stays without a
        // friendship check, D must be a friend, and C drops out. The result is A, B, D at
        // positions 0, 1 and 2.
        const auto old = std::find_if(before.cbegin(), before.cend(), [&](const QString &m) { return sameId(m, member); });
        if (old != before.cend()) {
            members.append(*old);
            continue;
        }
        // New members must be the owner's friends; those already in may stay.
        if (!areFriends(user, member))
            refuse(403, QStringLiteral("You can only add friends to a circle."), QStringLiteral("not_friends"));
        members.append(canonicalUser(member));
    }
    if (existing.isEmpty())
        _ctx.db.exec(QStringLiteral("INSERT INTO circles (id, owner, name, created_at) VALUES (?, ?, ?, ?)"), {id, user, name, nowSeconds()});
    else
        _ctx.db.exec(QStringLiteral("UPDATE circles SET name = ? WHERE id = ?"), {name, id});
    // The member rows are rewritten as a whole, which handles additions, removals and the new
    // order in one go.
    _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE circle_id = ?"), {id});
    // For an existing circle, the member rows take the id as the circles table spells it, not as
    // the client sent it.
    const QString circleId = existing.isEmpty() ? id : _ctx.db.value(QStringLiteral("SELECT id FROM circles WHERE id = ?"), {id}).toString();
    for (int i = 0; i < members.size(); ++i)
        _ctx.db.exec(QStringLiteral("INSERT INTO circle_members (circle_id, user_id, position) VALUES (?, ?, ?)"), {circleId, members[i], i});
    tx.commit();
    forgetCircles();
    // The old and the new members together, so that people who were just removed also learn of the
    // change.
    _ctx.hub->bump(before + members);
    return snapshotReply(user);
}

// Deletes the circle when its owner calls, and merely takes the caller out of it when another
// member does.
std::optional<HttpResponse> RelayService::removeCircle(Call &call)
{
    const QString user = call.user();
    const QString id = call.args.value(0);
    const Row circle = _ctx.db.row(QStringLiteral("SELECT owner FROM circles WHERE id = ?"), {id});
    // Read before the deletes, because the bump at the end needs the people who were in the
    // circle, including one who is leaving.
    const QStringList members = circle.isEmpty() ? QStringList() : circleMembers(id);
    if (circle.isEmpty() || !std::any_of(members.cbegin(), members.cend(), [&](const QString &m) { return sameId(m, user); }))
        refuse(404, QStringLiteral("That circle does not exist or you are not in it."), QStringLiteral("not_found"));
    Transaction tx(_ctx.db);
    if (sameId(circle[0].toString(), user)) {
        // Moments and member rows refer to the circle by its id, so they are removed before the
        // circle itself.
        _ctx.db.exec(QStringLiteral("DELETE FROM circle_moments WHERE circle_id = ?"), {id});
        _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE circle_id = ?"), {id});
        _ctx.db.exec(QStringLiteral("DELETE FROM circles WHERE id = ?"), {id});
    } else {
        _ctx.db.exec(QStringLiteral("DELETE FROM circle_members WHERE circle_id = ? AND user_id = ?"), {id, user});
    }
    tx.commit();
    forgetCircles();
    _ctx.hub->bump(members);
    return snapshotReply(user);
}

} // namespace zq::backend
