#pragma once

#include "zq_api/realtime_presence.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zq {

class RealtimeClient;

// What a channel's subscriber hears about its join.
enum class RealtimeStatus { subscribed, closed, channelError, timedOut };

// How a push that waits for the server's reply ended.
enum class RealtimePushStatus { ok, error, timedOut };

struct RealtimeReply {
    RealtimePushStatus status = RealtimePushStatus::ok;
    QJsonObject response;
};

// The settings a channel joins with.
struct RealtimeChannelConfig {
    bool isPrivate = true;
    bool broadcastAck = false;  // the server confirms each broadcast
    bool broadcastSelf = false; // my own broadcasts come back to me
    bool presenceEnabled = true;
    QString presenceKey;

    // {"broadcast": {"ack", "self"}, "presence": {"enabled", "key"}, "private"}.
    OrderedJson toJson() const;
};

// One channel of a RealtimeClient, on topic "realtime:" + its name. Joins when subscribed and joins
// again by itself after a refusal, a time-out or a dropped connection, until it is unsubscribed.
// Pushes made while it is not joined wait for the next join, at most the push time-out.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, leaving, errored };
    using StatusCallback = std::function<void(RealtimeStatus status, const QString &reason)>;
    using BroadcastHandler = std::function<void(const QJsonObject &payload)>;

    ~RealtimeChannel() override;

    const QString &topic() const { return _topic; }
    State state() const { return _state; }
    const RealtimeChannelConfig &config() const { return _config; }
    const RealtimePresence &presence() const { return _presence; }

    // Broadcasts whose "event" is `event`; the handler gets the whole payload.
    void onBroadcast(const QString &event, BroadcastHandler handler);
    // After every change of the presence.
    void onPresenceSync(std::function<void()> handler);
    // Starts joining; the callback hears every status from now on.
    void subscribe(StatusCallback callback);

    // Broadcasts `payload` with "type" "broadcast" and "event" added to it. False when it is dropped
    // at once: the channel is closed or leaving, or the frame would pass the size limit.
    bool broadcast(const QString &event, OrderedJson payload);
    QCoro::Task<RealtimeReply> track(OrderedJson meta);
    QCoro::Task<RealtimeReply> untrack();
    // Leaves; completes when the server confirmed it, or at once without a connection.
    QCoro::Task<void> unsubscribe();

private:
    friend class RealtimeClient;
    struct Push;

    RealtimeChannel(RealtimeClient &client, QString topic, RealtimeChannelConfig config);

    bool wantsJoin() const { return _subscribed && _state != State::leaving && _state != State::closed; }
    void rejoin();
    void sendJoin();
    void scheduleRejoin();
    void joinReplied(const QString &status, const QJsonObject &response);
    void joinTimedOut();
    void setErrored(RealtimeStatus status, const QString &reason, bool retry);
    void connectionLost();
    void receive(const QString &event, const QJsonObject &payload, const QString &joinRef);
    void report(RealtimeStatus status, const QString &reason);
    std::shared_ptr<Push> push(const QString &event, OrderedJson payload, bool wantsReply);
    void sendPush(const std::shared_ptr<Push> &push);
    void flushPushes();
    void pushTimedOut(const std::shared_ptr<Push> &push);
    void failPushes(const QString &reason);
    QCoro::Task<void> rejoinWithFreshToken();
    // Cancels every timer and wait and forgets the client's side; the channel is inert afterwards.
    void release();

    RealtimeClient &_client;
    QString _topic;
    RealtimeChannelConfig _config;
    State _state = State::closed;
    bool _subscribed = false;
    StatusCallback _status;
    QHash<QString, QList<BroadcastHandler>> _broadcastHandlers;
    QList<std::function<void()>> _syncHandlers;
    RealtimePresence _presence;
    QString _joinRef;
    bool _joinSent = false;
    Timers::Id _joinTimer = 0;
    Timers::Id _rejoinTimer = 0;
    int _rejoinTries = 0;
    QString _closeReason;
    QList<std::shared_ptr<Push>> _buffered; // waiting for a join
    QList<std::shared_ptr<Push>> _sent;     // waiting for their reply
    std::function<void()> _leaveDone;       // ends a leave that waits for its reply
    bool _released = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
