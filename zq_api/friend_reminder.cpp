/*
 * Builds a friend's reminder from decoded JSON. Text that is missing or not a string keeps the
 * default "Reminder", and the epoch seconds become a local time.
 */
#include "zq_api/friend_reminder.h"

#include "zq_api/wire_read_p.h"

namespace zq {

FriendReminder FriendReminder::fromJson(const QJsonObject &json)
{
    FriendReminder reminder;
    reminder.id = wire::textForm(json.value(QStringLiteral("id")));
    reminder.from = wire::textForm(json.value(QStringLiteral("from")));
    const QJsonValue text = json.value(QStringLiteral("text"));
    if (text.isString())
        reminder.text = text.toString();
    reminder.at = wire::localAt(wire::seconds(json, QStringLiteral("at")));
    return reminder;
}

} // namespace zq
