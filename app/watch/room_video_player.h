/*
 * Adapts VideoRoomPlayer to the RoomPlayer interface; the adapter owns the player and forwards to
 * it.
 */
#pragma once

#include "zq_watch/room_player.h"

#include <memory>

namespace zq {

class Timers;
// Only declared, so that users of this header do not pull in the media code.
class VideoRoomPlayer;

// The in-app video player as a room drives it.
class RoomVideoPlayer final : public RoomPlayer {
public:
    explicit RoomVideoPlayer(Timers *timers, double deadline = 20.0);
    ~RoomVideoPlayer() override;

    // The reference is valid only while this object lives, and the const here does not make the
    // player const.
    VideoRoomPlayer &player() const { return *_player; }

    QCoro::Task<void> load(QString source) override;
    bool loading() const override;
    std::optional<QString> error() const override;
    QMetaObject::Connection watch(QObject *context, std::function<void()> changed) override;
    std::optional<VideoView> view() override;
    void dispose() override;

    bool ready() const override;
    std::optional<qint64> duration() const override;
    qint64 position() const override;
    bool playing() const override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(qint64 position) override;

private:
    std::unique_ptr<VideoRoomPlayer> _player;
};

} // namespace zq
