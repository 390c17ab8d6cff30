#pragma once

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

// One realtime socket: its limits (frame size, frames a second, a heartbeat at least every 60 s),
// the frames that are not about a channel, and the channels it joined. Whatever it is sent, it
// ends at worst itself.
class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxFrameBytes = 64 * 1024;
    static constexpr int maxFramesPerSecond = 200;
    static constexpr int maxChannels = 16;
    static constexpr int heartbeatLimitMs = 60 * 1000;

    RealtimeConnection(QWebSocket *socket, RealtimeService &service);
    ~RealtimeConnection() override;

    void send(const QByteArray &frame);
    void reply(const QString &topic, const QJsonValue &ref, const QJsonValue &joinRef, bool ok, const QJsonObject &response);
    void close(QWebSocketProtocol::CloseCode code, const QString &reason);

    RealtimeSubscription *find(const QString &topic) const;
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
