#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zq {

// One device signed in to the account.
struct Device {
    QString id;
    QString name = QStringLiteral("Device");
    QString platform;
    std::optional<QDateTime> lastSeen; // none when absent or not ISO 8601
    bool current = false;              // the device that asked

    static Device fromJson(const QJsonObject &json);
};

struct DeviceList {
    QList<Device> devices;

    static DeviceList fromJson(const QJsonObject &json);
};

} // namespace zq
