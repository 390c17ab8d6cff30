#pragma once

#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace zq {

class RealtimeChannel;
class RealtimeClient;

// The transport of one open party: the party's private realtime channel, which carries the sync
// messages to the other members as broadcasts of event "m" and keeps the members' presence
// ({"id", "since"} under the member's own id). Connection trouble never ends it: the client keeps
// joining again, and the room hears a status line, and an empty one once the channel is joined again.
class RealtimeRoomLink {
public:
    using MessageCallback = std::function<void(const QJsonObject &message)>;
    using PresenceCallback = std::function<void(const QMap<QString, qint64> &present)>;
    using StatusCallback = std::function<void(const QString &status)>;

    // How often the access token is handed over again, and how long opening may take (seconds).
    static constexpr double refreshInterval = 1200;
    static constexpr double openLimit = 20;

    static QString couldNotOpen() { return QStringLiteral("Could not open the Couch. Check your connection and try again."); }
    static QString tookTooLong() { return QStringLiteral("The Couch took too long to open. Please try again."); }
    static QString dropped() { return QStringLiteral("The Couch connection dropped. Trying again…"); }

    RealtimeRoomLink(BackendConfig config, TokenProvider token, Timers &timers);
    ~RealtimeRoomLink();
    RealtimeRoomLink(const RealtimeRoomLink &) = delete;
    RealtimeRoomLink &operator=(const RealtimeRoomLink &) = delete;

    // Connects, joins channel `name` ("watch:" + the party) and tracks `presence`; completes once
    // joined and tracked, or fails with a ZqFailure whose message is for the user.
    QCoro::Task<void> open(QString name, QJsonObject presence, MessageCallback onMessage, PresenceCallback onPresence,
                           StatusCallback onStatus);
    // Broadcasts one sync message; does nothing before opening, after closing, or when its frame
    // would be larger than the service takes. Never fails.
    void send(const OrderedJson &message);
    // Leaves and disconnects; never fails. No callback fires once it has begun.
    QCoro::Task<void> close();

    // Shorter token hand-overs, for tests.
    void setRefreshInterval(double seconds) { _refreshInterval = seconds; }

private:
    QMap<QString, qint64> presentMembers() const;
    QCoro::Task<void> track();
    QCoro::Task<void> refresh();
    void settle(const QString &failure);

    BackendConfig _config;
    TokenProvider _token;
    Timers &_timers;
    double _refreshInterval = refreshInterval;
    std::unique_ptr<RealtimeClient> _client;
    RealtimeChannel *_channel = nullptr;
    OrderedJson _presence;
    MessageCallback _onMessage;
    PresenceCallback _onPresence;
    StatusCallback _onStatus;
    Timers::Id _refreshTimer = 0;
    bool _opened = false;
    bool _dropped = false; // the room was told of a drop and not yet of the join after it
    // Ends the opening: an empty text for success, else the failure's message.
    std::function<void(const QString &failure)> _settle;
    LifetimeGuard _lifetime;
};

} // namespace zq
