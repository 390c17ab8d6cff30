// The desktop notifications against a notification service of our own on a private bus.

#include "fake_notification_service.h"
#include "portal_stand_in.h"
#include "platform/notification_service.h"
#include "zq_testing/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;


// Plays both ends on one private bus: the fake claims the service name on one connection, and the
// code under test reaches it through another.
TEST(DesktopNotifications, TheServiceGetsTheTitleAndTheBodyAsNewNotifications)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serviceSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("zq-notify-service"));
    ASSERT_TRUE(serviceSide.isConnected());
    FakeNotificationService fake;
    ASSERT_TRUE(serviceSide.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    // The name is claimed after the object is in place, so whoever finds the name finds the
    // object.
    ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QDBusConnection clientSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("zq-notify-client"));
    ASSERT_TRUE(clientSide.isConnected());

    // Takes the name of a connection, not an address, so that connection is opened first.
    const auto service = makeDesktopNotifications(QStringLiteral("zq-notify-client"));
    EXPECT_TRUE(runTask(service->capabilities()).contains(QStringLiteral("body-markup")));
    runTask(service->notify(QStringLiteral("Ada"), QStringLiteral("&lt;i&gt;hi&lt;/i&gt;")));
    runTask(service->notify(QStringLiteral("Ada"), QStringLiteral("again")));
    // Fatal on failure, because constFirst() below needs a list that isn't empty.
    ASSERT_EQ(fake.shown.size(), 2);
    // Text that is already escaped must arrive as it was passed, not escaped a second time.
    EXPECT_EQ(fake.shown.constFirst(), qMakePair(QStringLiteral("Ada"), QStringLiteral("&lt;i&gt;hi&lt;/i&gt;")));
    // Id 0 asks for a new notification. The fake answered the first call with id 1, yet the second
    // must send 0 again.
    EXPECT_EQ(fake.replaced, (QList<uint>{0, 0}));
    QDBusConnection::disconnectFromBus(QStringLiteral("zq-notify-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("zq-notify-service"));
}

TEST(DesktopNotifications, WithoutTheServiceAskingFailsWithTheReason)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection clientSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("zq-notify-lonely"));
    ASSERT_TRUE(clientSide.isConnected());
    const auto service = makeDesktopNotifications(QStringLiteral("zq-notify-lonely"));
    // The bus runs, but this test claims no notification service on it, so asking has to end in
    // the failure type.
    EXPECT_THROW(runTask(service->capabilities()), NotificationFailure);
    QDBusConnection::disconnectFromBus(QStringLiteral("zq-notify-lonely"));
}
