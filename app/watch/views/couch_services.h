#pragma once

#include "zq_motion/frame_source.h"

namespace zq {

class AppState;
class WatchCenter;

// What every Couch view is given: the party's controller, the app's state, the motion services its
// animations run on, and whether the platform asks for still pictures. The views keep no party state.
struct CouchServices {
    WatchCenter &center;
    AppState &state;
    MotionServices motion;
    bool reduced = false;
};

} // namespace zq
