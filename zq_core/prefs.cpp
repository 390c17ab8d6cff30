/*
 * Keeps preferences under flat keys, either in QSettings or in a hash in memory. The typed readers
 * go through the virtual value(), so both stores share them. Keys bound for QSettings pass through
 * flatKey() first and are turned back when listed, and each change is synced to storage at once.
 */
#include "zq_core/prefs.h"

#include <QSettings>

namespace zq {

QString Prefs::string(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    return v.isValid() && v.canConvert<QString>() ? v.toString() : fallback;
}

bool Prefs::boolean(const QString &key, bool fallback) const
{
    // An INI file hands a stored bool back as text, and toBool() reads "false", "0" and "" as
    // false and other text as true.
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : fallback;
}

// QSettings treats '/' and '\' as group separators; our keys are flat and dotted.
static QString flatKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1String("%2F")).replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return k;
}

static QString unflatKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1String("%2F"), QLatin1String("/")).replace(QLatin1String("%5C"), QLatin1String("\\"));
    return k;
}

// QSettings without arguments finds its place by the organisation and application name, so both
// must be set before this runs.
SettingsPrefs::SettingsPrefs(const QString &path)
    : _settings(path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

SettingsPrefs::~SettingsPrefs() = default;

QVariant SettingsPrefs::value(const QString &key, const QVariant &fallback) const
{
    return _settings->value(flatKey(key), fallback);
}

void SettingsPrefs::setValue(const QString &key, const QVariant &value)
{
    _settings->setValue(flatKey(key), value);
    _settings->sync();
}

void SettingsPrefs::remove(const QString &key)
{
    // QSettings removes a key together with the group below it; with '/' escaped, "a/b" does not
    // lie below "a".
    _settings->remove(flatKey(key));
    _settings->sync();
}

bool SettingsPrefs::contains(const QString &key) const { return _settings->contains(flatKey(key)); }

QStringList SettingsPrefs::keys() const
{
    QStringList out;
    for (const QString &k : _settings->allKeys())
        out << unflatKey(k);
    return out;
}

QVariant MemoryPrefs::value(const QString &key, const QVariant &fallback) const { return _values.value(key, fallback); }

void MemoryPrefs::setValue(const QString &key, const QVariant &value) { _values.insert(key, value); }

void MemoryPrefs::remove(const QString &key) { _values.remove(key); }

bool MemoryPrefs::contains(const QString &key) const { return _values.contains(key); }

QStringList MemoryPrefs::keys() const { return _values.keys(); }

} // namespace zq
