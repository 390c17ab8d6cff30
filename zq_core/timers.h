#pragma once

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <QtGlobal>

namespace zq {

// Single-shot and periodic timers, cancellable by id, plus an awaitable sleep for QCoro tasks.
// Id 0 is never handed out, so it can stand for "no timer".
class Timers {
public:
    using Id = quint64;

    virtual ~Timers() = default;
    virtual Id singleShot(double seconds, std::function<void()> fn) = 0;
    virtual Id periodic(double seconds, std::function<void()> fn) = 0;
    // Cancelling an unknown or finished id is harmless.
    virtual void cancel(Id id) = 0;

    // Resumes the awaiting coroutine after `seconds` on these timers.
    auto sleep(double seconds)
    {
        struct Awaiter {
            Timers *timers;
            double seconds;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { timers->singleShot(seconds, [handle] { handle.resume(); }); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, seconds};
    }
};

// Timers on the Qt event loop.
class QtTimers final : public Timers {
public:
    QtTimers();
    ~QtTimers() override;
    Id singleShot(double seconds, std::function<void()> fn) override;
    Id periodic(double seconds, std::function<void()> fn) override;
    void cancel(Id id) override;

private:
    Id start(double seconds, bool repeat, std::function<void()> fn);
    struct Impl;
    Impl *_impl;
};

} // namespace zq
