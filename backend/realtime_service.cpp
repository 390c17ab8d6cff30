/*
 * Runs the party channels over WebSockets: it takes upgrades from the HTTP server, wraps each
 * socket in a connection and handles the channel frames that connection passes on. A join checks
 * token, account and membership, then puts the subscription in a room keyed by the party id in
 * upper case; broadcasts and presence changes go to everyone in that room. Access is checked again
 * when a token expires, when a party changes and on a regular sweep. Connections own the
 * subscriptions and _rooms only points to them, so each one must go through remove before it is
 * forgotten.
 */
#include "backend/realtime_service.h"

#include "backend/backend_log.h"
#include "backend/realtime_connection.h"
#include "backend/sessions.h"
#include "backend/validation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>

namespace zq::backend {

namespace {

// A party's id follows this prefix, in whatever case the client spells it.
const QString kWatchTopic = QStringLiteral("realtime:watch:");
// As long as the relay lists a party.
constexpr double kPartyLifetime = 12 * 3600;
// Every channel is checked again this often; a few each second rather than all at once, so the
// store's work never stalls the sockets.
constexpr double kRecheckSeconds = 30;
// Each tick takes only the channels that are due: with 300 channels and a 30-second period, about
// ten.
constexpr int kSweepMs = 1000;

QJsonObject reason(const QString &text)
{
    return {{QStringLiteral("reason"), text}};
}

// Encodes a frame the server sends unasked; its ref is null because it answers no request.
QByteArray frame(const QString &topic, const QString &event, const QJsonObject &payload, const QJsonValue &joinRef = QJsonValue::Null)
{
    const QJsonObject object{{QStringLiteral("topic"), topic},
                             {QStringLiteral("event"), event},
                             {QStringLiteral("payload"), payload},
                             {QStringLiteral("ref"), QJsonValue::Null},
                             {QStringLiteral("join_ref"), joinRef}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Presence lists hold an array of metas under each key, so even a single entry is wrapped in one.
QJsonObject metas(const QJsonObject &meta)
{
    return {{QStringLiteral("metas"), QJsonArray{meta}}};
}

HttpResponse refusal(int status, const QString &message, const QString &code)
{
    return HttpResponse::json(status, compactJson({{QStringLiteral("error"), message}, {QStringLiteral("reason"), code}}));
}

} // namespace

// Hooks into the HTTP server and the shared context with callbacks that capture this. Both must
// outlive the service, since its destructor takes the callbacks out again.
RealtimeService::RealtimeService(BackendContext &context, HttpServer &http, QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _http(http)
    , _server(new QWebSocketServer(QStringLiteral("zq-realtime"), QWebSocketServer::NonSecureMode, this))
    , _sweep(new QTimer(this))
{
    connect(_server, &QWebSocketServer::newConnection, this, &RealtimeService::accept);
    _http.setUpgradeHandler([this](const HttpRequest &head, QTcpSocket *socket) { return offerUpgrade(head, socket); });
    _ctx.partyChanged = [this](const QString &partyId) { partyChanged(partyId); };
    connect(_sweep, &QTimer::timeout, this, &RealtimeService::sweep);
    _sweep->start(kSweepMs);
}

RealtimeService::~RealtimeService()
{
    _stopping = true;
    _http.setUpgradeHandler({});
    _ctx.partyChanged = nullptr;
    // Each deletion removes its entry from _connections through the destroyed signal, so the loop
    // runs over a copy. Deleting here rather than leaving it to the QObject destructor matters: by
    // then _connections would already be gone. Nobody is sent a presence change on this path, as
    // gone isn't called.
    const auto connections = _connections;
    for (RealtimeConnection *connection : connections)
        delete connection;
    _connections.clear();
    _rooms.clear();
}

// Answers plain HTTP requests. The checks repeat those of offerUpgrade one at a time, so the
// client learns which one failed; a request that passes them all still gets a 400, because the
// channel protocol needs a WebSocket.
void RealtimeService::handle(const HttpRequest &request, const QStringList &rest, const Responder &responder)
{
    if (rest != QStringList{QStringLiteral("websocket")}) {
        responder.send(refusal(404, QStringLiteral("There is nothing here."), QStringLiteral("not_found")));
        return;
    }
    if (request.query(QStringLiteral("apikey")) != _ctx.settings.publishableKey) {
        responder.send(refusal(403, QStringLiteral("This app is not allowed here."), QStringLiteral("forbidden")));
        return;
    }
    if (request.query(QStringLiteral("vsn")) != QLatin1String("1.0.0")) {
        responder.send(refusal(400, QStringLiteral("Only protocol version 1.0.0 is spoken here."), QStringLiteral("bad_version")));
        return;
    }
    responder.send(refusal(400, QStringLiteral("Connect with a WebSocket."), QStringLiteral("upgrade_required")));
}

// Returns true only when the socket has been handed to the WebSocket server, which does the
// handshake and later announces it through newConnection. On false the socket is left untouched.
bool RealtimeService::offerUpgrade(const HttpRequest &head, QTcpSocket *socket)
{
    if (_stopping || head.rawPath != "/realtime/v1/websocket" || head.method != "GET")
        return false;
    if (head.query(QStringLiteral("apikey")) != _ctx.settings.publishableKey || head.query(QStringLiteral("vsn")) != QLatin1String("1.0.0"))
        return false;
    // Frames are small and each should leave at once, not wait for the last one's acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _server->handleConnection(socket);
    return true;
}

void RealtimeService::accept()
{
    // One signal may stand for several waiting sockets, so the queue is emptied each time.
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        if (_stopping) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new RealtimeConnection(socket, *this);
        _connections.insert(connection);
        // The pointer serves only as a key here: when destroyed fires, the RealtimeConnection part
        // of the object no longer exists.
        connect(connection, &QObject::destroyed, this, [this, connection] { _connections.remove(connection); });
    }
}

// Dispatches one channel frame. A join is the only event that needs no existing subscription; for
// the others the topic must match a joined one exactly. Leaving and a failed token renewal destroy
// the subscription, so nothing may use it after those calls.
void RealtimeService::receive(RealtimeConnection &connection, const QString &topic, const QString &event,
                              const QJsonObject &payload, const QJsonValue &ref, const QJsonValue &joinRef)
{
    const bool answerable = ref.isString() || ref.isDouble();
    if (event == QLatin1String("phx_join")) {
        join(connection, topic, payload, ref, joinRef);
        return;
    }
    RealtimeSubscription *subscription = connection.find(topic);
    if (!subscription) {
        if (answerable)
            connection.reply(topic, ref, joinRef, false, reason(QStringLiteral("unmatched topic")));
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        if (answerable)
            connection.reply(topic, ref, joinRef, true, {});
        // Remove comes first, because it still reads the subscription that forget destroys.
        remove(subscription);
        connection.forget(subscription);
    } else if (event == QLatin1String("broadcast")) {
        broadcast(*subscription, payload, ref, joinRef);
    } else if (event == QLatin1String("presence")) {
        presence(*subscription, payload, ref, joinRef);
    } else if (event == QLatin1String("access_token")) {
        accessToken(*subscription, payload);
    } else if (answerable) {
        connection.reply(topic, ref, joinRef, false, reason(QStringLiteral("unknown event")));
    }
}

// True while the user is in state 'joined' and the party has neither ended nor outlived its 12
// hours: one created at second 1000 counts until just before second 44200.
bool RealtimeService::isMember(const QString &userId, const QString &partyId)
{
    return !_ctx.db
                .row(QStringLiteral("SELECT 1 FROM parties p JOIN party_members m ON m.party_id = p.id "
                                    "WHERE p.id = ? AND p.ended = 0 AND p.created_at > ? AND m.user_id = ? AND m.state = 'joined'"),
                     {partyId, nowSeconds() - kPartyLifetime, userId})
                .isEmpty();
}

// Runs the checks in order and answers the first that fails; nothing is stored until all have
// passed. On success the client gets the reply first and then the room's presence, so it knows it
// has joined before the state arrives.
void RealtimeService::join(RealtimeConnection &connection, const QString &topic, const QJsonObject &payload,
                           const QJsonValue &ref, const QJsonValue &sentJoinRef)
{
    // A join names itself: without a join_ref its own ref stands for it.
    const QJsonValue joinRef = sentJoinRef.isString() || sentJoinRef.isDouble() ? sentJoinRef : ref;
    const auto refuse = [&](const QString &text) { connection.reply(topic, ref, joinRef, false, reason(text)); };
    const QString party = topic.startsWith(kWatchTopic) ? topic.mid(kWatchTopic.size()) : QString();
    // A second join of a party replaces the first, as a client that rejoins expects; a socket
    // holds one channel a party however the topic is spelled, so no broadcast reaches it twice.
    if (RealtimeSubscription *earlier = party.isEmpty() ? nullptr : connection.findRoom(party.toUpper())) {
        // Done before the checks, so the old channel doesn't count towards the channel limit. A
        // rejoin that is then refused leaves the socket without a channel for that party.
        remove(earlier);
        connection.forget(earlier);
    }
    if (connection.channelCount() >= RealtimeConnection::maxChannels) {
        refuse(QStringLiteral("Too many channels on one connection."));
        return;
    }
    if (!isIdentifier(party)) {
        refuse(QStringLiteral("There is no such channel."));
        return;
    }
    const QString token = payload.value(QLatin1String("access_token")).toString();
    const auto caller = _ctx.sessions.authenticate(token);
    if (!caller) {
        refuse(QStringLiteral("The access token is missing, invalid or expired."));
        return;
    }
    // Counts the account's other sockets that hold at least one channel; this one is left out, so
    // further channels on it aren't held against it. With a limit of 5, four others let the join
    // through and five refuse it.
    const auto sockets = std::count_if(_connections.begin(), _connections.end(), [&](const RealtimeConnection *other) {
        return other != &connection && other->holdsChannelOf(caller->userId);
    });
    if (sockets >= BackendLimits::realtimeSocketsPerUser) {
        refuse(QStringLiteral("Too many connections for one account."));
        return;
    }
    if (!isMember(caller->userId, party)) {
        refuse(QStringLiteral("Only members of this party may join it."));
        return;
    }
    const QJsonObject config = payload.value(QLatin1String("config")).toObject();
    const QString key = config.value(QLatin1String("presence")).toObject().value(QLatin1String("key")).toString();
    // The key may be left out, and then the member id stands in. If given, it must be the caller's
    // own id, or a client could show up in the presence list as somebody else.
    if (!key.isEmpty() && key.compare(caller->userId, Qt::CaseInsensitive) != 0) {
        refuse(QStringLiteral("The presence key must be your own id."));
        return;
    }
    auto subscription = std::make_unique<RealtimeSubscription>();
    subscription->topic = topic;
    subscription->room = party.toUpper();
    // Kept as text for the phx_close frame that end sends: a join_ref of 5 becomes "5".
    subscription->joinRef = joinRef.isString() ? joinRef.toString() : QString::number(joinRef.toInteger());
    subscription->user = caller->userId;
    subscription->member = caller->userId.toUpper();
    subscription->presenceKey = key.isEmpty() ? subscription->member : key;
    // Kept so that the expiry timer and the sweep can authenticate it again later.
    subscription->token = token;
    const QJsonObject broadcastConfig = config.value(QLatin1String("broadcast")).toObject();
    subscription->self = broadcastConfig.value(QLatin1String("self")).toBool();
    subscription->ack = broadcastConfig.value(QLatin1String("ack")).toBool();
    // Spread over the period, so channels joined together are not all checked together.
    subscription->nextCheck = nowSeconds() + QRandomGenerator::global()->generateDouble() * kRecheckSeconds;
    RealtimeSubscription *joined = connection.add(std::move(subscription));
    // The connection now owns the subscription and the room only refers to it; remove undoes this
    // entry.
    _rooms[joined->room].append(joined);
    armExpiry(*joined, caller->expiresAt);
    connection.reply(topic, ref, joinRef, true, {});
    // The new channel hasn't tracked anything yet, so this state lists only the presences already
    // in the room.
    connection.send(frame(topic, QStringLiteral("presence_state"), presenceState(joined->room)));
}

// Passes the payload on unchanged to the room. The sender gets its own copy only if it joined with
// self, and a reply, good or bad, only if it joined with ack and gave a ref; otherwise a refused
// message is dropped silently.
void RealtimeService::broadcast(RealtimeSubscription &sender, const QJsonObject &payload, const QJsonValue &ref,
                                const QJsonValue &joinRef)
{
    const bool answerable = ref.isString() || ref.isDouble();
    // Nobody speaks for another member: "from" is the sender's own member id.
    const QJsonValue from = payload.value(QLatin1String("from"));
    if (!from.isString() || from.toString().compare(sender.member, Qt::CaseInsensitive) != 0) {
        if (sender.ack && answerable)
            sender.connection->reply(sender.topic, ref, joinRef, false, reason(QStringLiteral("A message must come from its sender.")));
        return;
    }
    // Encoding once per spelling saves work: ten members who joined with the same topic share one
    // encoded frame.
    QHash<QString, QByteArray> frames; // by the topic as each member spelled it
    const auto members = _rooms.value(sender.room);
    for (RealtimeSubscription *member : members) {
        if (member == &sender && !sender.self)
            continue;
        auto it = frames.find(member->topic);
        if (it == frames.end())
            it = frames.insert(member->topic, frame(member->topic, QStringLiteral("broadcast"), payload));
        member->connection->send(it.value());
    }
    if (sender.ack && answerable)
        sender.connection->reply(sender.topic, ref, joinRef, true, {});
}

// Records or clears what a member shows about itself and tells the whole room, the member
// included. The old entry is captured before anything changes, since the diff must name it as
// leaving.
void RealtimeService::presence(RealtimeSubscription &member, const QJsonObject &payload, const QJsonValue &ref,
                               const QJsonValue &joinRef)
{
    const auto answer = [&](bool ok, const QJsonObject &response) {
        if (ref.isString() || ref.isDouble())
            member.connection->reply(member.topic, ref, joinRef, ok, response);
    };
    const QString kind = payload.value(QLatin1String("event")).toString();
    QJsonObject leaves;
    if (!member.presenceRef.isEmpty())
        leaves.insert(member.presenceKey, metas(member.meta));
    if (kind == QLatin1String("track")) {
        const QJsonValue value = payload.value(QLatin1String("payload"));
        const QJsonValue id = value.toObject().value(QLatin1String("id"));
        // Checked before any state changes, so a refused track keeps the earlier presence as it
        // was.
        if (!value.isObject() || !id.isString() || id.toString().compare(member.user, Qt::CaseInsensitive) != 0) {
            answer(false, reason(QStringLiteral("Your presence must carry your own id.")));
            return;
        }
        QJsonObject meta = value.toObject();
        const QString previous = member.presenceRef;
        // The counter is shared by the whole service, so no two entries carry the same phx_ref.
        // Updating an entry with ref 7 might give it 8: the diff then lists 8 as a join with
        // phx_ref_prev 7, and 7 as a leave.
        member.presenceRef = QString::number(++_presenceRefs);
        meta.insert(QStringLiteral("phx_ref"), member.presenceRef);
        if (!previous.isEmpty())
            meta.insert(QStringLiteral("phx_ref_prev"), previous);
        member.meta = meta;
        answer(true, {});
        presenceDiff(member.room, {{member.presenceKey, metas(meta)}}, leaves);
    } else if (kind == QLatin1String("untrack")) {
        member.presenceRef.clear();
        member.meta = {};
        answer(true, {});
        // Untracking without a presence is still answered with ok, but the room has nothing to
        // hear about.
        if (!leaves.isEmpty())
            presenceDiff(member.room, {}, leaves);
    } else {
        answer(false, reason(QStringLiteral("unknown presence event")));
    }
}

// Swaps in a newer token for a joined channel without a rejoin. It must belong to the same
// account, or the channel ends. Success gets no reply; only the expiry timer moves.
void RealtimeService::accessToken(RealtimeSubscription &member, const QJsonObject &payload)
{
    const QString token = payload.value(QLatin1String("access_token")).toString();
    const auto caller = _ctx.sessions.authenticate(token);
    if (!caller || caller->userId.compare(member.user, Qt::CaseInsensitive) != 0) {
        end(&member, QStringLiteral("The access token is invalid or expired."));
        return;
    }
    member.token = token;
    armExpiry(member, caller->expiresAt);
}

// Sets or resets the channel's one timer, creating it on first use and restarting it for each new
// token.
void RealtimeService::armExpiry(RealtimeSubscription &subscription, double expiresAt)
{
    if (!subscription.expiry) {
        subscription.expiry = new QTimer(subscription.connection);
        subscription.expiry->setSingleShot(true);
        // The timer's callback keeps this bare pointer, which is why remove has to stop the timer
        // before the subscription is destroyed.
        RealtimeSubscription *held = &subscription;
        connect(subscription.expiry, &QTimer::timeout, this, [this, held] {
            QString why;
            if (!stillAllowed(*held, &why))
                end(held, why);
        });
    }
    // Rounded up so the timer doesn't fire a fraction early: 10000.4 ms becomes 10001. The upper
    // bound of 2.0e9 ms, about 23 days, keeps the value within an int; if it cuts a longer wait
    // short, stillAllowed arms the timer again.
    const double remaining = std::ceil((expiresAt - nowSeconds()) * 1000.0);
    subscription.expiry->start(static_cast<int>(std::clamp(remaining, 0.0, 2.0e9)));
}

// Checks token and membership afresh. It fills why only when it returns false; when it returns
// true it has also restarted the expiry timer.
bool RealtimeService::stillAllowed(RealtimeSubscription &subscription, QString *why)
{
    const auto caller = _ctx.sessions.authenticate(subscription.token);
    if (!caller) {
        *why = QStringLiteral("The access token has expired.");
        return false;
    }
    if (!isMember(subscription.user, subscription.room)) {
        *why = QStringLiteral("You are no longer in this party.");
        return false;
    }
    // Still valid (a newer token came, or the clock ran ahead): wait for its own end.
    armExpiry(subscription, caller->expiresAt);
    return true;
}

// Closes one channel from the server's side while the socket and its other channels carry on. The
// client first gets a system message with the reason, then phx_close. The subscription is
// destroyed on return, so callers must not touch it again.
void RealtimeService::end(RealtimeSubscription *subscription, const QString &why)
{
    // Fetched now because forget needs it and the subscription must not be read once it is
    // destroyed.
    RealtimeConnection *connection = subscription->connection;
    // Without the leading "realtime:", so "realtime:watch:X" is reported as "watch:X".
    const QString channel = subscription->topic.mid(QStringLiteral("realtime:").size());
    connection->send(frame(subscription->topic, QStringLiteral("system"),
                           {{QStringLiteral("message"), why},
                            {QStringLiteral("status"), QStringLiteral("error")},
                            {QStringLiteral("extension"), QStringLiteral("system")},
                            {QStringLiteral("channel"), channel}}));
    connection->send(frame(subscription->topic, QStringLiteral("phx_close"), {}, subscription->joinRef));
    remove(subscription);
    connection->forget(subscription);
}

// Undoes everything the service holds for a channel, namely timer, room entry and presence, but
// leaves the object itself to its connection.
void RealtimeService::remove(RealtimeSubscription *subscription)
{
    if (subscription->expiry) {
        subscription->expiry->stop();
        // Deferred because this may be running inside that very timer's timeout signal.
        subscription->expiry->deleteLater();
        subscription->expiry = nullptr;
    }
    auto room = _rooms.find(subscription->room);
    if (room != _rooms.end()) {
        room.value().removeOne(subscription);
        // Empty rooms are erased, so _rooms doesn't grow with every party ever joined.
        if (room.value().isEmpty())
            _rooms.erase(room);
    }
    // The channel has already left the room, so the leave goes only to those who remain. Clearing
    // the ref first keeps a repeated call from announcing it again.
    if (!subscription->presenceRef.isEmpty()) {
        const QJsonObject leaves{{subscription->presenceKey, metas(subscription->meta)}};
        subscription->presenceRef.clear();
        presenceDiff(subscription->room, {}, leaves);
    }
}

// Only takes the channels out of their rooms; the connection destroys them itself right after this
// returns.
void RealtimeService::dropped(RealtimeConnection &connection)
{
    for (RealtimeSubscription *subscription : connection.subscriptions())
        remove(subscription);
}

// Sends one change to the whole room, again encoding it once for each spelling of the topic.
void RealtimeService::presenceDiff(const QString &room, const QJsonObject &joins, const QJsonObject &leaves)
{
    const QJsonObject diff{{QStringLiteral("joins"), joins}, {QStringLiteral("leaves"), leaves}};
    QHash<QString, QByteArray> frames;
    const auto members = _rooms.value(room);
    for (RealtimeSubscription *member : members) {
        auto it = frames.find(member->topic);
        if (it == frames.end())
            it = frames.insert(member->topic, frame(member->topic, QStringLiteral("presence_diff"), diff));
        member->connection->send(it.value());
    }
}

// Groups entries by presence key: an account tracked from two devices under the same key appears
// once, with two metas. Channels that haven't tracked anything are left out.
QJsonObject RealtimeService::presenceState(const QString &room) const
{
    QHash<QString, QJsonArray> byKey;
    for (const RealtimeSubscription *member : _rooms.value(room)) {
        if (!member->presenceRef.isEmpty())
            byKey[member->presenceKey].append(member->meta);
    }
    QJsonObject state;
    for (auto it = byKey.begin(); it != byKey.end(); ++it)
        state.insert(it.key(), QJsonObject{{QStringLiteral("metas"), it.value()}});
    return state;
}

void RealtimeService::partyChanged(const QString &partyId)
{
    // A copy of the room's list, because end takes members out of the room while the loop runs.
    const auto members = _rooms.value(partyId.toUpper());
    for (RealtimeSubscription *member : members) {
        if (!isMember(member->user, member->room))
            end(member, QStringLiteral("You are no longer in this party."));
    }
}

void RealtimeService::sweep()
{
    // Signed-out sessions and parties that ran out of time end here; expiry and leaving end at once.
    const double now = nowSeconds();
    // Collected first and checked afterwards, because end changes _rooms and may erase a whole
    // room during the iteration.
    QList<RealtimeSubscription *> due;
    for (const auto &members : std::as_const(_rooms)) {
        for (RealtimeSubscription *member : members) {
            if (member->nextCheck <= now)
                due.append(member);
        }
    }
    for (RealtimeSubscription *member : due) {
        // Moved on before the check, so a channel whose check throws waits a full period and can't
        // block the others on each tick.
        member->nextCheck = now + kRecheckSeconds;
        try {
            QString why;
            if (!stillAllowed(*member, &why))
                end(member, why);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("realtime: could not check a channel: ") + QString::fromUtf8(e.what()));
            // After a failure the rest aren't tried in this tick. Their nextCheck is unchanged, so
            // they are still due a second later.
            return;
        }
    }
}

} // namespace zq::backend
