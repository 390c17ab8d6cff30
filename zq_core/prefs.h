/*
 * Puts one key-value interface in front of two stores, a QSettings file and a hash in memory. The
 * typed readers are built on value(), so a further store has only the pure virtual methods to
 * implement.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace zq {

// Key-value preferences with dotted keys ("zq.installId", "device.settings").
class Prefs {
public:
    virtual ~Prefs() = default;
    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;
    // Callers must not rely on an order: MemoryPrefs gives the arbitrary one of its QHash.
    virtual QStringList keys() const = 0;

    QString string(const QString &key, const QString &fallback = {}) const;
    bool boolean(const QString &key, bool fallback = false) const;
};

// Preferences in the user's settings file.
class SettingsPrefs final : public Prefs {
public:
    // Without a path: the platform's native settings of this application.
    explicit SettingsPrefs(const QString &path = {});
    // Defined in the .cpp, because destroying the unique_ptr needs the complete QSettings, which
    // is only forward declared here.
    ~SettingsPrefs() override;

    // Default arguments follow the static type of the caller's object, so the overrides repeat the
    // default of the base.
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;

private:
    std::unique_ptr<QSettings> _settings;
};

// In-memory preferences for tests.
class MemoryPrefs final : public Prefs {
public:
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;

private:
    QHash<QString, QVariant> _values;
};

} // namespace zq
