#pragma once

namespace zq {

// The state of the call's connection to one member.
enum class CallLink { connecting, connected, failed };

} // namespace zq
