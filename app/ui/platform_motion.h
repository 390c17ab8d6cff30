#pragma once

namespace zq {

// The platform's "disable animations" accessibility choice, which the Couch and other long-running
// decorations follow. It is not the app's own reduced-motion setting. Linux desktops offer no such
// switch that an app can read, so it is false here; tests pass the flag to the views themselves.
bool platformDisablesAnimations();

} // namespace zq
