/*
 * Runs one arrival through a row of gates: work mode or the user's "dnd" status ends it silently,
 * then the sound plays if enabled, and last a notification shows if enabled and the app is not in
 * front.
 */
#include "app/services/arrival_alerts.h"

namespace zq {

ArrivalAlerts::ArrivalAlerts(Sounds &sounds, Notifier &notifier, std::function<DeviceSettings()> settings,
                             std::function<std::optional<Profile>()> me, std::function<bool()> isForeground,
                             std::function<QString(const Profile &)> displayName)
    : _sounds(sounds), _notifier(notifier), _settings(std::move(settings)), _me(std::move(me)),
      _isForeground(std::move(isForeground)), _displayName(std::move(displayName))
{
}

// Both arguments are taken by value, so the coroutine owns them across its waits.
QCoro::Task<void> ArrivalAlerts::handle(Moment moment, Profile sender)
{
    try {
        const std::optional<Profile> me = _me ? _me() : std::nullopt;
        const DeviceSettings settings = _settings ? _settings() : DeviceSettings();
        if (settings.workMode())
            co_return;
        if (me && me->status() == QLatin1String("dnd"))
            co_return;
        if (settings.sound())
            co_await _sounds.pop();
        // Asked after the sound, so it is current when the notification is due. Without the
        // callback the app counts as in front and no notification shows.
        const bool foreground = !_isForeground || _isForeground();
        if (settings.notifications() && !foreground) {
            const QString title = _displayName ? _displayName(sender) : sender.name();
            QString body;
            if (me && me->privatePreview())
                body = privateBody();
            else if (!moment.text().isEmpty())
                body = moment.text();
            else
                body = greetingBody();
            co_await _notifier.show(body, title);
        }
    } catch (...) {
        // Alerts are a courtesy; nothing here may disturb the arrival itself.
    }
}

} // namespace zq
