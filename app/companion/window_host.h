#pragma once

#include <functional>

namespace zq {

// The app window as the companion controller and the window hooks drive it.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows the window (also when hidden or minimised), raised and focused.
    virtual void bringToFront() = 0;
    // The user asked to close, or minimised, the window. The window never closes by itself.
    virtual void setWindowHooks(std::function<void()> close, std::function<void()> minimise) = 0;
    // Lets the window close and destroys it, which ends the app.
    virtual void destroy() = 0;
};

} // namespace zq
