#pragma once

#include "app/services/notifier.h"
#include "app/services/sounds.h"
#include "zq_api/moment.h"
#include "zq_api/profile.h"
#include "zq_core/device_settings.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// Decides, for each moment that reaches the user, whether the message sound plays and whether a
// system notification shows. The sender's character on the desktop is not its business.
class ArrivalAlerts {
public:
    // `sounds` and `notifier` must outlive the alerts.
    ArrivalAlerts(Sounds &sounds, Notifier &notifier, std::function<DeviceSettings()> settings,
                  std::function<std::optional<Profile>()> me, std::function<bool()> isForeground,
                  std::function<QString(const Profile &)> displayName);

    // Never raises.
    QCoro::Task<void> handle(Moment moment, Profile sender);

    static QString privateBody() { return QStringLiteral("A little moment for you"); }
    static QString greetingBody() { return QStringLiteral("Sent you a greeting"); }

private:
    Sounds &_sounds;
    Notifier &_notifier;
    std::function<DeviceSettings()> _settings;
    std::function<std::optional<Profile>()> _me;
    std::function<bool()> _isForeground;
    std::function<QString(const Profile &)> _displayName;
};

} // namespace zq
