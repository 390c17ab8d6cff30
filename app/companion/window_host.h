#pragma once

namespace zq {

// The app window as the companion controller drives it.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows the window (also when hidden or minimised), raised and focused.
    virtual void bringToFront() = 0;
};

} // namespace zq
