#pragma once

#include <coroutine>

namespace zq {

// Suspends the awaiting coroutine and puts it at the back of `waiters`; whoever keeps the list
// resumes it later. Name the awaiter before awaiting it (GCC 12 and temporaries in co_await).
template <typename Waiters>
struct JoinQueue {
    Waiters *waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace zq
