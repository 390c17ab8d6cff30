/*
 * Makes a readable device name from the machine's host name, worked out once per run.
 */
#include "zq_api/device_name.h"

#include <QSysInfo>

namespace zq {

QString deviceNameFromHost(const QString &hostName)
{
    // "studio-pc.local" becomes "studio pc"; a host name of "-" trims to nothing and gives
    // "Computer".
    QString name = hostName;
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Computer");
    return name.left(80);
}

QString deviceName()
{
    static const QString name = deviceNameFromHost(QSysInfo::machineHostName());
    return name;
}

} // namespace zq
