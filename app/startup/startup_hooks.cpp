/*
 * Turns settings and account state handed in by the caller into an identifier, a duration, a text
 * or a reminder's sound and notification. The functions share no mutable state; installId alone
 * writes to the preferences, so later calls return the value it stored.
 */
#include "app/startup/startup_hooks.h"

#include "app/services/notifier.h"
#include "app/services/reminder_center.h"
#include "app/services/sounds.h"
#include "app/state/app_state.h"
#include "zq_core/device_settings.h"
#include "zq_core/prefs.h"

#include <algorithm>

namespace zq::startup {

namespace {
const QString installIdKey = QStringLiteral("zq.installId");
}

QString installId(Prefs &prefs, const std::function<QByteArray(qsizetype)> &random)
{
    if (prefs.contains(installIdKey))
        return prefs.string(installIdKey);
    const QByteArray bytes = random(32);
    QString id;
    id.reserve(32);
    // The mask keeps the low four bits of each byte, so 0xA7 gives "7" and the index stays within
    // 0 to 15.
    for (const char byte : bytes)
        id.append(QLatin1Char("0123456789abcdef"[static_cast<unsigned char>(byte) & 0x0f]));
    prefs.setValue(installIdKey, id);
    return id;
}

double arrivalStay(const DeviceSettings &settings, const QString &senderId)
{
    constexpr double stay = 10.0;
    const AvatarVisibility &visibility = settings.visibility();
    const bool popUpFriend = visibility.display() == AvatarDisplay::always && !visibility.isAlwaysOn(senderId);
    // The setting can lengthen the stay but never shorten it: 25 seconds gives 25, while 4 still
    // gives 10.
    return popUpFriend ? std::max(stay, double(settings.popUpSeconds())) : stay;
}

std::optional<QString> securityCodeNotice(const AppState &state, const QString &personId)
{
    const std::optional<Profile> person = state.personById(personId);
    if (!person)
        return std::nullopt;
    return state.displayName(*person)
        + QStringLiteral("’s security code changed. Compare it in their chat if you want to be sure.");
}

QString friendList(const AppState &state)
{
    QStringList ids;
    if (state.snapshot()) {
        for (const Profile &profile : state.snapshot()->connections)
            ids << profile.id();
    }
    // Sorting makes the result depend on who is connected, not on the snapshot's order.
    ids.sort();
    return ids.join(QLatin1Char(','));
}

void reminderDue(const Reminder &reminder, const DeviceSettings &settings, Sounds &sounds, Notifier &notifier)
{
    if (settings.sound() && !settings.workMode())
        sounds.pop();
    if (settings.notifications())
        notifier.show(reminder.text, QStringLiteral("⏰ Reminder"));
}

} // namespace zq::startup
