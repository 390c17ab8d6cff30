/*
 * Reads the account's device list out of a decoded reply, leniently: a bad field keeps its default
 * and a list entry that is not an object is skipped.
 */
#include "zq_api/device_list.h"

#include "zq_api/wire_read_p.h"

#include <QJsonArray>

namespace zq {

Device Device::fromJson(const QJsonObject &json)
{
    Device device;
    device.id = wire::textForm(json.value(QStringLiteral("id")));
    // The check leaves the default "Device" in place when the name is missing or not text.
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (name.isString())
        device.name = name.toString();
    const QJsonValue platform = json.value(QStringLiteral("platform"));
    if (platform.isString())
        device.platform = platform.toString();
    const QString lastSeen = wire::textForm(json.value(QStringLiteral("lastSeen")));
    if (!lastSeen.isEmpty()) {
        // Text that does not parse leaves lastSeen empty, so an invalid date is never stored.
        QDateTime parsed = QDateTime::fromString(lastSeen, Qt::ISODateWithMs);
        if (parsed.isValid())
            device.lastSeen = parsed;
    }
    device.current = wire::flag(json, QStringLiteral("current"));
    return device;
}

DeviceList DeviceList::fromJson(const QJsonObject &json)
{
    DeviceList list;
    for (const QJsonValue &item : json.value(QStringLiteral("devices")).toArray()) {
        if (item.isObject())
            list.devices.append(Device::fromJson(item.toObject()));
    }
    return list;
}

} // namespace zq
