#include "zq_core/device_prefs.h"

#include "zq_core/prefs.h"

namespace zq {

DevicePrefs::DevicePrefs(Prefs &prefs, QObject *parent)
    : QObject(parent), _prefs(prefs), _settings(DeviceSettings::fromJson(prefs.string(key)))
{
}

QCoro::Task<void> DevicePrefs::update(DeviceSettings settings)
{
    _settings = std::move(settings);
    emit changed();
    // The current value, not the argument: a listener that updates again from changed() has already
    // written the newer settings, and this write must not put the older ones back.
    _prefs.setValue(key, _settings.toJson());
    co_return;
}

} // namespace zq
