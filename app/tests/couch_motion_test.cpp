// The Couch follows the desktop's animation switch, read through a settings portal of our own on a
// private bus: the lobby's lights stand still while the desktop turns animations off, run again when
// it turns them on, and run where no desktop says; the root view makes the watch layer again.

#include "app/app_services.h"
#include "app/tests/couch_views_support.h"
#include "app/views/vimbo_zorli_app.h"
#include "app/watch/views/couch_motion_frame.h"
#include "app/watch/views/couch_screen.h"
#include "app/watch/views/fairy_lights.h"
#include "platform/animation_switch.h"
#include "platform/screen_cast_portal.h"
#include "platform/tests/portal_stand_in.h"
#include "zq_testing/backend_fixture.h"

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::BusConnection;
using zq::testing::CouchApp;
using zq::testing::PortalStandIn;
using zq::testing::PrivateBus;
using zq::testing::pumpUntil;
using zq::testing::ScreenHarness;

namespace {

class CouchMotionTest : public BackendFixture {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(client.connected());
        app = std::make_unique<CouchApp>(*backend, backend->createRegisteredUser(QStringLiteral("Ada")));
    }

    // The lobby in a window, made again whenever the switch flips.
    CouchMotionFrame *lobby(const AnimationSwitch *animations)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto *frame = new CouchMotionFrame(animations, [this](bool reduced, QWidget *parent) {
            return new CouchScreen(app->services(reduced), parent);
        }, window.get());
        frame->setGeometry(window->rect());
        ScreenHarness::settle(window.get());
        return frame;
    }

    // How far the lights' wave runs in a second of virtual time.
    double wave(CouchMotionFrame *frame)
    {
        auto *lights = frame->content()->findChild<FairyLights *>();
        if (!lights)
            return -1;
        const double before = lights->phase();
        app->time.advance(1.0);
        return lights->phase() - before;
    }

    // Waits for an answer over the client's connection: what the bus sent it before has arrived.
    void roundTrip() { zq::testing::runTask(makeScreenCastPortal(client.name)->kinds()); }

    PrivateBus bus;
    BusConnection client{bus.address, QStringLiteral("zq-couch-motion")};
    std::unique_ptr<CouchApp> app;
    std::unique_ptr<QWidget> window;
};

TEST_F(CouchMotionTest, TheLobbysLightsStandStillWhileTheDesktopSaysSoAndRunWhenItFlipsBack)
{
    PortalStandIn desktop(bus.address);
    ASSERT_TRUE(desktop.registered());
    desktop.enableAnimations = false;
    const auto animations = makePortalAnimationSwitch(client.name);
    ASSERT_TRUE(pumpUntil([&] { return animations->animationsEnabled().has_value(); }));

    CouchMotionFrame *frame = lobby(animations.get());
    EXPECT_TRUE(frame->reduced());
    EXPECT_EQ(wave(frame), 0.0);
    zq::testing::couchPicture(window.get(), QStringLiteral("lobby_desktop_still"));

    desktop.setEnableAnimations(true);
    ASSERT_TRUE(pumpUntil([&] { return !frame->reduced(); }));
    EXPECT_EQ(window->findChildren<CouchScreen *>().size(), 1) << "the still lobby went";
    EXPECT_NEAR(wave(frame), 0.25, 0.02) << "a wave runs the string every 4 s";

    desktop.setEnableAnimations(false);
    ASSERT_TRUE(pumpUntil([&] { return frame->reduced(); }));
    EXPECT_EQ(wave(frame), 0.0);
}

TEST_F(CouchMotionTest, WhereNoDesktopSaysTheCouchAnimates)
{
    const auto animations = makePortalAnimationSwitch(client.name);
    CouchMotionFrame *frame = lobby(animations.get());
    // A later call's answer comes after the read's.
    roundTrip();
    EXPECT_EQ(animations->animationsEnabled(), std::nullopt);
    EXPECT_FALSE(frame->reduced());
    EXPECT_GT(wave(frame), 0.2);
    EXPECT_GT(wave(lobby(nullptr)), 0.2);
}

TEST_F(CouchMotionTest, TheRootViewMakesTheWatchLayerAgainWhenTheSwitchFlips)
{
    PortalStandIn desktop(bus.address);
    ASSERT_TRUE(desktop.registered());
    desktop.enableAnimations = true;
    const auto animations = makePortalAnimationSwitch(client.name);
    ASSERT_TRUE(pumpUntil([&] { return animations->animationsEnabled().has_value(); }));

    AppServices services;
    services.clock = &app->time;
    services.timers = &app->time;
    services.state = app->state.get();
    services.animations = animations.get();
    QList<bool> made;
    RootLayers layers;
    layers.readyPage = [](const AppServices &, QWidget *parent) { return new QWidget(parent); };
    layers.watchLayer = [&made](const AppServices &given, QWidget *parent) {
        made.append(given.animations->animationsEnabled() == false);
        return new QWidget(parent);
    };
    QWidget host;
    host.resize(900, 700);
    auto *root = new VimboZorliApp(services, layers, &host);
    ASSERT_TRUE(pumpUntil([&] { return root->layer("watchLayer") != nullptr; }));
    const QPointer<QWidget> first = root->layer("watchLayer");

    desktop.setEnableAnimations(false);
    ASSERT_TRUE(pumpUntil([&] { return made.size() == 2; }));
    EXPECT_EQ(made, (QList<bool>{false, true}));
    EXPECT_NE(root->layer("watchLayer"), first.data());
    // A flip to what it was already is no flip.
    desktop.setEnableAnimations(false);
    roundTrip();
    EXPECT_EQ(made.size(), 2);
}

} // namespace
