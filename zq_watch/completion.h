#pragma once

#include <coroutine>
#include <vector>

namespace zq {

// A one-shot completion that coroutines await: finishing it resumes every waiter in order, and
// awaiting a finished one goes straight on. One event loop, no threads.
class Completion {
public:
    bool finished() const { return _finished; }

    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        auto waiters = std::move(_waiters);
        _waiters.clear();
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    auto operator co_await()
    {
        struct Awaiter {
            Completion *completion;
            bool await_ready() const noexcept { return completion->_finished; }
            void await_suspend(std::coroutine_handle<> handle) { completion->_waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool _finished = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

} // namespace zq
