#pragma once

#include "platform/window_manager.h"

#include <memory>

namespace zq {

// The window manager over the host's window widget: Qt for bounds, flags and showing, and on X11
// the window's states and input shape through xcb.
std::unique_ptr<WindowManager> makeWindowManager();

} // namespace zq
