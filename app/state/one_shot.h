#pragma once

#include <coroutine>
#include <utility>

namespace zq {

// A one-shot completion that one coroutine waits for: the first `complete` resumes it, later ones
// do nothing. The waiting coroutine keeps the completion alive (a shared_ptr in its frame), so
// whoever completes it later need not know whether the waiter is still interested.
class OneShot {
public:
    // Awaits a completion by plain pointer on purpose: GCC 12 destroys a temporary in a co_await
    // expression twice, which a shared_ptr cannot survive. Name the awaiter before awaiting it.
    struct Waiting {
        OneShot *shot;
        bool await_ready() const noexcept { return !shot->_open; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { shot->_waiter = handle; }
        void await_resume() const noexcept {}
    };

    bool open() const { return _open; }
    Waiting wait() { return Waiting{this}; }

    void complete()
    {
        if (!_open)
            return;
        _open = false;
        if (auto handle = std::exchange(_waiter, nullptr))
            handle.resume();
    }

private:
    bool _open = true;
    std::coroutine_handle<> _waiter;
};

} // namespace zq
