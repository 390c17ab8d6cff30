#pragma once

#include "zq_core/device_settings.h"

#include <QCoroTask>
#include <QObject>

namespace zq {

class Prefs;

// The one holder of this computer's DeviceSettings: read once when made, written on every change.
class DevicePrefs : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("device.settings");

    // `prefs` must outlive this object.
    explicit DevicePrefs(Prefs &prefs, QObject *parent = nullptr);

    const DeviceSettings &settings() const { return _settings; }

    // Makes the settings current and notifies at once, so screens show the change, then writes them.
    // A failing write is not caught; the settings stay current in memory.
    QCoro::Task<void> update(DeviceSettings settings);

signals:
    void changed();

private:
    Prefs &_prefs;
    DeviceSettings _settings;
};

} // namespace zq
