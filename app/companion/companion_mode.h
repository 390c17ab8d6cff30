#pragma once

namespace zq {

// The normal app window, or the friends floating on the desktop.
enum class CompanionMode { normal, floating };

} // namespace zq
