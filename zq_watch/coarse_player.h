#pragma once

namespace zq {

// Marks a player whose position is only known coarsely (a film in a browser tab): the sync engine
// gives it wide drift limits and does not seek it again within 8 s of its last seek.
class CoarsePlayer {
public:
    virtual ~CoarsePlayer() = default;
};

} // namespace zq
