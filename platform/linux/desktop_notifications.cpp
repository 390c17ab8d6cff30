/*
 * Shows desktop notifications by calling the freedesktop service over D-Bus. Both operations build
 * a message in `call`, send it without blocking and await the reply; an error reply becomes a
 * NotificationFailure for the awaiting caller. The bus is looked up at each call, so building the
 * object contacts nothing.
 */
#include "platform/notification_service.h"

#include <QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace zq {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");

// The freedesktop notification service, found on the session bus when it is asked.
class DesktopNotifications final : public NotificationService {
public:
    explicit DesktopNotifications(QString connectionName) : _connectionName(std::move(connectionName)) {}

    QCoro::Task<QStringList> capabilities() override
    {
        QDBusPendingReply<QStringList> reply = call(QStringLiteral("GetCapabilities"), {});
        co_await reply;
        if (reply.isError())
            throw NotificationFailure(reply.error().message().toStdString());
        co_return reply.value();
    }

    // The id is `0u` because Notify takes an unsigned integer there and a plain 0 would go out
    // signed; the timeout -1 leaves the duration to the desktop.
    QCoro::Task<void> notify(QString title, QString body) override
    {
        // Replacing id 0: every notification is a new one.
        const QVariantList arguments{QStringLiteral("Vimbo Zorli"), 0u, QString(), title, body, QStringList(),
                                     QVariantMap(), -1};
        QDBusPendingReply<uint> reply = call(QStringLiteral("Notify"), arguments);
        co_await reply;
        if (reply.isError())
            throw NotificationFailure(reply.error().message().toStdString());
    }

private:
    QDBusPendingCall call(const QString &method, const QVariantList &arguments) const
    {
        // The interface has the same name as the service, so `serviceName` is passed twice.
        QDBusMessage message = QDBusMessage::createMethodCall(serviceName, servicePath, serviceName, method);
        message.setArguments(arguments);
        // A given name must belong to a connection already opened under it; this constructor opens
        // none.
        const QDBusConnection bus = _connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(_connectionName);
        return bus.asyncCall(message);
    }

    QString _connectionName;
};

} // namespace

std::unique_ptr<NotificationService> makeDesktopNotifications(const QString &connectionName)
{
    return std::make_unique<DesktopNotifications>(connectionName);
}

} // namespace zq
