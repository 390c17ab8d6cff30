#pragma once

#include "platform/platform_services.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace zq {

// A failure of the desktop's notification service, with its reason.
class NotificationFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's notification service. Both calls raise NotificationFailure.
class NotificationService : public PlatformService {
public:
    static constexpr char kServiceName[] = "local notifications";
    QString name() const override { return QString::fromLatin1(kServiceName); }

    // What the service can do ("body-markup", ...); answering at all means it is there.
    virtual QCoro::Task<QStringList> capabilities() = 0;
    // Shows a new notification; an earlier one is never replaced.
    virtual QCoro::Task<void> notify(QString title, QString body) = 0;
};

// org.freedesktop.Notifications on the session bus, or on the bus of the named connection.
std::unique_ptr<NotificationService> makeDesktopNotifications(const QString &connectionName = {});

} // namespace zq
