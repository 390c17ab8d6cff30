#pragma once

// The one way in that the central state leaves for the benchmarks: a snapshot put in place as a
// sync would, with the notification a sync gives.

#include "app/state/app_state.h"

namespace zq {

struct AppStateTestAccess {
    static void setSnapshot(AppState &state, const Snapshot &snapshot)
    {
        state._snapshot = snapshot;
        state._notify();
    }
};

} // namespace zq
