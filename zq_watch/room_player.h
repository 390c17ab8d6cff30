#pragma once

#include "zq_watch/video_renderer.h"
#include "zq_watch/watch_player.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace zq {

// A player a party room drives: the sync engine's player, plus loading a medium, its picture and
// its changes.
class RoomPlayer : public WatchPlayer {
public:
    // A file path or an https link for the video player; the streaming page for the browser player.
    // Completes when loading has ended.
    virtual QCoro::Task<void> load(QString source) = 0;
    virtual bool loading() const = 0;
    // The message for the user after a failed load.
    virtual std::optional<QString> error() const = 0;
    // Runs `changed` on every change, until `context` ends or the connection is cut.
    virtual QMetaObject::Connection watch(QObject *context, std::function<void()> changed) = 0;
    // The picture, when the player has one of its own.
    virtual std::optional<VideoView> view() = 0;
    // Ends the player for good.
    virtual void dispose() {}
};

} // namespace zq
