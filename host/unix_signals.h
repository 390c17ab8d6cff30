#pragma once

#include <functional>

namespace zq {

// SIGINT and SIGTERM run `request` on the event loop; without one they end the event loop, so the
// program shuts down as if quit from its menu.
void quitOnTerminationSignals(std::function<void()> request = {});

} // namespace zq
