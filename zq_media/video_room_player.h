#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_watch/video_renderer.h"
#include "zq_watch/watch_player.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace zq {

class Timers;

// The room's player of a local video file or an https link, with its own picture. It opens a medium
// paused: the sync engine decides when it plays.
class VideoRoomPlayer : public QObject, public WatchPlayer {
    Q_OBJECT
public:
    // `deadline` is how long a medium may take to report its length.
    explicit VideoRoomPlayer(Timers *timers, double deadline = 20.0, QObject *parent = nullptr);
    ~VideoRoomPlayer() override;

    QCoro::Task<void> load(QString url);

    bool ready() const override;
    bool loading() const;
    std::optional<qint64> duration() const override;
    qint64 position() const override;
    bool playing() const override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(qint64 position) override;

    // The picture fitted inside its box on black.
    VideoView view();
    std::optional<QString> error() const { return _error; }
    // Ends the player; nothing is announced afterwards.
    void dispose();

    // The media player itself, for the few who must reach it (tests, the stage's sound).
    QMediaPlayer *player() const { return _player; }

signals:
    void changed();

private:
    void _notify();

    Timers *_timers;
    double _deadline;
    QMediaPlayer *_player = nullptr;
    QAudioOutput *_audio = nullptr;
    QVideoSink *_sink = nullptr;
    std::unique_ptr<VideoRenderer> _renderer;
    QList<QMetaObject::Connection> _subscriptions;
    bool _opening = false;
    bool _opened = false;
    bool _disposed = false;
    std::optional<QString> _error;
    LifetimeGuard _lifetime;
};

} // namespace zq
