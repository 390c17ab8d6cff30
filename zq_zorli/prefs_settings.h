#pragma once

#include "zq_zorli/settings_store.h"

namespace zq {

class Prefs;

// The assistant's settings as plain string preferences.
class PrefsSettings final : public SettingsStore {
public:
    explicit PrefsSettings(Prefs &prefs) : _prefs(prefs) {}
    QCoro::Task<std::optional<QString>> get(QString key) override;
    QCoro::Task<void> set(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    Prefs &_prefs;
};

} // namespace zq
