/*
 * Joins a room's private channel, announces the member's presence there and relays messages,
 * presence and drops to the callbacks given to open(). open() waits on a one-shot outcome: joining
 * starts track(), and an accepted presence is what counts as open. A refused join, the time limit,
 * close() and the destructor can settle the same outcome with a failure text, and the first one
 * decides. Coroutines and callbacks hold a lifetime token and test it before touching members,
 * because the object may be gone by the time they run.
 */
#include "zq_watch/room_link.h"

#include "zq_api/deferred.h"
#include "zq_api/realtime_client.h"
#include "zq_api/failure.h"
#include "zq_core/failure_text.h"
#include "zq_watch/watch_log.h"

#include <QJsonArray>

#include <cmath>
#include <utility>

namespace zq {

RealtimeRoomLink::RealtimeRoomLink(BackendConfig config, TokenProvider token, Timers &timers)
    : _config(std::move(config))
    , _token(std::move(token))
    , _timers(timers)
{
}

RealtimeRoomLink::~RealtimeRoomLink()
{
    // This comes before settling, which may resume open(): it must find its token dead and throw
    // without using members.
    _lifetime.end();
    _timers.cancel(_refreshTimer);
    if (const auto settle = std::exchange(_settle, nullptr))
        settle(couldNotOpen());
    // Never synchronously: this may run inside one of the client's own callbacks.
    if (_client)
        _client.release()->deleteLater();
}

// An empty text means the room opened. The handler is taken out before it is called, so later
// outcomes, even one raised during the call, do nothing.
void RealtimeRoomLink::settle(const QString &failure)
{
    if (const auto settle = std::exchange(_settle, nullptr))
        settle(failure);
}

QCoro::Task<void> RealtimeRoomLink::open(QString name, QJsonObject presence, MessageCallback onMessage,
                                         PresenceCallback onPresence, StatusCallback onStatus)
{
    // The client is created before the first wait, so a second open() is refused while the first
    // is still under way. A failed opening also keeps its client until close().
    if (_client)
        throw ZqFailure(couldNotOpen());
    const LifetimeGuard::Token alive = _lifetime.token();
    const QString me = presence.value(QLatin1String("id")).toString().toUpper();
    _presence = OrderedJson::object({{QStringLiteral("id"), me}});
    for (auto it = presence.begin(); it != presence.end(); ++it) {
        // The id is already in place in upper case; copying it again would bring back the caller's
        // spelling, which might differ from the presence key.
        if (it.key() != QLatin1String("id"))
            _presence.insert(it.key(), OrderedJson(QJsonValue(it.value())));
    }
    _onMessage = std::move(onMessage);
    _onPresence = std::move(onPresence);
    _onStatus = std::move(onStatus);
    _client = std::make_unique<RealtimeClient>(RealtimeClient::endpointFor(_config.baseUrl), _config.publishableKey, _timers, _token);

    // The getter's own failure is the opening's.
    const QString token = co_await _token();
    // During the wait the object may have been destroyed or close() may have taken the client. The
    // token is tested first because _client is itself a member.
    if (!alive.alive() || !_client)
        throw ZqFailure(couldNotOpen());
    co_await _client->setAuth(token);
    if (!alive.alive() || !_client)
        throw ZqFailure(couldNotOpen());

    RealtimeChannelConfig config;
    config.isPrivate = true;
    config.broadcastAck = false;
    config.broadcastSelf = false;
    config.presenceEnabled = true;
    config.presenceKey = me;
    _channel = _client->channel(name, config);
    _channel->onBroadcast(QStringLiteral("m"), [this, alive](const QJsonObject &payload) {
        if (alive.alive() && _onMessage)
            _onMessage(payload);
    });
    _channel->onPresenceSync([this, alive] {
        if (alive.alive() && _onPresence)
            _onPresence(presentMembers());
    });

    const Deferred<QString> opening;
    _settle = [opening](const QString &failure) { opening.resolve(failure); };
    _channel->subscribe([this, alive](RealtimeStatus status, const QString &) {
        if (!alive.alive())
            return;
        switch (status) {
        case RealtimeStatus::subscribed: {
            // Every join, also after a dropped connection, tracks my presence again.
            [[maybe_unused]] auto tracking = track();
            // Joined again: the line about the drop no longer holds.
            if (std::exchange(_dropped, false)) {
                qCInfo(zqWatch) << "watch: back in the room after the drop";
                if (_onStatus)
                    _onStatus(QString());
            }
            break;
        }
        case RealtimeStatus::closed:
            break;
        case RealtimeStatus::channelError:
            // Before the opening an error ends it; afterwards it is only a drop. The listener then
            // gets the drop text, and an empty one once the channel is subscribed again.
            if (_opened) {
                qCWarning(zqWatch) << "watch: the room's channel failed; trying to join again";
                _dropped = true;
                if (_onStatus)
                    _onStatus(dropped());
            } else {
                qCWarning(zqWatch) << "watch: the room's channel refused the join";
                settle(couldNotOpen());
            }
            break;
        case RealtimeStatus::timedOut:
            // Before the first join the client simply tries again; the opening's own limit decides.
            if (_opened) {
                qCWarning(zqWatch) << "watch: the room's channel went quiet; trying to join again";
                _dropped = true;
                if (_onStatus)
                    _onStatus(dropped());
            }
            break;
        }
    });
    _refreshTimer = _timers.periodic(_refreshInterval, [this, alive] {
        if (alive.alive()) {
            [[maybe_unused]] auto refreshing = refresh();
        }
    });
    const Timers::Id limit = _timers.singleShot(openLimit, [this, alive] {
        if (!alive.alive())
            return;
        qCWarning(zqWatch) << "watch: the room did not open in" << openLimit << "s";
        settle(tookTooLong());
    });

    // The destructor settles too, so this can resume after the object is gone. _timers must not be
    // used then; the limit timer is left to fire and finds its token dead.
    const QString failure = co_await opening;
    if (!alive.alive())
        throw ZqFailure(couldNotOpen());
    _timers.cancel(limit);
    if (!failure.isEmpty())
        throw ZqFailure(failure);
}

QCoro::Task<void> RealtimeRoomLink::track()
{
    // Kept to compare after the wait, since close() clears _channel in the meantime.
    RealtimeChannel *channel = _channel;
    if (!channel)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const RealtimeReply reply = co_await channel->track(_presence);
    // Once the room has opened, a track only restores presence after a new join, and its reply
    // decides nothing.
    if (!alive.alive() || _channel != channel || _opened)
        co_return;
    // Other replies, such as a timeout or an error while not joined, leave the opening undecided:
    // a further join tracks again, or the limit ends the wait.
    if (reply.status == RealtimePushStatus::ok) {
        // Set before settling, which may run the rest of open() and its caller at once.
        _opened = true;
        settle(QString());
    } else if (reply.status == RealtimePushStatus::error && channel->state() == RealtimeChannel::State::joined) {
        // Joined but turned away at the door: the service will not have us.
        qCWarning(zqWatch) << "watch: the room did not take our presence";
        settle(couldNotOpen());
    }
}

QCoro::Task<void> RealtimeRoomLink::refresh()
{
    if (!_client)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // The timer discards this task, so a failure has to be dealt with here; no caller would see
    // it.
    try {
        const QString token = co_await _token();
        if (alive.alive() && _client)
            co_await _client->setAuth(token);
    } catch (...) {
        // The next hand-over tries again.
        qCWarning(zqWatch).noquote() << "watch: could not renew the room's sign-in:" << failureText();
    }
}

QMap<QString, qint64> RealtimeRoomLink::presentMembers() const
{
    QMap<QString, qint64> present;
    if (!_channel)
        return present;
    const auto &state = _channel->presence().state();
    for (auto key = state.begin(); key != state.end(); ++key) {
        for (const QJsonObject &meta : key.value()) {
            const QJsonValue id = meta.value(QLatin1String("id"));
            const QJsonValue since = meta.value(QLatin1String("since"));
            if (!id.isString() || !since.isDouble() || !std::isfinite(since.toDouble()))
                continue;
            const qint64 value = static_cast<qint64>(std::trunc(since.toDouble()));
            const QString member = id.toString().toUpper();
            // One member can appear in several entries, and the earliest since is kept: 1500 and
            // 1200 under ids that differ only in case give one member with 1200.
            const auto found = present.constFind(member);
            if (found == present.constEnd() || value < found.value())
                present.insert(member, value);
        }
    }
    return present;
}

void RealtimeRoomLink::send(const OrderedJson &message)
{
    // Without a channel, before open() has made one or after close(), the message is dropped.
    if (_channel)
        _channel->broadcast(QStringLiteral("m"), message);
}

QCoro::Task<void> RealtimeRoomLink::close()
{
    _timers.cancel(_refreshTimer);
    _refreshTimer = 0;
    // Cleared before anything is awaited, so nothing is announced to the caller while the room is
    // being left.
    _onMessage = nullptr;
    _onPresence = nullptr;
    _onStatus = nullptr;
    // Ends an open() that is still waiting; it has no effect if the outcome is already decided.
    settle(couldNotOpen());
    // Client and channel move into locals before the first wait. From here on no member is used,
    // so the object may be destroyed meanwhile, and a second close() finds no client and returns.
    std::unique_ptr<RealtimeClient> client = std::move(_client);
    RealtimeChannel *channel = std::exchange(_channel, nullptr);
    if (!client)
        co_return;
    if (channel) {
        channel->subscribe(nullptr);
        // A channel the server has closed (the party ended) would hold the untrack until it times out.
        if (channel->state() == RealtimeChannel::State::joined) {
            const RealtimeReply untracked = co_await channel->untrack();
            Q_UNUSED(untracked);
        }
        co_await client->removeChannel(channel);
    }
    co_await client->disconnectSocket();
    client.release()->deleteLater();
}

} // namespace zq
