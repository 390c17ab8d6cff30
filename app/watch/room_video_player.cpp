/*
 * Puts a VideoRoomPlayer behind the RoomPlayer interface, so a room can drive it without knowing
 * its type. Each call goes straight to the owned player, and no state is kept here that could fall
 * out of step with it.
 */
#include "app/watch/room_video_player.h"

#include "zq_media/video_room_player.h"

namespace zq {

RoomVideoPlayer::RoomVideoPlayer(Timers *timers, double deadline) : _player(std::make_unique<VideoRoomPlayer>(timers, deadline)) {}

// Defined here because the unique_ptr needs the complete VideoRoomPlayer to delete it, and the
// header only declares it.
RoomVideoPlayer::~RoomVideoPlayer() = default;

QCoro::Task<void> RoomVideoPlayer::load(QString source)
{
    return _player->load(std::move(source));
}

bool RoomVideoPlayer::loading() const
{
    return _player->loading();
}

std::optional<QString> RoomVideoPlayer::error() const
{
    return _player->error();
}

QMetaObject::Connection RoomVideoPlayer::watch(QObject *context, std::function<void()> changed)
{
    // The connection ends when either the context or the player is destroyed.
    return QObject::connect(_player.get(), &VideoRoomPlayer::changed, context, std::move(changed));
}

std::optional<VideoView> RoomVideoPlayer::view()
{
    return _player->view();
}

void RoomVideoPlayer::dispose()
{
    _player->dispose();
}

bool RoomVideoPlayer::ready() const
{
    return _player->ready();
}

std::optional<qint64> RoomVideoPlayer::duration() const
{
    return _player->duration();
}

qint64 RoomVideoPlayer::position() const
{
    return _player->position();
}

bool RoomVideoPlayer::playing() const
{
    return _player->playing();
}

QCoro::Task<void> RoomVideoPlayer::play()
{
    return _player->play();
}

QCoro::Task<void> RoomVideoPlayer::pause()
{
    return _player->pause();
}

QCoro::Task<void> RoomVideoPlayer::seek(qint64 position)
{
    return _player->seek(position);
}

} // namespace zq
