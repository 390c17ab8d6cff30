#pragma once

#include "app/app_export.h"

namespace zq {

struct AppHost;

// The App's entry, called once by the host program when its window, services and channels exist.
// It routes the log to the host's file, builds the long-lived services in their start-up order and
// shows the root view.
ZQ_APP_EXPORT void appMain(const AppHost &host);

// Ends what appMain built, root view first, while the host's window, services and channels still
// exist: the host calls it once its event loop has ended. Without it, App ends with the application
// object, after the host's parts.
ZQ_APP_EXPORT void appShutdown();

} // namespace zq
