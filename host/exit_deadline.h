#pragma once

#include <chrono>

namespace zq {

// Once the program has been asked to end (a signal, the session ending, Ctrl+Q), it ends by
// `deadline` whatever still runs: a part that waits on an unanswered network call or a stuck
// thread must not keep a logout waiting. The first call sets the deadline; later calls change nothing.
void endProcessWithin(std::chrono::milliseconds deadline);

} // namespace zq
