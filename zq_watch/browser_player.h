#pragma once

#include "zq_watch/coarse_player.h"
#include "zq_watch/room_player.h"

#include <functional>

namespace zq {

class BrowserBridge;

// Drives a film that plays in the user's own browser tab, through the bridge. It keeps nothing of
// its own and never waits for the tab: what it reads is what the tab last reported.
class BrowserPlayer final : public RoomPlayer, public CoarsePlayer {
public:
    // Opens a link in the outside browser; completes when the system has taken it.
    using OpenLink = std::function<QCoro::Task<void>(QString url)>;

    BrowserPlayer(BrowserBridge &bridge, OpenLink openLink);

    BrowserBridge &bridge() const { return _bridge; }

    QCoro::Task<void> load(QString url) override;
    bool loading() const override { return false; }
    std::optional<QString> error() const override { return std::nullopt; }
    QMetaObject::Connection watch(QObject *context, std::function<void()> changed) override;
    std::optional<VideoView> view() override { return std::nullopt; }

    bool ready() const override;
    std::optional<qint64> duration() const override;
    qint64 position() const override;
    bool playing() const override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(qint64 position) override;

private:
    BrowserBridge &_bridge;
    OpenLink _openLink;
};

} // namespace zq
