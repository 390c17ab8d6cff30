/*
 * Passes settings straight through to the preferences under the caller's key, with no prefix
 * added.
 */
#include "zq_zorli/prefs_settings.h"

#include "zq_core/prefs.h"

namespace zq {

QCoro::Task<std::optional<QString>> PrefsSettings::get(QString key)
{
    // Absence is checked first so that nullopt stays distinct from a stored empty string.
    if (!_prefs.contains(key))
        co_return std::nullopt;
    co_return _prefs.string(key);
}

QCoro::Task<void> PrefsSettings::set(QString key, QString value)
{
    _prefs.setValue(key, value);
    co_return;
}

QCoro::Task<void> PrefsSettings::remove(QString key)
{
    _prefs.remove(key);
    co_return;
}

} // namespace zq
