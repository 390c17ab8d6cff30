#pragma once

// The rooms a test app's factory made. A room the center let go may still be leaving (the relay's
// answer, then the call) after the center is gone, on the call stack and time the test app owns:
// the app waits for those before its own parts go.

#include "app/watch/watch_center.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_watch/watch_room.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zq::testing {

class RoomsMade {
public:
    // The factory, noting each room it makes.
    RoomFactory track(RoomFactory factory)
    {
        return [this, factory = std::move(factory)](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
            std::shared_ptr<WatchRoom> room = factory(party, me, std::move(relay));
            _rooms.push_back(room);
            return room;
        };
    }

    // Runs the loop until no room made is held any more; true when they all went.
    bool settle(VirtualTime &time)
    {
        return zq::testing::settle(time, [this] {
            return std::all_of(_rooms.begin(), _rooms.end(), [](const std::weak_ptr<WatchRoom> &room) { return room.expired(); });
        });
    }

private:
    std::vector<std::weak_ptr<WatchRoom>> _rooms;
};

} // namespace zq::testing
