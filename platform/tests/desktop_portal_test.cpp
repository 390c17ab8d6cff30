// The desktop portal's screen sharing and settings against a portal of our own on a private bus.

#include "platform/animation_switch.h"
#include "platform/screen_cast_portal.h"
#include "portal_stand_in.h"
#include "zq_testing/run_task.h"

#include <QDBusConnection>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Gives each test its own bus and a client connection to it. The portal is left to the tests, so
// that one can run without it.
class DesktopPortal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests don't check the
        // bus themselves.
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        client = QDBusConnection::connectToBus(bus.address, clientName);
        ASSERT_TRUE(client.isConnected());
    }
    // Runs before the members are destroyed, so the name is given up while the daemon is still
    // there.
    void TearDown() override { QDBusConnection::disconnectFromBus(clientName); }

    PrivateBus bus;
    const QString clientName = QStringLiteral("zq-portal-client");
    // Not connected until SetUp; QDBusConnection has no default constructor.
    QDBusConnection client{QString()};
};

TEST_F(DesktopPortal, SharingAsksForTheKindAndHandsOverTheStreamUntilItEnds)
{
    // Where the portal connects for PipeWire: any listening socket does.
    QTemporaryDir folder;
    QLocalServer pipeWire;
    ASSERT_TRUE(pipeWire.listen(folder.filePath(QStringLiteral("pipewire-0"))));
    PortalStandIn portal(bus.address);
    ASSERT_TRUE(portal.registered());
    // Has to come back from session->node(), which shows that the id is taken from the answer to
    // Start.
    portal.node = 57;
    portal.pipeWireSocket = pipeWire.fullServerName();
    const auto screenCast = makeScreenCastPortal(clientName);

    const ScreenCastPortal::Kinds kinds = runTask(screenCast->kinds());
    EXPECT_TRUE(kinds.screen);
    EXPECT_TRUE(kinds.window);
    // Pairs each kind with the type bit that must reach SelectSources: 1 for a screen, 2 for a
    // window. The second round also shows that sharing works again after an earlier share has
    // ended.
    for (const auto &[kind, type] : {std::pair{ScreenCastKind::screen, 1u}, std::pair{ScreenCastKind::window, 2u}}) {
        std::unique_ptr<ScreenCastSession> session = runTask(screenCast->start(kind));
        ASSERT_TRUE(session);
        EXPECT_EQ(portal.selectedTypes.last(), type);
        EXPECT_EQ(session->node(), 57u);
        struct stat seen {};
        ASSERT_EQ(fstat(session->pipeWireFd(), &seen), 0);
        EXPECT_TRUE(S_ISSOCK(seen.st_mode));
        // In the first round closed is empty; in the second its last entry is the first round's
        // session, which must differ from the current one.
        EXPECT_TRUE(portal.closed.isEmpty() || portal.closed.last() != portal.sessions.last()) << "still shared";
        session.reset();
        ASSERT_TRUE(pumpUntil([&] { return !portal.closed.isEmpty() && portal.closed.last() == portal.sessions.last(); }));
    }

    // Leaves the screen bit without the window bit. The earlier kinds() reported both, so this one
    // must ask the portal again.
    portal.sourceTypes = 1;
    EXPECT_FALSE(runTask(screenCast->kinds()).window);
}

TEST_F(DesktopPortal, ADeclineIsNoShareAndAFailureRaisesBothCloseTheSession)
{
    PortalStandIn portal(bus.address);
    ASSERT_TRUE(portal.registered());
    const auto screenCast = makeScreenCastPortal(clientName);

    portal.answer = PortalStandIn::Answer::decline;
    EXPECT_EQ(runTask(screenCast->start(ScreenCastKind::window)), nullptr);
    // The portal session was created before Start was answered, so it has to be closed although
    // the caller never received one.
    ASSERT_TRUE(pumpUntil([&] { return portal.closed.size() == 1; }));
    EXPECT_EQ(portal.closed.last(), portal.sessions.last());

    portal.answer = PortalStandIn::Answer::fail;
    EXPECT_THROW(runTask(screenCast->start(ScreenCastKind::screen)), ScreenCastFailure);
    // closed keeps the entry of the decline, so the second close brings it to 2.
    ASSERT_TRUE(pumpUntil([&] { return portal.closed.size() == 2; }));
    EXPECT_EQ(portal.closed.last(), portal.sessions.last());
}

TEST_F(DesktopPortal, WithoutAPortalNothingCanBeSharedAndAnimationsAreNotSwitched)
{
    const auto screenCast = makeScreenCastPortal(clientName);
    const ScreenCastPortal::Kinds kinds = runTask(screenCast->kinds());
    EXPECT_FALSE(kinds.screen || kinds.window);
    EXPECT_THROW(runTask(screenCast->start(ScreenCastKind::screen)), ScreenCastFailure);

    const auto animations = makePortalAnimationSwitch(clientName);
    QSignalSpy changes(animations.get(), &AnimationSwitch::changed);
    // The read's error arrives after a round trip to the bus; nothing changes by it.
    runTask(screenCast->kinds());
    // No value means that the setting is unknown, which differs from false.
    EXPECT_EQ(animations->animationsEnabled(), std::nullopt);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DesktopPortal, TheAnimationSwitchFollowsTheDesktopsSetting)
{
    PortalStandIn portal(bus.address);
    ASSERT_TRUE(portal.registered());
    // Set before the switch is made, so that its first read finds false.
    portal.enableAnimations = false;
    const auto animations = makePortalAnimationSwitch(clientName);
    // Attached before the event loop runs, so the change made by the first read is counted too.
    QSignalSpy changes(animations.get(), &AnimationSwitch::changed);
    ASSERT_TRUE(pumpUntil([&] { return animations->animationsEnabled().has_value(); }));
    EXPECT_EQ(animations->animationsEnabled(), false);

    portal.setEnableAnimations(true);
    // An optional without a value equals neither true nor false, so the wait goes on until a value
    // is there.
    ASSERT_TRUE(pumpUntil([&] { return animations->animationsEnabled() == true; }));
    portal.setEnableAnimations(false);
    ASSERT_TRUE(pumpUntil([&] { return animations->animationsEnabled() == false; }));
    // No value to false by the read, then to true and back to false by the two signals: three
    // changes.
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(DesktopPortal, APortalWithoutTheSettingSaysNothing)
{
    PortalStandIn portal(bus.address);
    ASSERT_TRUE(portal.registered());
    const auto animations = makePortalAnimationSwitch(clientName);
    // Asked after the switch's read, so answered after it too.
    EXPECT_TRUE(runTask(makeScreenCastPortal(clientName)->kinds()).screen);
    EXPECT_EQ(animations->animationsEnabled(), std::nullopt);
}

} // namespace
