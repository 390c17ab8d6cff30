#pragma once

#include "app/app_export.h"

namespace zq {

struct AppHost;

// The App's entry, called once by the host program when its window, services and channels exist.
// It routes the log to the host's file, builds the long-lived services in their start-up order and
// shows the root view.
ZQ_APP_EXPORT void appMain(const AppHost &host);

} // namespace zq
