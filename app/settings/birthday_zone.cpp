#include "app/settings/birthday_zone.h"

#include <cstdlib>

namespace zq {

QString birthdayZone(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return QStringLiteral("UTC");
    const int minutesTotal = offsetSeconds / 60;
    const int hours = minutesTotal / 60; // toward zero
    const int minutes = std::abs(minutesTotal % 60);
    if (hours == 5 && minutes == 30)
        return QStringLiteral("Asia/Kolkata");
    if (minutes != 0)
        return QStringLiteral("UTC");
    // The Etc names count the other way round: UTC+2 is Etc/GMT-2.
    return QStringLiteral("Etc/GMT") + (hours >= 1 ? QStringLiteral("-") : QStringLiteral("+")) +
           QString::number(std::abs(hours));
}

} // namespace zq
