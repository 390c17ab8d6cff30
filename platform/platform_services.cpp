/*
 * Owns the services in the order they were added; find() scans in that order, so the first of two
 * equal names wins.
 */
#include "platform/platform_services.h"

namespace zq {

void PlatformRegistry::add(std::unique_ptr<PlatformService> service) { _services.push_back(std::move(service)); }

QStringList PlatformRegistry::names() const
{
    QStringList out;
    for (const auto &s : _services)
        out << s->name();
    return out;
}

PlatformService *PlatformRegistry::find(const QString &name) const
{
    for (const auto &s : _services)
        if (s->name() == name)
            return s.get();
    return nullptr;
}

} // namespace zq
