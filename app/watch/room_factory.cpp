/*
 * Builds a WatchRoom with its link, video player and call for each opened party. The returned
 * function keeps its own copy of the parts, so the objects behind the raw pointers must outlive
 * it; clock and timers are dereferenced unchecked and may not be null.
 */
#include "app/watch/room_factory.h"

#include "app/watch/room_video_player.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/realtime_watch_link.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

namespace zq {

RoomFactory makeRoomFactory(RoomParts parts)
{
    return [parts](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
        const QString member = me.toUpper();
        auto link = std::make_unique<RealtimeWatchLink>(parts.backend, parts.token, *parts.timers);
        auto video = std::make_unique<RoomVideoPlayer>(parts.timers, parts.videoDeadline);
        auto call = std::make_unique<WebRtcCall>(member, parts.stack, parts.timers);
        std::unique_ptr<BrowserPlayer> browser;
        if (parts.bridge) {
            browser = std::make_unique<BrowserPlayer>(*parts.bridge, [openUrl = parts.openUrl](QString url) -> QCoro::Task<void> {
                if (openUrl)
                    openUrl(QUrl(url));
                co_return;
            });
        }
        // Without a bridge browser is still null here, and the room is made all the same.
        return std::make_shared<WatchRoom>(party, member, std::move(relay), std::move(link), std::move(call), std::move(video),
                                           std::move(browser), *parts.clock, *parts.timers);
    };
}

} // namespace zq
