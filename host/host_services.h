#pragma once

namespace zq {

class PlatformRegistry;

// Registers the platform services in their fixed order; services not built yet are placeholders.
void registerPlatformServices(PlatformRegistry &registry);

} // namespace zq
