#pragma once

namespace zq {

class PlatformRegistry;

// Registers the platform services in their fixed order; services not built yet are placeholders.
// Needs the application object (the hot keys attach to its X11 connection).
void registerPlatformServices(PlatformRegistry &registry);

} // namespace zq
