#pragma once

namespace zq {

// SIGINT and SIGTERM end the event loop, so the program shuts down as if quit from its menu.
void quitOnTerminationSignals();

} // namespace zq
