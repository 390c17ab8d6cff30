#include "host/exit_deadline.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zq {

void endProcessWithin(std::chrono::milliseconds deadline)
{
    static std::atomic_bool armed = false;
    if (armed.exchange(true))
        return;
    // A thread of its own: the event loop may be the thing that is stuck.
    std::thread([deadline] {
        std::this_thread::sleep_for(deadline);
        std::fputs("vimbozorli: still ending after the deadline, ending now\n", stderr);
        std::fflush(stderr);
        std::_Exit(0);
    }).detach();
}

} // namespace zq
