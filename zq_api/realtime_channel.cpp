/*
 * Runs one topic on the shared realtime socket: joining it, joining again after failures, sending
 * pushes and handing incoming events to handlers. subscribe() starts a join, the reply moves the
 * channel to joined, and pushes buffered until then go out. A push ends once, by reply, timeout,
 * failed send, lost connection or release, and its Deferred wakes the waiting coroutine. Callbacks
 * may destroy the channel, so code that goes on after one first checks a lifetime token. Timers
 * and reply handlers capture this, so they must be cancelled or forgotten before the channel goes.
 */
#include "zq_api/realtime_channel.h"

#include "zq_api/api_log.h"
#include "zq_api/deferred.h"
#include "zq_api/realtime_client.h"

#include <array>

namespace zq {

namespace {

// Pauses before a refused or timed-out channel tries again.
constexpr std::array<double, 4> kRejoinDelays{1, 2, 5, 10};

// Any status but "ok" is an error; timedOut comes only from the local timer.
RealtimePushStatus pushStatus(const QString &status)
{
    return status == QLatin1String("ok") ? RealtimePushStatus::ok : RealtimePushStatus::error;
}

} // namespace

// One outgoing message. The channel holds it in _buffered or _sent, while its timer and reply
// handler keep only weak pointers, so they do nothing once it has been settled and dropped.
struct RealtimeChannel::Push {
    QString event;
    OrderedJson payload;
    bool wantsReply = false;
    // Empty until the push is sent; a buffered push has no reference yet.
    QString ref;
    Timers::Id timeout = 0;
    Deferred<RealtimeReply> result;
};

OrderedJson RealtimeChannelConfig::toJson() const
{
    return OrderedJson::object(
        {{QStringLiteral("broadcast"), OrderedJson::object({{QStringLiteral("ack"), broadcastAck}, {QStringLiteral("self"), broadcastSelf}})},
         {QStringLiteral("presence"), OrderedJson::object({{QStringLiteral("enabled"), presenceEnabled}, {QStringLiteral("key"), presenceKey}})},
         {QStringLiteral("private"), isPrivate}});
}

// The client is the QObject parent, so it deletes the channel with itself if nobody did so before.
RealtimeChannel::RealtimeChannel(RealtimeClient &client, QString topic, RealtimeChannelConfig config)
    : QObject(&client)
    , _client(client)
    , _topic(std::move(topic))
    , _config(std::move(config))
{
}

RealtimeChannel::~RealtimeChannel()
{
    release();
}

// Ends all work of the channel and may be called ahead of the destructor, which then finds nothing
// left to do.
void RealtimeChannel::release()
{
    if (_released)
        return;
    _released = true;
    // Ended first, so a callback or coroutine further up the stack sees that the channel is gone.
    _lifetime.end();
    _client.timers().cancel(_joinTimer);
    _client.timers().cancel(_rejoinTimer);
    if (!_joinRef.isEmpty())
        _client.forgetReply(_joinRef);
    for (const auto &push : _sent)
        _client.forgetReply(push->ref);
    // Waiters get an error and not silence. They resume on a later turn of the event loop, so none
    // of them runs in the middle of this cleanup.
    for (const auto &push : _buffered + _sent) {
        _client.timers().cancel(push->timeout);
        push->result.resolve(RealtimeReply{RealtimePushStatus::error, {}});
    }
    _buffered.clear();
    _sent.clear();
    // Wakes an unsubscribe() that is still waiting for the server's answer; its lifetime check
    // then makes it stop.
    if (const auto leave = std::exchange(_leaveDone, nullptr))
        leave();
    _status = nullptr;
    _broadcastHandlers.clear();
    _syncHandlers.clear();
    _client._channels.removeOne(this);
}

void RealtimeChannel::onBroadcast(const QString &event, BroadcastHandler handler)
{
    _broadcastHandlers[event].append(std::move(handler));
}

void RealtimeChannel::onPresenceSync(std::function<void()> handler)
{
    _syncHandlers.append(std::move(handler));
}

// A second call only replaces the callback; it does not start another join.
void RealtimeChannel::subscribe(StatusCallback callback)
{
    _status = std::move(callback);
    if (_subscribed)
        return;
    _subscribed = true;
    rejoin();
}

void RealtimeChannel::report(RealtimeStatus status, const QString &reason)
{
    // Runs a copy, because the callback may subscribe again or release the channel, and both
    // overwrite _status.
    if (const StatusCallback callback = _status)
        callback(status, reason);
}

// Starts a fresh join attempt and drops whatever is left of the previous one: both timers and the
// handler for the old reply.
void RealtimeChannel::rejoin()
{
    _client.timers().cancel(_rejoinTimer);
    _rejoinTimer = 0;
    _client.timers().cancel(_joinTimer);
    if (!_joinRef.isEmpty())
        _client.forgetReply(_joinRef);
    _state = State::joining;
    _joinSent = false;
    // A new reference for each attempt lets receive() tell a late close of an earlier join from
    // one that concerns this join.
    _joinRef = _client.makeRef();
    _presence.awaitState();
    // The timer also runs while the socket is still connecting, so an attempt without a connection
    // times out too.
    _joinTimer = _client.timers().singleShot(RealtimeClient::pushTimeout, [this] { joinTimedOut(); });
    if (_client.isConnected())
        sendJoin();
    else
        _client.connectSocket();
}

void RealtimeChannel::sendJoin()
{
    // Makes repeated calls harmless: one attempt sends at most one join frame.
    if (_state != State::joining || _joinSent)
        return;
    OrderedJson payload = OrderedJson::object({{QStringLiteral("config"), _config.toJson()}});
    if (!_client.token().isEmpty())
        payload.insert(QStringLiteral("access_token"), _client.token());
    // Registered before sending, so the handler is in place when the answer comes. A join uses the
    // same value as message reference and join reference.
    _client.expectReply(_joinRef, [this](const QString &status, const QJsonObject &response) { joinReplied(status, response); });
    _joinSent = _client.sendFrame(_topic, QStringLiteral("phx_join"), payload, _joinRef, _joinRef);
}

void RealtimeChannel::joinReplied(const QString &status, const QJsonObject &response)
{
    if (_state != State::joining)
        return;
    _client.timers().cancel(_joinTimer);
    _joinTimer = 0;
    if (status != QLatin1String("ok")) {
        // A refusal is tried again after a pause, with the server's reason passed to the status
        // callback.
        setErrored(RealtimeStatus::channelError, response.value(QLatin1String("reason")).toString(), true);
        return;
    }
    _state = State::joined;
    // A successful join starts the series of pauses over and forgets the reason of an earlier
    // close.
    _rejoinTries = 0;
    _closeReason.clear();
    // The status callback may destroy the channel or unsubscribe; in both cases the buffered
    // pushes must not be sent from here.
    const LifetimeGuard::Token alive = _lifetime.token();
    report(RealtimeStatus::subscribed, {});
    if (alive.alive() && _state == State::joined)
        flushPushes();
}

void RealtimeChannel::joinTimedOut()
{
    _joinTimer = 0;
    if (_state != State::joining)
        return;
    // Forgotten first, so a late "ok" cannot reach joinReplied() and mark a given-up join as
    // joined.
    _client.forgetReply(_joinRef);
    // A join that lands after all must not leave us half in the channel.
    if (_joinSent)
        _client.sendFrame(_topic, QStringLiteral("phx_leave"), OrderedJson::object(), _client.makeRef(), _joinRef);
    setErrored(RealtimeStatus::timedOut, {}, true);
}

// Reports first and schedules second, since the callback may leave or rejoin. Without a connection
// no retry is planned, because a join could not be sent anyway.
void RealtimeChannel::setErrored(RealtimeStatus status, const QString &reason, bool retry)
{
    _state = State::errored;
    const LifetimeGuard::Token alive = _lifetime.token();
    report(status, reason);
    if (alive.alive() && retry && _state == State::errored && wantsJoin() && _client.isConnected())
        scheduleRejoin();
}

void RealtimeChannel::scheduleRejoin()
{
    _client.timers().cancel(_rejoinTimer);
    // The index stops at the last entry: tries 0, 1, 2 and 3 wait 1, 2, 5 and 10, and later ones
    // stay at 10.
    const double delay = kRejoinDelays[std::min<size_t>(_rejoinTries, kRejoinDelays.size() - 1)];
    ++_rejoinTries;
    _rejoinTimer = _client.timers().singleShot(delay, [this] {
        _rejoinTimer = 0;
        [[maybe_unused]] auto rejoining = rejoinWithFreshToken();
    });
}

QCoro::Task<void> RealtimeChannel::rejoinWithFreshToken()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _client.freshenToken();
    // While the token was being renewed the channel may have gone, been unsubscribed or begun
    // another join, so the conditions are tested again.
    if (!alive.alive() || !wantsJoin() || _state != State::errored)
        co_return;
    if (_client.isConnected())
        rejoin();
}

// Fails the pushes already sent, whose replies can no longer come, but keeps the buffered ones for
// the next join until their timeouts.
void RealtimeChannel::connectionLost()
{
    _client.timers().cancel(_joinTimer);
    _joinTimer = 0;
    _client.timers().cancel(_rejoinTimer);
    _rejoinTimer = 0;
    failPushes(QStringLiteral("The connection was lost."));
    // The awaited answer to the leave is lost with the socket, so unsubscribe() is woken to
    // finish.
    if (_state == State::leaving) {
        if (const auto leave = std::exchange(_leaveDone, nullptr))
            leave();
        return;
    }
    if (_state == State::joined || _state == State::joining) {
        // The client joins again once it has reconnected.
        setErrored(RealtimeStatus::channelError, QStringLiteral("The connection was lost."), false);
    }
}

void RealtimeChannel::receive(const QString &event, const QJsonObject &payload, const QString &joinRef)
{
    // A close or error without a join reference is taken to concern the current join.
    const bool lifecycle = event == QLatin1String("phx_close") || event == QLatin1String("phx_error");
    if (lifecycle && !joinRef.isEmpty() && joinRef != _joinRef)
        return; // about an earlier join
    if (event == QLatin1String("broadcast")) {
        if (_state != State::joined)
            return;
        // Handlers run from a copy, as one of them may add another or release the channel while
        // the loop is running.
        const auto handlers = _broadcastHandlers.value(payload.value(QLatin1String("event")).toString());
        const LifetimeGuard::Token alive = _lifetime.token();
        for (const BroadcastHandler &handler : handlers) {
            handler(payload);
            if (!alive.alive())
                return;
        }
    } else if (event == QLatin1String("presence_state") || event == QLatin1String("presence_diff")) {
        if (_state != State::joined)
            return;
        // Asked before the diff is handed over. A diff that comes ahead of the full state is
        // passed to _presence without telling the handlers, who would otherwise read an incomplete
        // list.
        const bool held = event == QLatin1String("presence_diff") && _presence.pending();
        if (event == QLatin1String("presence_state"))
            _presence.syncState(payload);
        else
            _presence.syncDiff(payload);
        if (held)
            return;
        const auto handlers = _syncHandlers;
        const LifetimeGuard::Token alive = _lifetime.token();
        for (const auto &handler : handlers) {
            handler();
            if (!alive.alive())
                return;
        }
    } else if (event == QLatin1String("system")) {
        // Kept for the close that may follow, so the status callback gets this message and not a
        // general sentence.
        if (payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
            _closeReason = payload.value(QLatin1String("message")).toString();
    } else if (lifecycle) {
        // In these states the close is expected or already dealt with; handling it again would
        // report twice and add to the rejoin pause.
        if (_state == State::leaving || _state == State::closed || _state == State::errored)
            return;
        _client.timers().cancel(_joinTimer);
        _joinTimer = 0;
        _client.forgetReply(_joinRef);
        failPushes(QStringLiteral("The channel was closed."));
        const QString reason = !_closeReason.isEmpty() ? _closeReason
            : event == QLatin1String("phx_close")     ? QStringLiteral("The server closed the channel.")
                                                      : QStringLiteral("The channel failed on the server.");
        // Joining again (with a fresh token) is how a channel comes back from an expired token.
        setErrored(RealtimeStatus::channelError, reason, true);
    }
}

// Sends at once when joined, buffers while a join is still wanted, and otherwise fails at once.
// The caller gets the push in each case and can await its result.
std::shared_ptr<RealtimeChannel::Push> RealtimeChannel::push(const QString &event, OrderedJson payload, bool wantsReply)
{
    auto push = std::make_shared<Push>();
    push->event = event;
    push->payload = std::move(payload);
    push->wantsReply = wantsReply;
    if (_state == State::joined && _client.isConnected()) {
        sendPush(push);
    } else if (wantsJoin()) {
        _buffered.append(push);
    } else {
        push->result.resolve(RealtimeReply{RealtimePushStatus::error, {}});
        return push;
    }
    // A push settled during sending needs no timer. For a buffered one the timer starts now, so
    // the time spent waiting for the join counts towards the limit.
    if (!push->result.resolved()) {
        const std::weak_ptr<Push> weak = push;
        push->timeout = _client.timers().singleShot(RealtimeClient::pushTimeout, [this, weak] {
            if (const auto pending = weak.lock())
                pushTimedOut(pending);
        });
    }
    return push;
}

void RealtimeChannel::sendPush(const std::shared_ptr<Push> &push)
{
    // The reference is made at sending time, and the frame carries the join reference then in
    // force, so a push buffered before a rejoin goes out under the new join.
    push->ref = _client.makeRef();
    if (push->wantsReply) {
        const std::weak_ptr<Push> weak = push;
        _client.expectReply(push->ref, [this, weak](const QString &status, const QJsonObject &response) {
            const auto pending = weak.lock();
            if (!pending)
                return;
            // A reply ends the push completely: timer stopped, removed from _sent, result set.
            _client.timers().cancel(pending->timeout);
            _sent.removeOne(pending);
            pending->result.resolve(RealtimeReply{pushStatus(status), response});
        });
        _sent.append(push);
    }
    const bool sent = _client.sendFrame(_topic, push->event, push->payload, push->ref, _joinRef);
    if (!sent) {
        _client.forgetReply(push->ref);
        _sent.removeOne(push);
        _client.timers().cancel(push->timeout);
        // A failed send is not buffered again; the caller learns of it through the result.
        push->result.resolve(RealtimeReply{RealtimePushStatus::error, {}});
    } else if (!push->wantsReply) {
        // With no reply wanted, handing the frame to the socket already counts as success.
        _client.timers().cancel(push->timeout);
        push->result.resolve(RealtimeReply{RealtimePushStatus::ok, {}});
    }
}

void RealtimeChannel::flushPushes()
{
    // Emptied before sending, so the list is already clean if sending leads back into the channel.
    const auto waiting = std::exchange(_buffered, {});
    for (const auto &push : waiting)
        sendPush(push);
}

void RealtimeChannel::pushTimedOut(const std::shared_ptr<Push> &push)
{
    // The push may be in either list; only one found in _sent has a reply handler to forget.
    _buffered.removeOne(push);
    if (_sent.removeOne(push))
        _client.forgetReply(push->ref);
    push->result.resolve(RealtimeReply{RealtimePushStatus::timedOut, {}});
}

void RealtimeChannel::failPushes(const QString &reason)
{
    // Takes the list over first, so settled pushes are already out of _sent. The reason travels in
    // the response under "reason".
    const auto sent = std::exchange(_sent, {});
    for (const auto &push : sent) {
        _client.forgetReply(push->ref);
        _client.timers().cancel(push->timeout);
        push->result.resolve(RealtimeReply{RealtimePushStatus::error, QJsonObject{{QStringLiteral("reason"), reason}}});
    }
}

// False means the frame is too large or the channel is not in use. True means sent or buffered,
// not delivered, because the result of the push is not looked at.
bool RealtimeChannel::broadcast(const QString &event, OrderedJson payload)
{
    payload.insert(QStringLiteral("type"), QStringLiteral("broadcast"));
    payload.insert(QStringLiteral("event"), event);
    // Measured with the longest references a session can reach, so the frame that leaves is no larger.
    const QString longRef(20, u'9');
    if (RealtimeClient::frame(_topic, QStringLiteral("broadcast"), payload, longRef, longRef).size() > RealtimeClient::maxFrameBytes)
        return false;
    if (_state != State::joined && !wantsJoin())
        return false;
    push(QStringLiteral("broadcast"), std::move(payload), _config.broadcastAck);
    return true;
}

QCoro::Task<RealtimeReply> RealtimeChannel::track(OrderedJson meta)
{
    const auto pending = push(QStringLiteral("presence"),
                              OrderedJson::object({{QStringLiteral("type"), QStringLiteral("presence")},
                                                   {QStringLiteral("event"), QStringLiteral("track")},
                                                   {QStringLiteral("payload"), std::move(meta)}}),
                              true);
    // The local pointer keeps the push alive while waiting. After it resumes, the coroutine
    // touches no member, so it can finish even when the channel has been released.
    const RealtimeReply reply = co_await pending->result;
    co_return reply;
}

QCoro::Task<RealtimeReply> RealtimeChannel::untrack()
{
    const auto pending = push(QStringLiteral("presence"),
                              OrderedJson::object({{QStringLiteral("type"), QStringLiteral("presence")},
                                                   {QStringLiteral("event"), QStringLiteral("untrack")}}),
                              true);
    const RealtimeReply reply = co_await pending->result;
    co_return reply;
}

// Clears the wish to be joined first, which keeps a running rejoin from going on, then says
// goodbye to the server if it can be reached.
QCoro::Task<void> RealtimeChannel::unsubscribe()
{
    _subscribed = false;
    _client.timers().cancel(_rejoinTimer);
    _rejoinTimer = 0;
    _client.timers().cancel(_joinTimer);
    _joinTimer = 0;
    if (_state == State::closed)
        co_return;
    // Worked out before the state changes to leaving, since it depends on the old state.
    const bool canPush = _state == State::joined && _client.isConnected();
    if (!_joinRef.isEmpty())
        _client.forgetReply(_joinRef);
    _state = State::leaving;
    const LifetimeGuard::Token alive = _lifetime.token();
    if (canPush) {
        Deferred<bool> left;
        const QString ref = _client.makeRef();
        // The copies of left share one state, so the reply, the timeout, a failed send and
        // _leaveDone can all end the wait; the first one decides.
        _client.expectReply(ref, [left](const QString &, const QJsonObject &) { left.resolve(true); });
        const Timers::Id timeout = _client.timers().singleShot(RealtimeClient::pushTimeout, [left] { left.resolve(false); });
        _leaveDone = [left] { left.resolve(false); };
        if (!_client.sendFrame(_topic, QStringLiteral("phx_leave"), OrderedJson::object(), ref, _joinRef))
            left.resolve(false);
        co_await left;
        // release() wakes this wait as well, and then no member may be used any more.
        if (!alive.alive())
            co_return;
        _leaveDone = nullptr;
        _client.timers().cancel(timeout);
        _client.forgetReply(ref);
    }
    _state = State::closed;
    _presence.clear();
    // Pushes that never went out fail now, since no join will follow to send them.
    const auto waiting = std::exchange(_buffered, {});
    for (const auto &push : waiting) {
        _client.timers().cancel(push->timeout);
        push->result.resolve(RealtimeReply{RealtimePushStatus::error, {}});
    }
    // Comes last, so the callback finds the channel closed and its buffer empty.
    report(RealtimeStatus::closed, {});
}

} // namespace zq
