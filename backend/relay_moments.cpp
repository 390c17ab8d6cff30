// Direct moments, circle moments, the sealing of older moments, and friend reminders.

#include "backend/relay_service.h"

#include "backend/relay_util.h"
#include "backend/sync_hub.h"

namespace zq::backend {

using namespace relay;

namespace {

constexpr int kMaxText = 2000;            // UTF-16 units; the app cuts to 120 characters
constexpr int kMaxEnvelope = 512 * 1024;  // a circle envelope carries one key entry per reader
constexpr int kMaxName = 64;

// Reads the optional charge word, which sits beside the envelope of a sealed direct moment. A
// missing or empty value becomes "none", so the column gets a definite word. Anything outside the
// three accepted words is refused instead of being replaced by a default.
QString charge(const QJsonObject &body)
{
    const QString value = textField(body, QStringLiteral("charge"), 16);
    if (value.isEmpty())
        return QStringLiteral("none");
    if (value != QLatin1String("none") && value != QLatin1String("special") && value != QLatin1String("spark"))
        badRequest();
    return value;
}

// The order counts as much as the names: momentJson reads the row by position, with envelope at
// index 9 and charge at index 10. snapshot spells out the same list in its own query, so a new
// column has to be added here, there and in momentJson together.
const QString kMomentColumns = QStringLiteral("id, sender, recipient, gesture, text, tone, surprise, duration, date, envelope, charge");

} // namespace

// Stores a plain moment from the signed-in caller and answers with the row as the table now holds
// it. Each check leaves by throwing, and all of them come before the insert, so a refused request
// writes nothing and wakes nobody.
std::optional<HttpResponse> RelayService::postMoment(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString recipient = idField(call.body, QStringLiteral("recipient"));
    const QString gesture = textField(call.body, QStringLiteral("gesture"), kMaxName, true);
    const QString text = textField(call.body, QStringLiteral("text"), kMaxText);
    // An unknown tone is not an error: everything except "partner" is stored as "friendly".
    QString tone = textField(call.body, QStringLiteral("tone"), 16);
    if (tone != QLatin1String("partner"))
        tone = QStringLiteral("friendly");
    const QString surprise = textField(call.body, QStringLiteral("surprise"), kMaxName);
    const QJsonValue durationValue = call.body.value(QStringLiteral("duration"));
    if (gesture.isEmpty())
        badRequest();
    if (!areFriends(user, recipient))
        refuse(403, QStringLiteral("You can only send moments to friends."), QStringLiteral("not_friends"));
    // The id is taken in the spelling stored in profiles, not as the client wrote it, and both the
    // row and the bump use that spelling.
    const QString to = canonicalUser(recipient);
    // A missing, non-numeric or out-of-range duration falls back to 4. So 60 is kept, while 0, 75
    // and the string "10" all become 4. The value is stored only next to a surprise; without one,
    // both columns are NULL.
    double duration = 4;
    if (durationValue.isDouble() && durationValue.toDouble() > 0 && durationValue.toDouble() <= 60)
        duration = durationValue.toDouble();
    // A repeated send of the same id (a retry after a lost reply) is stored once.
    _ctx.db.exec(QStringLiteral("INSERT INTO moments (id, sender, recipient, gesture, text, tone, surprise, duration, date) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                 {id, user, to, gesture, text, tone, surprise.isEmpty() ? QVariant() : QVariant(surprise),
                  surprise.isEmpty() ? QVariant() : QVariant(duration), nowSeconds()});
    // Both people are bumped because the moment is listed in the snapshot of each.
    _ctx.hub->bump(QStringList{user, to});
    // The row is read back instead of being built from the request. On a repeated id the insert
    // does nothing, and the client then gets the text and date stored the first time.
    const Row row = _ctx.db.row(QStringLiteral("SELECT ") + kMomentColumns + QStringLiteral(" FROM moments WHERE sender = ? AND id = ?"), {user, id});
    return ok({{QStringLiteral("moment"), momentJson(row)}});
}

// Works like postMoment, but the content arrives as an envelope that is stored as given. A
// non-NULL envelope is what marks a row as sealed for momentJson and sealHistory.
std::optional<HttpResponse> RelayService::postSealedMoment(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString recipient = idField(call.body, QStringLiteral("recipient"));
    const QJsonObject envelope = objectField(call.body, QStringLiteral("envelope"), kMaxEnvelope);
    const QString chargeText = charge(call.body);
    if (!areFriends(user, recipient))
        refuse(403, QStringLiteral("You can only send moments to friends."), QStringLiteral("not_friends"));
    const QString to = canonicalUser(recipient);
    // The gesture 'wave' and the empty text are placeholders, and tone, surprise and duration are
    // left out, so no content is stored beside the envelope. The charge does stay readable.
    _ctx.db.exec(QStringLiteral("INSERT INTO moments (id, sender, recipient, gesture, text, date, envelope, charge) "
                                "VALUES (?, ?, ?, 'wave', '', ?, ?, ?) ON CONFLICT DO NOTHING"),
                 {id, user, to, nowSeconds(), compactText(envelope), chargeText});
    _ctx.hub->bump(QStringList{user, to});
    const Row row = _ctx.db.row(QStringLiteral("SELECT ") + kMomentColumns + QStringLiteral(" FROM moments WHERE sender = ? AND id = ?"), {user, id});
    return ok({{QStringLiteral("moment"), momentJson(row)}});
}

// Stores one plain moment for a whole circle. There is a single row however many members there
// are; each member's snapshot finds it by joining on membership.
std::optional<HttpResponse> RelayService::postCircleMoment(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString circle = idField(call.body, QStringLiteral("circle"));
    const QString gesture = textField(call.body, QStringLiteral("gesture"), kMaxName, true);
    const QString text = textField(call.body, QStringLiteral("text"), kMaxText);
    if (gesture.isEmpty())
        badRequest();
    // An unknown circle yields an empty member list, so it fails the same test as a circle the
    // caller is not in. Both get the same 404, and the reply does not tell them apart.
    const QStringList members = circleMembers(circle);
    if (!std::any_of(members.cbegin(), members.cend(), [&](const QString &m) { return sameId(m, user); }))
        refuse(404, QStringLiteral("That circle does not exist or you are not in it."), QStringLiteral("not_member"));
    // Fetches the circle's id as stored, so the new row matches the other tables whatever spelling
    // the client sent.
    const QString circleId = _ctx.db.value(QStringLiteral("SELECT id FROM circles WHERE id = ?"), {circle}).toString();
    _ctx.db.exec(QStringLiteral("INSERT INTO circle_moments (id, circle_id, sender, gesture, text, date) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                 {id, circleId, user, gesture, text, nowSeconds()});
    // The member list includes the sender, so the sender's other devices are told as well.
    _ctx.hub->bump(members);
    const Row row = _ctx.db.row(QStringLiteral("SELECT id, circle_id, sender, gesture, text, date, envelope FROM circle_moments WHERE sender = ? AND id = ?"),
                                {user, id});
    return ok({{QStringLiteral("moment"), circleMomentJson(row)}});
}

// The sealed form of postCircleMoment, with the same membership rule and placeholder content. No
// charge is read here, since circle moments have no such column in these queries.
std::optional<HttpResponse> RelayService::postSealedCircleMoment(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString circle = idField(call.body, QStringLiteral("circle"));
    const QJsonObject envelope = objectField(call.body, QStringLiteral("envelope"), kMaxEnvelope);
    const QStringList members = circleMembers(circle);
    if (!std::any_of(members.cbegin(), members.cend(), [&](const QString &m) { return sameId(m, user); }))
        refuse(404, QStringLiteral("That circle does not exist or you are not in it."), QStringLiteral("not_member"));
    const QString circleId = _ctx.db.value(QStringLiteral("SELECT id FROM circles WHERE id = ?"), {circle}).toString();
    _ctx.db.exec(QStringLiteral("INSERT INTO circle_moments (id, circle_id, sender, gesture, text, date, envelope) "
                                "VALUES (?, ?, ?, 'wave', '', ?, ?) ON CONFLICT DO NOTHING"),
                 {id, circleId, user, nowSeconds(), compactText(envelope)});
    _ctx.hub->bump(members);
    const Row row = _ctx.db.row(QStringLiteral("SELECT id, circle_id, sender, gesture, text, date, envelope FROM circle_moments WHERE sender = ? AND id = ?"),
                                {user, id});
    return ok({{QStringLiteral("moment"), circleMomentJson(row)}});
}

// Replaces a plain moment already in the store by its sealed form, one moment per call. The id is
// looked up together with the caller as sender, so nobody can seal a moment that someone else
// sent.
std::optional<HttpResponse> RelayService::sealHistory(Call &call)
{
    const QString user = call.user();
    const QString kind = textField(call.body, QStringLiteral("kind"), 16, true);
    const QString id = idField(call.body, QStringLiteral("id"));
    const QJsonObject envelope = objectField(call.body, QStringLiteral("envelope"), kMaxEnvelope);
    bool sealed = false;
    if (kind == QLatin1String("direct")) {
        const QString chargeText = charge(call.body);
        // The seq is fetched along with the recipient because the JSON cache is keyed by seq, not
        // by the client's id. No row is found if the moment is unknown, belongs to another sender
        // or is sealed already.
        const Row row = _ctx.db.row(QStringLiteral("SELECT recipient, seq FROM moments WHERE sender = ? AND id = ? AND envelope IS NULL"), {user, id});
        // Only the sender's own plain moment is replaced; its content is dropped for good.
        if (!row.isEmpty()) {
            _ctx.db.exec(QStringLiteral("UPDATE moments SET envelope = ?, charge = ?, gesture = 'wave', text = '', tone = NULL, surprise = NULL, "
                                        "duration = NULL WHERE sender = ? AND id = ? AND envelope IS NULL"),
                         {compactText(envelope), chargeText, user, id});
            sealed = true;
            // snapshot serves cached JSON without reading the row again, so the plain version has
            // to be dropped after the update and before the bump leads to new snapshots. Otherwise
            // the old text would still go out.
            forgetMoment(row[1].toLongLong());
            _ctx.hub->bump(QStringList{user, row[0].toString()});
        }
    } else if (kind == QLatin1String("circle")) {
        // The same steps as for a direct moment, except that every member of the circle is bumped.
        const Row row = _ctx.db.row(QStringLiteral("SELECT circle_id, seq FROM circle_moments WHERE sender = ? AND id = ? AND envelope IS NULL"), {user, id});
        if (!row.isEmpty()) {
            _ctx.db.exec(QStringLiteral("UPDATE circle_moments SET envelope = ?, gesture = 'wave', text = '' WHERE sender = ? AND id = ? AND envelope IS NULL"),
                         {compactText(envelope), user, id});
            sealed = true;
            forgetCircleMoment(row[1].toLongLong());
            _ctx.hub->bump(circleMembers(row[0].toString()));
        }
    } else {
        badRequest();
    }
    // A repeat after a success finds no plain row and answers false without an error, so a client
    // can go through its history again after an interruption.
    return ok({{QStringLiteral("sealed"), sealed}});
}

// Stores a reminder for a friend. Nobody is bumped, since snapshot carries no reminders; the
// recipient gets it with the next listReminders call. A repeated id keeps the first row and still
// returns the id.
std::optional<HttpResponse> RelayService::postReminder(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString recipient = idField(call.body, QStringLiteral("recipient"));
    const QJsonValue at = call.body.value(QStringLiteral("at"));
    const QString text = textField(call.body, QStringLiteral("text"), kMaxText);
    // The time must be a real JSON number above zero. A string such as "12" is refused, not
    // converted.
    if (!at.isDouble() || !std::isfinite(at.toDouble()) || at.toDouble() <= 0)
        badRequest();
    if (!areFriends(user, recipient))
        refuse(403, QStringLiteral("You can only set reminders for friends."), QStringLiteral("not_friends"));
    _ctx.db.exec(QStringLiteral("INSERT INTO reminders (id, sender, recipient, at, text, created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                 {id, user, canonicalUser(recipient), at.toDouble(), text, nowSeconds()});
    return ok({{QStringLiteral("id"), id}});
}

// Only the text moves into the envelope. The time stays readable because listReminders sorts by
// it.
std::optional<HttpResponse> RelayService::postSealedReminder(Call &call)
{
    const QString user = call.user();
    const QString id = idField(call.body, QStringLiteral("id"));
    const QString recipient = idField(call.body, QStringLiteral("recipient"));
    const QJsonValue at = call.body.value(QStringLiteral("at"));
    // The limit is 65536, an eighth of kMaxEnvelope, as a reminder has a single recipient.
    const QJsonObject envelope = objectField(call.body, QStringLiteral("envelope"), 64 * 1024);
    if (!at.isDouble() || !std::isfinite(at.toDouble()) || at.toDouble() <= 0)
        badRequest();
    if (!areFriends(user, recipient))
        refuse(403, QStringLiteral("You can only set reminders for friends."), QStringLiteral("not_friends"));
    _ctx.db.exec(QStringLiteral("INSERT INTO reminders (id, sender, recipient, at, envelope, created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                 {id, user, canonicalUser(recipient), at.toDouble(), compactText(envelope), nowSeconds()});
    return ok({{QStringLiteral("id"), id}});
}

// The join reads friendships from the recipient's side, while postReminder checked them from the
// sender's side. A reminder whose friendship has ended is filtered out here, not deleted.
std::optional<HttpResponse> RelayService::listReminders(Call &call)
{
    const QString user = call.user();
    QJsonArray reminders;
    // Only what friends set for the caller, and only while they are still friends.
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT r.id, r.sender, r.at, r.text, r.envelope FROM reminders r "
                                                      "JOIN friendships f ON f.user_id = r.recipient AND f.friend_id = r.sender "
                                                      "WHERE r.recipient = ? AND r.done = 0 ORDER BY r.at, r.created_at"),
                                       {user})) {
        QJsonObject item{{QStringLiteral("id"), row[0].toString()},
                         {QStringLiteral("from"), row[1].toString()},
                         {QStringLiteral("at"), row[2].toDouble()}};
        // Exactly one of envelope and text is sent, and its presence tells the client which kind
        // it has.
        if (!row[4].isNull())
            item.insert(QStringLiteral("envelope"), parseObject(row[4]));
        else
            item.insert(QStringLiteral("text"), row[3].toString());
        reminders.append(item);
    }
    return ok({{QStringLiteral("reminders"), reminders}});
}

// Marks a reminder as done for its recipient. The condition does not look at the done flag, so
// repeating the call still matches the row and succeeds; a 404 means the caller has no such
// reminder.
std::optional<HttpResponse> RelayService::reminderDone(Call &call)
{
    const int changed = _ctx.db.exec(QStringLiteral("UPDATE reminders SET done = 1 WHERE recipient = ? AND id = ?"), {call.user(), call.args.value(0)});
    if (changed == 0)
        refuse(404, QStringLiteral("That reminder is gone."), QStringLiteral("not_found"));
    return ok({{QStringLiteral("done"), true}});
}

} // namespace zq::backend
