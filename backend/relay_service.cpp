/*
 * Takes relay requests from the session check through route matching to a handler, and builds the
 * snapshot that clients keep in step with. A handler either returns a reply or, as sync does,
 * parks the responder in the hub and returns nothing. When data changes, a bump in the hub leads
 * back to wake, which sends every parked poll of that user a new snapshot. Profiles, circles and
 * rendered moments come from in-memory caches, so code that changes their rows must drop the
 * cached entry before it bumps. Presence lives in memory too, fed by sync and aged by a timer.
 */
#include "backend/relay_service.h"

#include "backend/backend_log.h"
#include "backend/relay_util.h"
#include "backend/secrets.h"
#include "backend/sync_hub.h"

#include "zq_core/ordered_json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

namespace zq::backend {

using namespace relay;

namespace {

// Upper bounds on how many moments one snapshot carries. The circle limit covers all of a user's
// circles together, not each one.
constexpr int kDirectMoments = 500;
constexpr int kCircleMoments = 300;
// In seconds. An unchanged device is written to the store at most once in this time.
constexpr double kDeviceWriteGap = 60;

// Returns the token from the authorization header, or an empty string if the scheme is not
// "Bearer". The scheme is compared in lower case, but the token is cut from the original value,
// since lowering it would change it. The 7 skipped bytes are "bearer" and its space.
QString bearer(const HttpRequest &request)
{
    const QByteArray value = request.header("authorization");
    if (!value.toLower().startsWith("bearer "))
        return {};
    return QString::fromUtf8(value.mid(7)).trimmed();
}

// Accepts exactly 32 lower-case hex digits. A header that fails is not an error: handle leaves the
// install id empty and noteDevice then records nothing.
bool isInstallId(const QByteArray &text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

HttpResponse errorReply(const RelayError &error)
{
    return HttpResponse::json(error.status, compactJson(QJsonObject{{QStringLiteral("error"), error.message},
                                                                    {QStringLiteral("reason"), error.reason}}));
}

// Compares the date in the person's own time zone, not the server's. At 23:30 UTC on 4 May it is
// already 5 May in a zone two hours ahead, so a birthday on the 5th counts there. A missing month
// or day reads as 0 and gives false; an unknown zone name falls back to UTC.
bool birthdayToday(const QJsonObject &data)
{
    const int month = data.value(QStringLiteral("birthdayMonth")).toInt(0);
    const int day = data.value(QStringLiteral("birthdayDay")).toInt(0);
    if (month < 1 || day < 1)
        return false;
    QTimeZone zone(data.value(QStringLiteral("birthdayTimeZone")).toString(QStringLiteral("UTC")).toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    return today.month() == month && today.day() == day;
}

} // namespace

// Fills the route table and connects the service to the hub. admit hands out pointers into
// _routes, so routes are added here and not while requests are being served.
RelayService::RelayService(BackendContext &context, QObject *parent)
    : QObject(parent)
    , _ctx(context)
{
    // Marks a segment that can hold any identifier. handle checks such segments and passes them to
    // the handler in order, so in the avatar route with two of them the first is args[0] and the
    // second args[1].
    const QString id = QStringLiteral("{}");
    auto add = [this](const char *method, QStringList pattern, Handler handler, ProfileRule profile = ProfileRule::required,
                      BodyKind body = BodyKind::json) {
        _routes.push_back(Route{QByteArray(method), std::move(pattern), handler, profile, body});
    };
    // Routes with this rule also work for an account that has no profile yet. sync is one of them
    // and makes its own profile check.
    constexpr ProfileRule beforeProfile = ProfileRule::notRequired;
    const QString v2 = QStringLiteral("v2");
    add("GET", {v2, QStringLiteral("sync")}, &RelayService::sync, beforeProfile);
    add("POST", {v2, QStringLiteral("register")}, &RelayService::registerProfile, beforeProfile);
    add("POST", {v2, QStringLiteral("offline")}, &RelayService::offline, beforeProfile);
    add("POST", {v2, QStringLiteral("moments")}, &RelayService::postMoment);
    add("POST", {v2, QStringLiteral("sealed-moments")}, &RelayService::postSealedMoment);
    add("POST", {v2, QStringLiteral("circle-moments")}, &RelayService::postCircleMoment);
    add("POST", {v2, QStringLiteral("sealed-circle-moments")}, &RelayService::postSealedCircleMoment);
    add("POST", {v2, QStringLiteral("sealed-history")}, &RelayService::sealHistory);
    add("POST", {v2, QStringLiteral("reminders")}, &RelayService::postReminder);
    add("POST", {v2, QStringLiteral("sealed-reminders")}, &RelayService::postSealedReminder);
    add("GET", {v2, QStringLiteral("reminders")}, &RelayService::listReminders);
    add("POST", {v2, QStringLiteral("reminders"), id, QStringLiteral("done")}, &RelayService::reminderDone);
    add("POST", {v2, QStringLiteral("connect")}, &RelayService::connectCode);
    add("POST", {v2, QStringLiteral("friends")}, &RelayService::addFriend);
    add("POST", {v2, QStringLiteral("requests")}, &RelayService::answerRequest);
    add("DELETE", {v2, QStringLiteral("connections"), id}, &RelayService::disconnect);
    add("POST", {v2, QStringLiteral("block")}, &RelayService::block);
    add("PUT", {v2, QStringLiteral("nicknames")}, &RelayService::setNickname);
    add("PUT", {v2, QStringLiteral("chat-preferences")}, &RelayService::setChatPreference);
    add("GET", {v2, QStringLiteral("people")}, &RelayService::findPeople);
    add("GET", {v2, QStringLiteral("handle")}, &RelayService::getHandle);
    add("PUT", {v2, QStringLiteral("handle")}, &RelayService::putHandle);
    add("PUT", {v2, QStringLiteral("profile")}, &RelayService::saveProfile);
    add("PUT", {v2, QStringLiteral("circles")}, &RelayService::saveCircle);
    add("DELETE", {v2, QStringLiteral("circles"), id}, &RelayService::removeCircle);
    add("GET", {v2, QStringLiteral("avatars")}, &RelayService::avatarIndex);
    add("GET", {v2, QStringLiteral("avatar"), id, id}, &RelayService::fetchAvatar);
    // The picture arrives as raw bytes, so handle does not parse the body as JSON, and the picture
    // size limit applies in place of the relay one.
    add("PUT", {v2, QStringLiteral("avatar"), id}, &RelayService::putAvatar, ProfileRule::required, BodyKind::bytes);
    add("DELETE", {v2, QStringLiteral("avatar"), id}, &RelayService::deleteAvatar);
    add("GET", {v2, QStringLiteral("keys")}, &RelayService::getKeys, beforeProfile);
    add("PUT", {v2, QStringLiteral("keys")}, &RelayService::putKeys, beforeProfile);
    add("GET", {v2, QStringLiteral("keys"), QStringLiteral("backup")}, &RelayService::getBackup, beforeProfile);
    add("PUT", {v2, QStringLiteral("keys"), QStringLiteral("backup")}, &RelayService::putBackup, beforeProfile);
    add("GET", {v2, QStringLiteral("devices")}, &RelayService::listDevices, beforeProfile);
    add("DELETE", {v2, QStringLiteral("devices"), id}, &RelayService::removeDevice, beforeProfile);
    add("POST", {v2, QStringLiteral("devices"), QStringLiteral("link")}, &RelayService::deviceLink, beforeProfile);
    add("DELETE", {v2, QStringLiteral("account")}, &RelayService::deleteAccount, beforeProfile);
    add("POST", {v2, QStringLiteral("watch")}, &RelayService::startParty);
    add("GET", {v2, QStringLiteral("watch"), QStringLiteral("ice")}, &RelayService::watchIce);
    add("POST", {v2, QStringLiteral("watch"), id, QStringLiteral("invite")}, &RelayService::inviteToParty);
    add("POST", {v2, QStringLiteral("watch"), id, QStringLiteral("respond")}, &RelayService::answerParty);
    add("POST", {v2, QStringLiteral("watch"), id, QStringLiteral("end")}, &RelayService::endParty);

    // The hub calls this when parked polls of a user should be answered. The lambda holds a bare
    // pointer to this service, which is why the destructor has to clear it.
    _ctx.hub->setWaker([this](const QString &userId, const QList<Responder> &polls) { wake(userId, polls); });
    auto *presence = new QTimer(this);
    connect(presence, &QTimer::timeout, this, &RelayService::sweepPresence);
    // The sweep runs every 5 seconds, so friends may learn up to that much later that someone's
    // online window has run out.
    presence->start(5000);
}

// Uses the hub, so the hub must still be alive at this point.
RelayService::~RelayService()
{
    _ctx.hub->setWaker(nullptr);
}

// Checks the session, finds the route and tests the size, in that order. A caller without a valid
// session gets 401 even for an unknown path. It reads only the head and the given length, so it
// can run before the body has arrived as well as after.
std::pair<Caller, const RelayService::Route *> RelayService::admit(const HttpRequest &request, const QStringList &rest, qint64 contentLength)
{
    const auto caller = _ctx.sessions.authenticate(bearer(request));
    if (!caller)
        refuse(401, QStringLiteral("Your session has ended. Please sign in again."), QStringLiteral("unauthorized"));

    // Literal segments must match; a route with the right shape and a bad identifier is a 400.
    const Route *match = nullptr;
    // Remembers that some route fits the path, whatever its method. This is what separates a 405
    // from a 404: PUT on v2/sync fits a known path and gives 405, while v2/nothing gives 404.
    bool shapeFound = false;
    int bestLiterals = -1;
    for (const Route &route : _routes) {
        if (route.pattern.size() != rest.size())
            continue;
        bool fits = true;
        int literals = 0;
        for (int i = 0; i < rest.size() && fits; ++i) {
            if (route.pattern[i] == QLatin1String("{}"))
                continue;
            fits = route.pattern[i] == rest[i];
            ++literals;
        }
        if (!fits)
            continue;
        shapeFound = true;
        // When several routes fit, the one with the most fixed segments wins, whatever their order
        // in the table. For v2/keys/backup a fully literal pattern scores 3, and a pattern ending
        // in a wildcard would score 2. On a tie the earlier route stays.
        if (route.method == request.method && literals > bestLiterals) {
            match = &route;
            bestLiterals = literals;
        }
    }
    if (!match) {
        if (shapeFound)
            refuse(405, QStringLiteral("The relay does not take that method here. Update the app and try again."), QStringLiteral("method_not_allowed"));
        refuse(404, QStringLiteral("The relay does not know that call. Update the app and try again."), QStringLiteral("not_found"));
    }
    // A body of exactly the limit still passes.
    if (match->body == BodyKind::bytes && contentLength > BackendLimits::pictureBytes)
        refuse(413, QStringLiteral("That picture is too large."), QStringLiteral("too_large"));
    if (match->body == BodyKind::json && contentLength > BackendLimits::relayBodyBytes)
        badRequest(QStringLiteral("That is too large to send."));
    return {*caller, match};
}

// Judges a request by its head, so that a bad session, path or size can be answered without taking
// in the body. An empty result means go on. handle runs the same checks again, this time with the
// real body size.
std::optional<HttpResponse> RelayService::screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength)
{
    try {
        (void)admit(head, rest, contentLength);
        return std::nullopt;
    } catch (const RelayError &error) {
        return errorReply(error);
    } catch (const DbError &) {
        return std::nullopt; // the handler reports it with the body
    }
}

// Runs one request from start to finish. Errors thrown at any step, including inside the handler,
// become a reply here, so handlers can refuse from any depth without passing errors up by hand.
void RelayService::handle(const HttpRequest &request, const QStringList &rest, const Responder &responder)
{
    try {
        // The second argument to admit is the path with its version segment, and the third is the
        // size of the body that really arrived.
        const auto [caller, match] = admit(request, rest, request.body.size());
        QStringList args;
        for (int i = 0; i < rest.size(); ++i) {
            if (match->pattern[i] == QLatin1String("{}")) {
                // A wildcard matched any text in admit, so its form is checked here, before a
                // handler uses it in a query.
                if (!isIdentifier(rest[i]))
                    badId();
                args.append(rest[i]);
            }
        }
        Call call{request, caller, args, {}, responder, {}};
        const QByteArray install = request.header("x-zq-install");
        if (isInstallId(install))
            call.install = QString::fromLatin1(install);
        if (match->body == BodyKind::json) {
            const auto body = jsonObjectBody(request.body);
            if (!body)
                badRequest();
            call.body = *body;
        }
        // The device is noted before the profile check, so it is recorded for accounts that have
        // not set up a profile yet.
        noteDevice(call);
        if (match->profile == ProfileRule::required && !hasProfile(call.user()))
            refuse(404, QStringLiteral("Set up your profile first."), QStringLiteral("no_profile"));
        // An empty result means that the handler kept a copy of the responder and the answer comes
        // later. Sending here in that case would answer the same poll twice.
        if (auto reply = (this->*(match->handler))(call))
            responder.send(std::move(*reply));
    } catch (const RelayError &error) {
        responder.send(errorReply(error));
    } catch (const DbError &e) {
        // The database message goes to the log only; the client gets a general text.
        logLine(QStringLiteral("Relay store failure: ") + QString::fromUtf8(e.what()));
        responder.send(errorReply({500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")}));
    }
}

// ---- reading --------------------------------------------------------------------------------

QString RelayService::canonicalUser(const QString &id)
{
    if (!isIdentifier(id))
        return {};
    return _ctx.db.value(QStringLiteral("SELECT user_id FROM profiles WHERE user_id = ?"), {id}).toString();
}

// profileData adds id, handle and inviteCode to every row it finds, so an empty object can only
// mean that there is no row.
bool RelayService::hasProfile(const QString &userId)
{
    return !profileData(userId).isEmpty();
}

// Returns the stored profile JSON merged with the columns kept beside it, from the cache if it is
// there. A missing profile is not cached, so each call for one asks the store again.
QJsonObject RelayService::profileData(const QString &userId)
{
    const QString key = idKey(userId);
    auto it = _profiles.find(key);
    if (it != _profiles.end())
        return it->data;
    const Row row = _ctx.db.row(QStringLiteral("SELECT data, handle, invite_code, user_id FROM profiles WHERE user_id = ?"), {userId});
    if (row.isEmpty())
        return {};
    QJsonObject data = parseObject(row[0]);
    // The columns are inserted after the JSON is parsed, so they win over keys of the same name
    // inside it.
    data.insert(QStringLiteral("id"), row[3].toString());
    data.insert(QStringLiteral("handle"), row[1].toString());
    data.insert(QStringLiteral("inviteCode"), row[2].toString());
    // The hour -1 matches no real hour, so publicProfileJson starts with empty rendered text for a
    // new entry.
    _profiles.insert(key, CachedProfile{data, -1, {}});
    return data;
}

// The view a user gets of their own profile, with the email address that publicProfile leaves out.
// It works on a copy, so the email does not end up in the shared cache. Online is simply true,
// since the user is the one being served.
QJsonObject RelayService::ownProfile(const QString &userId)
{
    QJsonObject profile = profileData(userId);
    if (profile.isEmpty())
        return profile;
    profile.insert(QStringLiteral("email"), _ctx.db.value(QStringLiteral("SELECT email FROM users WHERE id = ?"), {userId}).toString());
    profile.insert(QStringLiteral("online"), true);
    profile.insert(QStringLiteral("birthdayToday"), birthdayToday(profile));
    return profile;
}

// Builds what one person may see of another. Fields are copied from a fixed list, so a new key in
// the stored JSON stays private until it is added there. The invite code, the birthday time zone
// and the list of status readers are not passed on.
QJsonObject RelayService::publicProfile(const QString &userId, const QString &viewer, bool showPresence)
{
    const QJsonObject data = profileData(userId);
    QJsonObject out;
    out.insert(QStringLiteral("id"), data.value(QStringLiteral("id")).toString(userId));
    // With no profile, the reply still has an id and an empty name, so lists that contain the
    // person keep their shape.
    if (data.isEmpty()) {
        out.insert(QStringLiteral("name"), QString());
        return out;
    }
    static const char *const shown[] = {"name", "avatar", "mood", "availability", "privatePreview", "shareOnline",
                                        "paused", "nameChosen", "handle", "birthdayDay", "birthdayMonth"};
    for (const char *key : shown) {
        const QString k = QString::fromLatin1(key);
        if (data.contains(k))
            out.insert(k, data.value(k));
    }
    out.insert(QStringLiteral("birthdayToday"), birthdayToday(data));
    // A status meant for a few people is shown only to them.
    const QJsonArray recipients = data.value(QStringLiteral("stateRecipients")).toArray();
    // An empty reader list means that everyone may see the status. With readers A and B, viewer C
    // gets neither state nor stateUntil, and nothing shows that a status exists.
    bool addressed = recipients.isEmpty();
    for (const QJsonValue &r : recipients)
        addressed = addressed || sameId(r.toString(), viewer);
    if (addressed && data.contains(QStringLiteral("state"))) {
        out.insert(QStringLiteral("state"), data.value(QStringLiteral("state")));
        out.insert(QStringLiteral("stateUntil"), data.value(QStringLiteral("stateUntil")));
    }
    const bool share = data.value(QStringLiteral("shareOnline")).toBool();
    // Offline, not sharing and not allowed to know all give the same false.
    out.insert(QStringLiteral("online"), showPresence && share && isOnline(userId));
    return out;
}

// The cached text form of publicProfile, used for the people lists in snapshot. One text can serve
// every viewer only because the viewer matters for nothing but a restricted status, and those
// profiles skip the cache.
QByteArray RelayService::publicProfileJson(const QString &userId, const QString &viewer, bool showPresence)
{
    const QJsonObject data = profileData(userId);
    auto it = _profiles.find(idKey(userId));
    // Someone whose status names its readers is shown to each viewer on its own.
    if (it == _profiles.end() || !data.value(QStringLiteral("stateRecipients")).toArray().isEmpty())
        return QJsonDocument(publicProfile(userId, viewer, showPresence)).toJson(QJsonDocument::Compact);
    const bool online = showPresence && data.value(QStringLiteral("shareOnline")).toBool() && isOnline(userId);
    // The text contains birthdayToday, which changes with the clock and not with a write. Both
    // texts are therefore thrown away when the hour number changes, for example from 3599 seconds
    // (hour 0) to 3600 (hour 1).
    const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600;
    if (it->hour != hour) {
        it->hour = hour;
        it->json[0].clear();
        it->json[1].clear();
    }
    // Slot 1 holds the text with online true, slot 0 the one with false. Going on or offline
    // therefore picks the other slot and needs no clearing. The reference stays valid during the
    // build, because the profile is already cached and publicProfile inserts nothing.
    QByteArray &json = it->json[online ? 1 : 0];
    if (json.isEmpty())
        json = QJsonDocument(publicProfile(userId, viewer, online)).toJson(QJsonDocument::Compact);
    return json;
}

// The order by creation time also fixes the order of connections in the snapshot.
QStringList RelayService::friendsOf(const QString &userId)
{
    QStringList out;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT friend_id FROM friendships WHERE user_id = ? ORDER BY created_at"), {userId}))
        out.append(row[0].toString());
    return out;
}

// Looks for a row in one direction only. Other queries read the same table from the other person's
// side, so a friendship has to be stored as two rows, one for each direction.
bool RelayService::areFriends(const QString &a, const QString &b)
{
    return !_ctx.db.row(QStringLiteral("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?"), {a, b}).isEmpty();
}

// Joins the membership table to itself to find everyone who shares a circle with the user.
// DISTINCT keeps a person who shares two circles from appearing twice.
QStringList RelayService::circlePeopleOf(const QString &userId)
{
    QStringList out;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT DISTINCT m2.user_id FROM circle_members m1 JOIN circle_members m2 "
                                                      "ON m2.circle_id = m1.circle_id WHERE m1.user_id = ? AND m2.user_id <> ?"),
                                       {userId, userId}))
        out.append(row[0].toString());
    return out;
}

// Reads the store directly and not the circle cache. An unknown circle gives an empty list.
QStringList RelayService::circleMembers(const QString &circleId)
{
    QStringList out;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT user_id FROM circle_members WHERE circle_id = ? ORDER BY position"), {circleId}))
        out.append(row[0].toString());
    return out;
}

// True for oneself, for a friend and for anyone in a shared circle. The cheaper tests come first,
// so the join runs only when they fail.
bool RelayService::canSee(const QString &viewer, const QString &target)
{
    if (sameId(viewer, target) || areFriends(viewer, target))
        return true;
    return !_ctx.db.row(QStringLiteral("SELECT 1 FROM circle_members m1 JOIN circle_members m2 ON m2.circle_id = m1.circle_id "
                                       "WHERE m1.user_id = ? AND m2.user_id = ? LIMIT 1"),
                        {viewer, target})
                .isEmpty();
}

// One direction only: a true result says nothing about whether the target blocks the other person
// in turn.
bool RelayService::blocked(const QString &blocker, const QString &target)
{
    return !_ctx.db.row(QStringLiteral("SELECT 1 FROM blocks WHERE blocker = ? AND blocked = ?"), {blocker, target}).isEmpty();
}

// Collects everyone whose snapshot may show this user: the user, friends, people in shared circles
// and both sides of open friend requests. The same person can appear more than once, for example
// as a friend who also shares a circle.
QStringList RelayService::watchersOf(const QString &userId)
{
    QStringList out{userId};
    out += friendsOf(userId);
    out += circlePeopleOf(userId);
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT recipient FROM friend_requests WHERE sender = ? "
                                                      "UNION SELECT sender FROM friend_requests WHERE recipient = ?"),
                                       {userId, userId}))
        out.append(row[0].toString());
    return out;
}

// Turns a row into the JSON that clients read. The result does not depend on who is looking, which
// lets snapshot keep one text per moment for both sender and recipient. The size check also
// catches an empty row from a lookup that found nothing.
QJsonObject RelayService::momentJson(const Row &row)
{
    // id, sender, recipient, gesture, text, tone, surprise, duration, date, envelope, charge
    if (row.size() < 11)
        refuse(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure"));
    QJsonObject moment{{QStringLiteral("id"), row[0].toString()},
                       {QStringLiteral("sender"), row[1].toString()},
                       {QStringLiteral("recipient"), row[2].toString()}};
    if (!row[9].isNull()) {
        // The relay never holds a sealed moment's content: a placeholder gesture keeps strict
        // readers happy until the device opens the envelope.
        moment.insert(QStringLiteral("gesture"), QStringLiteral("wave"));
        moment.insert(QStringLiteral("text"), QString());
        moment.insert(QStringLiteral("date"), row[8].toDouble());
        moment.insert(QStringLiteral("envelope"), parseObject(row[9]));
        // The charge may be NULL in a sealed row and is then sent as "none". Plain moments are
        // sent without the key.
        moment.insert(QStringLiteral("charge"), row[10].isNull() ? QStringLiteral("none") : row[10].toString());
        return moment;
    }
    moment.insert(QStringLiteral("gesture"), row[3].toString());
    moment.insert(QStringLiteral("text"), row[4].toString());
    moment.insert(QStringLiteral("tone"), row[5].isNull() ? QStringLiteral("friendly") : row[5].toString());
    // Duration is sent only with a surprise. The 4.0 is the same default that postMoment uses.
    if (!row[6].isNull()) {
        moment.insert(QStringLiteral("surprise"), row[6].toString());
        moment.insert(QStringLiteral("duration"), row[7].isNull() ? 4.0 : row[7].toDouble());
    }
    moment.insert(QStringLiteral("date"), row[8].toDouble());
    return moment;
}

// The circle form of momentJson, with its own column order: date is at index 5 and envelope at
// index 6. As there, the result is the same for every viewer.
QJsonObject RelayService::circleMomentJson(const Row &row)
{
    // id, circle_id, sender, gesture, text, date, envelope
    if (row.size() < 7)
        refuse(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure"));
    QJsonObject moment{{QStringLiteral("id"), row[0].toString()},
                       {QStringLiteral("date"), row[5].toDouble()},
                       {QStringLiteral("circle"), row[1].toString()},
                       {QStringLiteral("sender"), row[2].toString()}};
    if (!row[6].isNull()) {
        moment.insert(QStringLiteral("gesture"), QStringLiteral("wave"));
        moment.insert(QStringLiteral("text"), QString());
        moment.insert(QStringLiteral("envelope"), parseObject(row[6]));
    } else {
        moment.insert(QStringLiteral("gesture"), row[3].toString());
        moment.insert(QStringLiteral("text"), row[4].toString());
    }
    return moment;
}

// Returns a circle from the cache and loads it on first use. The reference points into _circles
// and may not survive the next insert, so callers that look up several circles should copy, as
// snapshot does.
const RelayService::CachedCircle &RelayService::circle(const QString &circleId)
{
    const QString key = idKey(circleId);
    auto it = _circles.find(key);
    if (it != _circles.end())
        return *it;
    CachedCircle entry;
    const Row row = _ctx.db.row(QStringLiteral("SELECT id, name, owner, created_at FROM circles WHERE id = ?"), {circleId});
    // An unknown circle is cached too, as an entry with an empty id. Callers test the id to tell
    // it from a real one.
    if (!row.isEmpty()) {
        entry.id = row[0].toString();
        entry.name = row[1].toString();
        entry.owner = row[2].toString();
        entry.createdAt = row[3].toDouble();
        entry.members = circleMembers(entry.id);
        QJsonArray members;
        for (const QString &member : entry.members)
            members.append(member);
        // The member list is the same for everyone in the circle, so its JSON is made once here
        // and pasted into each snapshot.
        entry.membersJson = QJsonDocument(members).toJson(QJsonDocument::Compact);
    }
    return *_circles.insert(key, entry);
}

namespace {

// Writes one named array from items that are already JSON. Items "1" and "2" under key a give
// "a":[1,2], with a comma at the end. The caller must therefore write another member after it. The
// key is not escaped, so it has to be a plain literal.
void appendList(QByteArray &out, const char *key, const QList<QByteArray> &items)
{
    out += '"';
    out += key;
    out += "\":[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    out += "],";
}

QByteArray compactArray(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// Builds the whole state of one user as a JSON object. The caller must have checked that the
// profile exists. The fixed text and the pieces are joined by hand, so every part except the last
// has to end with a comma.
QByteArray RelayService::snapshot(const QString &userId)
{
    // Kept pieces of deleted moments are never asked for again; a bound keeps them from piling up.
    if (_momentJson.size() > 200000)
        _momentJson.clear();
    if (_circleMomentJson.size() > 200000)
        _circleMomentJson.clear();
    // Written piece by piece: people and moments come from caches as ready JSON.
    QByteArray out;
    out.reserve(16 * 1024);
    out += "{\"profile\":" + compactJson(ownProfile(userId)) + ',';
    out += "\"watchParties\":" + compactArray(partiesFor(userId)) + ',';

    // Kept as keys for the circle section below, where it decides who may be seen as online.
    QSet<QString> friends;
    QList<QByteArray> connections;
    for (const QString &f : friendsOf(userId)) {
        friends.insert(idKey(f));
        connections.append(publicProfileJson(f, userId, true));
    }
    appendList(out, "connections", connections);

    QList<QByteArray> moments;
    // Takes the newest 500 moments the user sent or received. Senders whom the user has blocked
    // are removed before the limit is applied, so their moments do not use up places. seq settles
    // the order of moments with equal dates.
    const Rows direct = _ctx.db.rows(
        QStringLiteral("SELECT seq FROM ("
                       " SELECT seq, sender, date FROM moments WHERE sender = ? UNION ALL SELECT seq, sender, date FROM moments WHERE recipient = ?"
                       ") WHERE sender NOT IN (SELECT blocked FROM blocks WHERE blocker = ?) ORDER BY date DESC, seq DESC LIMIT ?"),
        {userId, userId, userId, kDirectMoments});
    // The query returns the newest first, because the limit must cut off the oldest. Walking it
    // backwards puts the list in order from old to new.
    for (auto it = direct.crbegin(); it != direct.crend(); ++it) {
        const qint64 seq = (*it)[0].toLongLong();
        // The lookup creates an empty entry if there is none, and empty text means not rendered
        // yet. The key is seq because a client's id is only looked up together with its sender.
        QByteArray &json = _momentJson[seq];
        if (json.isEmpty())
            json = compactJson(momentJson(_ctx.db.row(QStringLiteral("SELECT id, sender, recipient, gesture, text, tone, surprise, duration, date, "
                                                                     "envelope, charge FROM moments WHERE seq = ?"),
                                                      {seq})));
        moments.append(json);
    }
    appendList(out, "moments", moments);

    QList<CachedCircle> circles;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT circle_id FROM circle_members WHERE user_id = ?"), {userId})) {
        // A copy, since the next call to circle may insert into the cache and move its entries.
        CachedCircle c = circle(row[0].toString());
        if (!c.id.isEmpty())
            circles.append(std::move(c));
    }
    // The membership query has no order of its own, so sorting by creation time keeps the circles
    // in a steady order between snapshots.
    std::sort(circles.begin(), circles.end(), [](const CachedCircle &a, const CachedCircle &b) { return a.createdAt < b.createdAt; });
    QList<QByteArray> circleItems;
    QList<QByteArray> people;
    // Starts with the user, who is therefore not listed among their own group people. Someone who
    // is in two of the circles is added once, at the first.
    QSet<QString> peopleSeen{idKey(userId)};
    for (const CachedCircle &c : circles) {
        QByteArray item = "{\"id\":\"" + c.id.toUtf8() + "\",\"name\":";
        // The name is free text and needs escaping; the id and the member list go in as they are.
        writeJsonString(item, c.name);
        item += ",\"members\":" + c.membersJson + ",\"isOwner\":" + (sameId(c.owner, userId) ? "true" : "false") + '}';
        circleItems.append(item);
        for (const QString &member : c.members) {
            const QString key = idKey(member);
            if (peopleSeen.contains(key))
                continue;
            peopleSeen.insert(key);
            // Someone known only through a circle is always shown as offline. Presence is passed
            // on just for friends.
            people.append(publicProfileJson(member, userId, friends.contains(key)));
        }
    }
    appendList(out, "circles", circleItems);
    appendList(out, "groupPeople", people);

    QList<QByteArray> groupMoments;
    // The limit counts across all circles, so a busy circle can push older moments of a quiet one
    // out of the snapshot.
    const Rows circleRows = _ctx.db.rows(QStringLiteral("SELECT cm.seq FROM circle_moments cm JOIN circle_members m ON m.circle_id = cm.circle_id "
                                                        "WHERE m.user_id = ? ORDER BY cm.date DESC, cm.seq DESC LIMIT ?"),
                                         {userId, kCircleMoments});
    for (auto it = circleRows.crbegin(); it != circleRows.crend(); ++it) {
        const qint64 seq = (*it)[0].toLongLong();
        QByteArray &json = _circleMomentJson[seq];
        if (json.isEmpty())
            json = compactJson(circleMomentJson(_ctx.db.row(QStringLiteral("SELECT id, circle_id, sender, gesture, text, date, envelope "
                                                                           "FROM circle_moments WHERE seq = ?"),
                                                            {seq})));
        groupMoments.append(json);
    }
    appendList(out, "groupMoments", groupMoments);

    QJsonArray requests;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT id, sender, recipient FROM friend_requests WHERE sender = ? OR recipient = ? "
                                                      "ORDER BY created_at"),
                                       {userId, userId})) {
        // The user's own side gets ownProfile and the other side publicProfile without presence,
        // as the two are not yet friends. For a request from A to B, A sees "outgoing" and B sees
        // "incoming".
        const bool outgoing = sameId(row[1].toString(), userId);
        requests.append(QJsonObject{{QStringLiteral("id"), row[0].toString()},
                                    {QStringLiteral("direction"), outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming")},
                                    {QStringLiteral("sender"), outgoing ? ownProfile(userId) : publicProfile(row[1].toString(), userId, false)},
                                    {QStringLiteral("recipient"), outgoing ? publicProfile(row[2].toString(), userId, false) : ownProfile(userId)}});
    }
    out += "\"requests\":" + compactArray(requests) + ',';

    QJsonObject nicknames;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT target, nickname FROM nicknames WHERE owner = ?"), {userId}))
        nicknames.insert(row[0].toString(), row[1].toString());
    out += "\"nicknames\":" + compactJson(nicknames) + ',';

    QJsonArray preferences;
    for (const Row &row : _ctx.db.rows(QStringLiteral("SELECT kind, target, partner, pinned FROM chat_preferences WHERE owner = ?"), {userId}))
        preferences.append(QJsonObject{{QStringLiteral("kind"), row[0].toString()},
                                       {QStringLiteral("target"), row[1].toString()},
                                       {QStringLiteral("partner"), row[2].toInt() != 0},
                                       {QStringLiteral("pinned"), row[3].toInt() != 0}});
    // The last part, so it closes the object where the others write a comma.
    out += "\"chatPreferences\":" + compactArray(preferences) + '}';
    return out;
}

// Pairs the snapshot with the user's revision. The client sends that revision back in its next
// sync, and sync compares it to decide whether anything is new.
HttpResponse RelayService::snapshotReply(const QString &userId)
{
    HttpResponse response = HttpResponse::json(200, snapshot(userId));
    response.withHeader("X-ZQ-Revision", _ctx.hub->revision(userId).toLatin1());
    return response;
}

// ---- sync and presence ----------------------------------------------------------------------

std::optional<HttpResponse> RelayService::sync(Call &call)
{
    const QString user = call.user();
    if (!hasProfile(user))
        refuse(404, QStringLiteral("Set up your profile first."), QStringLiteral("no_profile"));
    // Comes before the choice of reply, so every poll counts as a sign of life, whether or not it
    // has news.
    notePresence(user);
    const QString sent = QString::fromUtf8(call.request.header("x-zq-revision"));
    const QString current = _ctx.hub->revision(user);
    // No revision or an old one gets a full snapshot at once. A current one is normally held, but
    // if holding is turned off with 0 seconds it gets its 304 right away.
    if (sent.isEmpty() || sent != current || _ctx.settings.holdSeconds <= 0) {
        if (!sent.isEmpty() && sent == current)
            return HttpResponse::empty(304).withHeader("X-ZQ-Revision", current.toLatin1());
        return snapshotReply(user);
    }
    // 304 means unchanged since the revision sent, so that is the revision it names.
    const Responder responder = call.responder;
    // The hub takes milliseconds, so 25 seconds become 25000. The lambda copies the responder and
    // the revision because the call object is gone by the time the hold runs out.
    _ctx.hub->hold(user, responder, _ctx.settings.holdSeconds * 1000, [responder, sent] {
        responder.send(HttpResponse::empty(304).withHeader("X-ZQ-Revision", sent.toLatin1()));
    });
    return std::nullopt;
}

// Answers all parked polls of one user with a single snapshot, built once and sent to each. It
// runs outside handle, so it has to turn store errors into a reply by itself.
void RelayService::wake(const QString &userId, const QList<Responder> &polls)
{
    HttpResponse response;
    try {
        // A poll was let in when it arrived, but the account may have been signed out or deleted
        // while it waited, so sessions and profile are checked again before any data is sent.
        if (!hasProfile(userId) || _ctx.db.row(QStringLiteral("SELECT 1 FROM sessions WHERE user_id = ? LIMIT 1"), {userId}).isEmpty())
            response = errorReply({401, QStringLiteral("Your session has ended. Please sign in again."), QStringLiteral("unauthorized")});
        else
            response = snapshotReply(userId);
    } catch (const DbError &e) {
        logLine(QStringLiteral("Relay store failure while waking polls: ") + QString::fromUtf8(e.what()));
        response = errorReply({500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")});
    }
    for (const Responder &poll : polls)
        poll.send(response);
}

// Creates the profile on first use. If one exists, the call changes nothing and returns the
// snapshot, so a client can repeat it after a lost reply.
std::optional<HttpResponse> RelayService::registerProfile(Call &call)
{
    const QString user = call.user();
    if (hasProfile(user))
        return snapshotReply(user);
    QString name = textField(call.body, QStringLiteral("name"), 200).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Friend");
    QJsonObject avatar;
    if (call.body.contains(QStringLiteral("avatar")) && !call.body.value(QStringLiteral("avatar")).isNull())
        avatar = objectField(call.body, QStringLiteral("avatar"), 16 * 1024);
    const QJsonObject data{{QStringLiteral("name"), name},
                           {QStringLiteral("avatar"), avatar},
                           {QStringLiteral("paused"), false},
                           {QStringLiteral("privatePreview"), false},
                           {QStringLiteral("shareOnline"), false},
                           {QStringLiteral("nameChosen"), false}};
    // A Vimbo ID from the name, made unique with digits.
    QString base;
    // Keeps only plain letters and digits: "Zoë B. 7" becomes "zob7", because ë, the space and the
    // dot are dropped. A name with fewer than 3 left, such as "Li", uses "friend".
    for (QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            base.append(c);
    }
    base = base.left(12);
    if (base.size() < 3)
        base = QStringLiteral("friend");
    Transaction tx(_ctx.db);
    QString handle;
    // The first 20 tries add 4 digits and the other 30 add 6, which gives more room when many
    // share a base. With the base cut to 12, a handle has at most 18 characters.
    for (int attempt = 0; attempt < 50 && handle.isEmpty(); ++attempt) {
        const QString candidate = base + randomDigits(attempt < 20 ? 4 : 6);
        if (_ctx.db.row(QStringLiteral("SELECT 1 FROM profiles WHERE handle = ?"), {candidate}).isEmpty())
            handle = candidate;
    }
    QString invite;
    for (int attempt = 0; attempt < 50 && invite.isEmpty(); ++attempt) {
        const QString candidate = randomInviteCode(8);
        if (_ctx.db.row(QStringLiteral("SELECT 1 FROM profiles WHERE invite_code = ?"), {candidate}).isEmpty())
            invite = candidate;
    }
    // Both loops can end without a free value. The request then stops before anything is inserted.
    if (handle.isEmpty() || invite.isEmpty())
        refuse(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure"));
    // Takes the id in the spelling of the users table, so that the profile row agrees with it.
    const QString canonical = _ctx.db.value(QStringLiteral("SELECT id FROM users WHERE id = ?"), {user}).toString();
    _ctx.db.exec(QStringLiteral("INSERT INTO profiles (user_id, data, handle, invite_code, created_at) VALUES (?, ?, ?, ?, ?)"),
                 {canonical, compactText(data), handle, invite, nowSeconds()});
    tx.commit();
    // These steps come after the commit, and the cache is cleared before the bump, so a snapshot
    // built from here on reads the new row.
    forgetProfile(user);
    _ctx.hub->bump(user);
    notePresence(user);
    return snapshotReply(user);
}

// Tells the relay that the user is leaving now. The mark has to be set before the sweep, which
// then sees the user as offline and bumps friends at once instead of on the next timer tick. The
// mark stays until the next notePresence.
std::optional<HttpResponse> RelayService::offline(Call &call)
{
    const QString user = call.user();
    _wentOffline.insert(idKey(user));
    sweepPresence();
    if (!hasProfile(user))
        return ok({});
    return snapshotReply(user);
}

// An explicit goodbye wins over everything else, even a poll that is still held. After that, a
// held poll means online.
bool RelayService::isOnline(const QString &userId) const
{
    const QString key = idKey(userId);
    if (_wentOffline.contains(key))
        return false;
    if (_ctx.hub->isHeld(userId))
        return true;
    // Between two polls there is a short gap in which nothing is held. With a hold of 25 seconds,
    // someone counts as online for 45 seconds after the last sync. A user who has never synced has
    // time 0 and falls far outside.
    const double window = _ctx.settings.holdSeconds + 20.0;
    return nowSeconds() - _lastSync.value(key, 0) < window;
}

// Records that a user is here and cancels an earlier goodbye. Friends are bumped only on the
// change from not shown to shown, so regular polling does not wake them each time.
void RelayService::notePresence(const QString &userId)
{
    const QString key = idKey(userId);
    _lastSync.insert(key, nowSeconds());
    _wentOffline.remove(key);
    // The sets hold idKey forms; this keeps the id as it was given, for the hub and store calls in
    // sweepPresence.
    _presenceNames.insert(key, userId);
    if (!_shownOnline.contains(key)) {
        _shownOnline.insert(key);
        if (profileData(userId).value(QStringLiteral("shareOnline")).toBool())
            _ctx.hub->bump(friendsOf(userId));
    }
}

// Finds users who have stopped being online and tells their friends, if they share presence. It
// runs from the timer and from offline. Store errors are logged here, so they do not reach the
// timer's caller, and offline goes on to its reply.
void RelayService::sweepPresence()
{
    try {
        // The loop removes from _shownOnline, so it walks a copy.
        const QSet<QString> shown = _shownOnline;
        for (const QString &key : shown) {
            const QString userId = _presenceNames.value(key, key);
            if (isOnline(userId))
                continue;
            _shownOnline.remove(key);
            _lastSync.remove(key);
            if (profileData(userId).value(QStringLiteral("shareOnline")).toBool())
                _ctx.hub->bump(friendsOf(userId));
        }
    } catch (const DbError &e) {
        logLine(QStringLiteral("Relay store failure while updating presence: ") + QString::fromUtf8(e.what()));
    }
}

// Keeps the caller's device list up to date as a side effect of each request. The name and
// platform come from headers, so they are cleaned and shortened before they are stored.
void RelayService::noteDevice(const Call &call)
{
    if (call.install.isEmpty())
        return;
    // The name arrives percent-encoded, so control characters can appear once it is decoded. They
    // are removed after that step, not before.
    QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(call.request.header("x-zq-device")));
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed().left(80);
    if (name.isEmpty())
        name = QStringLiteral("Device");
    QString platform = QString::fromUtf8(call.request.header("x-zq-platform")).left(16);
    platform.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    if (platform.isNull())
        platform = QString::fromLatin1(""); // stored as text, not NULL
    const QString key = idKey(call.user()) + u'|' + call.install;
    const double now = nowSeconds();
    const auto seen = _devicesSeen.constFind(key);
    // Skips the write if nothing has changed and the last one is under 60 seconds old. After a
    // write at 0, a request at 30 is skipped and one at 61 is written. A new name, platform or
    // session is written at once.
    if (seen != _devicesSeen.constEnd() && now - seen->at < kDeviceWriteGap && seen->name == name && seen->platform == platform
        && seen->session == call.caller.sessionId)
        return;
    // Updates first and inserts only if no row matched, so one install keeps its row and its id
    // through new names and sign-ins.
    const int changed = _ctx.db.exec(QStringLiteral("UPDATE devices SET name = ?, platform = ?, last_seen = ?, session_id = ? "
                                                    "WHERE user_id = ? AND install_id = ?"),
                                     {name, platform, now, call.caller.sessionId, call.user(), call.install});
    if (changed == 0)
        _ctx.db.exec(QStringLiteral("INSERT INTO devices (id, user_id, install_id, name, platform, last_seen, session_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {randomUuid(), call.user(), call.install, name, platform, now, call.caller.sessionId});
    // Reached only when the store calls did not throw, so a failed write is tried again on the
    // next request.
    _devicesSeen.insert(key, DeviceSeen{now, name, platform, call.caller.sessionId});
}

} // namespace zq::backend
