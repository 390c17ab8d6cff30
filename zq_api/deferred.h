#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace zq {

// A value that arrives later, awaited by at most one coroutine. The first `resolve` wins; the
// waiter resumes on a later turn of the event loop, never inside the code that resolved it.
template <typename T>
class Deferred {
    // Declared before Awaiter names it (clang wants it complete there).
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    void resolve(T value) const
    {
        if (_state->value)
            return;
        _state->value = std::move(value);
        if (const std::coroutine_handle<> waiter = std::exchange(_state->waiter, {}))
            resumeLater(waiter);
    }
    bool resolved() const { return _state->value.has_value(); }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<typename Deferred::State> state) : _state(std::move(state)) {}
        bool await_ready() const noexcept { return _state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { _state->waiter = handle; }
        T await_resume() const { return *_state->value; }

    private:
        std::shared_ptr<typename Deferred::State> _state;
    };
    Awaiter operator co_await() const { return Awaiter(_state); }

private:
    static void resumeLater(std::coroutine_handle<> handle)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zq
