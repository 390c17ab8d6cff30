#pragma once

#include <memory>
#include <utility>

namespace zq {

// Tells a coroutine whether the object that started it still stands after a suspension. The object
// owns the guard; a coroutine copies a token before it awaits and asks `alive()` after each resume:
//
//     const LifetimeGuard::Token alive = _lifetime.token();
//     co_await relay->sync();
//     if (!alive.alive())
//         co_return; // the object is gone: touch nothing of it
//
// A guard can also stand for one period of the object's life (a session): `renew()` ends every token
// handed out so far, and later tokens belong to the new period. A guard ends with its owner; a
// destructor that still resumes coroutines calls `end()` first.
//
// One event loop, no threads: a token is only read on the thread of its guard.
class LifetimeGuard {
public:
    class Token {
    public:
        // A token of nothing: never alive.
        Token() = default;
        bool alive() const { return !_life.expired(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::weak_ptr<const bool> life) : _life(std::move(life)) {}
        std::weak_ptr<const bool> _life;
    };

    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard &) = delete;
    LifetimeGuard &operator=(const LifetimeGuard &) = delete;

    Token token() const { return Token(_life); }
    // Ends every token handed out so far; tokens taken afterwards live on.
    void renew() { _life = std::make_shared<const bool>(true); }
    // Ends every token for good, also those taken later.
    void end() { _life.reset(); }

private:
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

} // namespace zq
