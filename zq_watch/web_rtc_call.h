#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_watch/call_link.h"
#include "zq_watch/completion.h"
#include "zq_watch/rtc_stack.h"
#include "zq_watch/screen_choice.h"
#include "zq_watch/video_renderer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zq {

class Timers;

// The voice, camera and screen call of one party: a full mesh of peer connections, one to every
// other present member, over an RtcStack. Signalling goes out through the signal function and
// comes back through handle(); all signalling for one member runs through that member's queue.
class WebRtcCall : public QObject {
    Q_OBJECT
public:
    using Signal = std::function<void(const QString &member, const QJsonObject &payload)>;

    // Bounds of the candidates kept for one member before its connection can take them.
    static constexpr int candidateLimit = 100;

    WebRtcCall(QString me, RtcStack *stack, Timers *timers, QObject *parent = nullptr);
    ~WebRtcCall() override;

    void setSignal(Signal signal) { _signal = std::move(signal); }

    QCoro::Task<bool> start(bool camera, QList<QVariantMap> iceServers);
    QCoro::Task<void> meet(const QString &member);
    QCoro::Task<void> handle(const QString &member, const QJsonObject &payload);
    QCoro::Task<void> forget(QString member);
    QCoro::Task<void> close();

    QCoro::Task<void> setMic(bool on);
    QCoro::Task<void> setCam(bool on);
    // None on success, or when the user declined in the desktop's own dialog; else the message
    // for the user.
    QCoro::Task<std::optional<QString>> shareScreen(QString sourceId);
    QCoro::Task<void> stopSharing();
    QCoro::Task<QList<ScreenChoice>> screens();
    // The loudest incoming voice, 0 to 1.
    QCoro::Task<double> friendsLoudness();

    CallLink linkTo(const QString &member) const;
    std::optional<VideoView> viewOf(const QString &member) const;
    std::optional<VideoView> screenOf(const QString &member) const;
    std::optional<VideoView> selfView() const;

    QString me() const { return _me; }
    bool cameraOn() const { return _camera != nullptr; }
    bool micOn() const { return _micOn && _microphone != nullptr; }
    bool sharing() const { return _screen != nullptr; }
    bool closed() const { return _closed; }
    QStringList members() const;

signals:
    void changed();

private:
    struct Peer {
        std::unique_ptr<RtcConnection> connection;
        std::unique_ptr<VideoRenderer> renderer;
        RtcSender *videoSender = nullptr;
        bool remoteSet = false;
        bool hasVideo = false;
        CallLink link = CallLink::connecting;
        std::deque<IceCandidate> pending;
    };

    QCoro::Task<void> _serial(QString member, std::function<QCoro::Task<void>()> task);
    QCoro::Task<void> _meet(QString member);
    QCoro::Task<void> _handle(QString member, QJsonObject payload);
    std::shared_ptr<Peer> _connection(const QString &member);
    void _onState(const QString &member, const std::weak_ptr<Peer> &record, RtcState state);
    void _onTrack(const QString &member, const std::weak_ptr<Peer> &record, MediaKind kind);
    QCoro::Task<void> _flush(std::shared_ptr<Peer> record);
    void _tune(Peer &record);
    QCoro::Task<bool> _cameraOn();
    RtcTrack *_outgoingVideo() const;
    void _showSelf();
    void _send(const QString &member, const QJsonObject &payload);

    QString _me;
    RtcStack *_stack;
    Timers *_timers;
    std::map<QString, std::shared_ptr<Peer>> _peers;
    std::unique_ptr<VideoRenderer> _selfRenderer;
    bool _rendererReady = false;
    QList<QVariantMap> _iceServers;
    std::unique_ptr<RtcTrack> _microphone;
    std::unique_ptr<RtcTrack> _camera;
    std::unique_ptr<RtcTrack> _screen;
    bool _micOn = false;
    Signal _signal;
    bool _closed = false;
    std::shared_ptr<Completion> _started = std::make_shared<Completion>();
    std::map<QString, std::shared_ptr<Completion>> _queues;
    std::map<QString, std::deque<IceCandidate>> _early;
    std::map<QString, int> _retries;
    QSet<QString> _failed;
    LifetimeGuard _lifetime;
};

} // namespace zq
