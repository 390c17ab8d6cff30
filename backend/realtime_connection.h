#pragma once

#include "backend/backend_limits.h"
#include "backend/realtime_subscription.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QWebSocketProtocol>

#include <array>
#include <memory>
#include <vector>

class QTimer;
class QWebSocket;

namespace zq::backend {

class RealtimeService;

// One realtime socket: its limits (frame size, frames a second, a heartbeat at least every 60 s,
// what it leaves unread), the frames that are not about a channel, and the channels it joined.
// Whatever it is sent, and however slowly it reads, it ends at worst itself.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxFrameBytes = BackendLimits::realtimeFrameBytes;
    static constexpr int maxFramesPerSecond = BackendLimits::realtimeFramesPerSecond;
    static constexpr int maxChannels = BackendLimits::realtimeChannelsPerSocket;
    static constexpr int heartbeatLimitMs = BackendLimits::realtimeHeartbeatMs;
    static constexpr qint64 maxUnsentBytes = BackendLimits::realtimeUnsentBytes;

    RealtimeConnection(QWebSocket *socket, RealtimeService &service);
    ~RealtimeConnection() override;

    void send(const QByteArray &frame);
    void reply(const QString &topic, const QJsonValue &ref, const QJsonValue &joinRef, bool ok, const QJsonObject &response);
    void close(QWebSocketProtocol::CloseCode code, const QString &reason);

    RealtimeSubscription *find(const QString &topic) const;
    // The channel of a party, however its topic was spelled.
    RealtimeSubscription *findRoom(const QString &room) const;
    // Whether a channel of this socket belongs to the account.
    bool holdsChannelOf(const QString &userId) const;
    RealtimeSubscription *add(std::unique_ptr<RealtimeSubscription> subscription);
    void forget(RealtimeSubscription *subscription);
    std::vector<RealtimeSubscription *> subscriptions() const;
    int channelCount() const { return static_cast<int>(_subscriptions.size()); }

private:
    void receive(const QString &text);
    bool tooFast();
    void gone();

    QWebSocket *_socket;
    RealtimeService &_service;
    QTimer *_watchdog;
    QElapsedTimer _clock;
    std::array<qint64, maxFramesPerSecond - 1> _recent{}; // arrival times of the frames before this one
    int _recentCount = 0;
    int _recentNext = 0;
    bool _closing = false;
    bool _gone = false;
    std::vector<std::unique_ptr<RealtimeSubscription>> _subscriptions;
};

} // namespace zq::backend
