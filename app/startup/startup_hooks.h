#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

class AppState;
class DeviceSettings;
class Notifier;
class Prefs;
class Sounds;
struct Reminder;

// The pieces of start-up's callbacks that decide something, apart from the wiring.
namespace startup {

// "zq.installId": a stored value as it is, else 32 new lower-case hexadecimal digits, stored.
QString installId(Prefs &prefs, const std::function<QByteArray(qsizetype)> &random);

// How long an arriving moment keeps its sender on the desktop, in seconds.
double arrivalStay(const DeviceSettings &settings, const QString &senderId);

// The notice for a changed security code; none for someone the user does not know.
std::optional<QString> securityCodeNotice(const AppState &state, const QString &personId);

// The connections of the current snapshot, sorted and joined with ",".
QString friendList(const AppState &state);

// A reminder fell due: the pop unless in work mode or with sound off, then the notification.
void reminderDue(const Reminder &reminder, const DeviceSettings &settings, Sounds &sounds, Notifier &notifier);

} // namespace startup
} // namespace zq
