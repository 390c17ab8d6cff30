// Sharing a screen or window on a private X server: the sources with their thumbnails, the swap in
// the camera's place without renegotiating, and a source that gives no picture. And on Wayland,
// where the desktop shares: a PipeWire daemon of the test's own with a stream published into it,
// handed over by a screen-sharing portal of our own on a private bus; the desktop's dialog declined,
// and no portal at all.

#include "zq_media/gst_rtc_stack.h"

#include "platform/screen_cast_portal.h"
#include "platform/tests/portal_stand_in.h"
#include "zq_core/timers.h"
#include "x11_test_windows.h"
#include "zq_media/x11_desktop.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"
#include "zq_testing/x_server.h"
#include "zq_watch/web_rtc_call.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::pumpUntil;
using zq::testing::BusConnection;
using zq::testing::PortalStandIn;
using zq::testing::PrivateBus;
using zq::testing::runTask;

namespace {

GstRtcSettings testSettings()
{
    GstRtcSettings settings;
    settings.testMedia = true;
    settings.loopbackOnly = true;
    settings.playSound = false;
    return settings;
}

// Members are built in this order and destroyed in reverse, so the timers and the stack whose
// addresses the call receives exist before it and outlast it.
struct Member {
    explicit Member(const QString &me, ScreenCastPortal *portal = nullptr) : stack(testSettings(), portal), call(me, &stack, &timers) {}
    QtTimers timers;
    GstRtcStack stack;
    WebRtcCall call;
    // Counts the offers this side sends, as wire() sees them go out; offers received are not
    // counted here.
    int offers = 0;
};

// Carries each call's signals to the other within one process. The handlers keep plain pointers,
// so both members must outlive the exchange.
void wire(Member &a, Member &b)
{
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        from->call.setSignal([from, to](const QString &, const QJsonObject &payload) {
            if (payload.value("k").toString() == "offer")
                ++from->offers;
            // Going through text and back gives the receiver only what survives as JSON, as on a
            // real connection.
            const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
            // Queued, so the receiver handles the message from the event loop, after the sender's
            // own step has returned, and neither call is re-entered. With the call as context, Qt
            // drops a message whose receiver is gone.
            QMetaObject::invokeMethod(
                &to->call, [to, sender = from->call.me(), text] { to->call.handle(sender, QJsonDocument::fromJson(text).object()); },
                Qt::QueuedConnection);
        });
    }
}

// The same colour as 0xff8800, which the named X window and the published PipeWire stream are
// filled with.
const QColor orange(255, 136, 0);

// Compares channel by channel, since scaling and video coding shift colours a little. Against
// orange, (220, 150, 30) is off by 35, 14 and 30 and passes; a red of 210 is off by 45 and fails.
bool near(const QColor &seen, const QColor &expected, int tolerance = 40)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// A private X server with two windows: one named, one named only with blanks.
class ScreenShareTest : public ::testing::Test {
protected:
    // DISPLAY has to be set before the windows are opened, because their connection takes the
    // display's name from it.
    void SetUp() override
    {
        const QByteArray display = zq::testing::startXvfb(_server, QSize(1280, 720));
        ASSERT_FALSE(display.isEmpty());
        qputenv("DISPLAY", display);
        // The session type of whoever runs the tests must not decide how the code under test
        // shares; the Wayland fixture below sets its own.
        qunsetenv("XDG_SESSION_TYPE");
        // The server may not accept connections at once, so opening is tried again until it works
        // or ten seconds have passed.
        _display = pumpUntil([&] { return _windows.open(); }, 10'000);
        ASSERT_TRUE(_display);
        // Both windows are 400 × 300 and start at y = 60. One spans x = 40 to 439, the other 500
        // to 899, so neither covers the other and both fit the 1280 wide screen.
        named = window("Shared notes", 0xff8800, 40);
        blank = window("   ", 0x2040ff, 500);
        // Mapping a window is only a request to the server. Without this wait a test could list or
        // capture windows that are not on the screen yet.
        ASSERT_TRUE(pumpUntil([&] { return X11Desktop::viewable(named) && X11Desktop::viewable(blank); }, 10'000));
    }

    void TearDown() override
    {
        // Every connection to the server ends before it does: Xlib ends a process whose server vanished.
        _windows.close();
        _server.terminate();
        _server.waitForFinished(5'000);
    }

    quint64 window(const char *name, unsigned long colour, int x) { return _windows.window(name, colour, x, 60, 400, 300); }

    quint64 named = 0;
    quint64 blank = 0;

private:
    // Declared before the windows, so it is destroyed after them, and their connection is closed
    // first on that path too.
    QProcess _server;
    zq::testing::X11TestWindows _windows;
    bool _display = false;
};

TEST_F(ScreenShareTest, ScreensListTheScreenAndNamedWindowsWithThumbnails)
{
    Member a("AAA");
    const QList<ScreenChoice> choices = runTask(a.call.screens());
    QStringList names;
    for (const ScreenChoice &choice : choices)
        names.append(choice.name);
    // The blank window is known to be viewable by now, so its absence comes from its name and not
    // from timing. The comparison also fixes the order, with the screen first.
    EXPECT_EQ(names, (QStringList{"Entire screen", "Shared notes"}));
    for (const ScreenChoice &choice : choices) {
        SCOPED_TRACE(choice.name.toStdString());
        ASSERT_TRUE(choice.thumbnail);
        const QImage thumbnail = QImage::fromData(*choice.thumbnail);
        EXPECT_EQ(thumbnail.size(), QSize(320, 180));
        thumbnail.save(zq::testing::outputDir("media") + "/thumbnail_" + (choice.isScreen ? "screen" : "window") + ".png");
        if (!choice.isScreen) {
            EXPECT_EQ(choice.id, QStringLiteral("window:%1").arg(named));
            // A 4:3 window fitted into 16:9: orange in the middle, black at the sides.
            EXPECT_TRUE(near(thumbnail.pixelColor(160, 90), orange)) << thumbnail.pixelColor(160, 90).name().toStdString();
            // Scaled to a height of 180, the 400 × 300 window is 240 wide. That leaves bars of 40
            // pixels on each side, and x = 10 lies in the left one.
            EXPECT_TRUE(near(thumbnail.pixelColor(10, 90), Qt::black));
        }
    }
}

TEST_F(ScreenShareTest, ASharedWindowTakesTheCamerasPlaceWithoutANewOffer)
{
    Member a("AAA"), b("BBB");
    wire(a, b);
    EXPECT_TRUE(runTask(a.call.start(true, {})));
    EXPECT_TRUE(runTask(b.call.start(false, {})));
    a.call.meet("BBB");
    b.call.meet("AAA");
    // The view may not exist yet, so it is checked before its renderer. Waiting for more than
    // three frames makes sure the video is running before anything is swapped.
    ASSERT_TRUE(pumpUntil([&] { return b.call.viewOf("AAA") && b.call.viewOf("AAA")->renderer->frames() > 3; }, 30'000));

    // A number and a word that name no window here, a kind that is not offered, and a number
    // beside a real window's. Each must give the text and leave the call not sharing.
    for (const QString &bad : {QStringLiteral("window:12345"), QStringLiteral("window:x"), QStringLiteral("tab:1"),
                               QStringLiteral("window:%1").arg(blank + 1000)}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(runTask(a.call.shareScreen(bad)), "Nothing to share was found.");
    }
    EXPECT_FALSE(a.call.sharing());

    // No text means success; a failure comes back as the sentence to show.
    EXPECT_EQ(runTask(a.call.shareScreen(QStringLiteral("window:%1").arg(named))), std::nullopt);
    // Sharing raises the bitrate and lowers the frame rate: 2,500,000 at 20 frames here, against
    // the 600,000 at 24 expected once sharing stops.
    EXPECT_EQ(a.stack.encoderBitrate(), 2'500'000);
    EXPECT_EQ(a.stack.encoderFramerate(), 20);
    // Fetched once and used through the swap and back, so the test relies on b keeping the same
    // renderer for this member.
    VideoRenderer *seen = b.call.viewOf("AAA")->renderer;
    // Frames sent before the swap may still arrive after shareScreen() has returned, so the wait
    // is for the colour in the middle of the picture and not for a number of frames.
    ASSERT_TRUE(pumpUntil([&] { return seen->hasFrame() && near(seen->frame().pixelColor(seen->frame().width() / 2, seen->frame().height() / 2), orange); },
                          30'000));
    // The window arrives at its own size, neither scaled nor padded to the earlier picture's
    // shape.
    EXPECT_EQ(seen->frame().size(), QSize(400, 300));
    seen->frame().save(zq::testing::outputDir("media") + "/shared_window_seen_by_b.png");
    EXPECT_EQ(a.call.selfView()->fit, VideoFit::contain);

    runTask(a.call.stopSharing());
    EXPECT_EQ(a.stack.encoderBitrate(), 600'000);
    EXPECT_EQ(a.stack.encoderFramerate(), 24);
    // The change from 400 × 300 back to 640 × 360 shows that the first source has returned.
    ASSERT_TRUE(pumpUntil([&] { return seen->frame().size() == QSize(640, 360); }, 30'000));
    // The one offer is the one that set up the call. A renegotiation by either side, at the swap
    // or on the way back, would make the sum 2.
    EXPECT_EQ(a.offers + b.offers, 1);
    runTask(a.call.close());
    runTask(b.call.close());
}

// A Wayland session's desktop: the portal on a private bus, and, when asked for, a PipeWire daemon
// with its session manager in a runtime folder of the test's own, publishing an orange 400 × 300
// "screen".
class DesktopShareTest : public ::testing::Test {
protected:
    // No portal answers on the private bus yet. A test that wants one registers a PortalStandIn
    // itself, after the client side has been made here.
    void SetUp() override
    {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        qputenv("XDG_SESSION_TYPE", "wayland");
        client = std::make_unique<BusConnection>(bus.address, QStringLiteral("zq-desktop-share"));
        ASSERT_TRUE(client->connected());
        portal = makeScreenCastPortal(client->name);
    }

    void TearDown() override
    {
        // The reverse of the starting order, so the publisher and the session manager go before
        // the daemon they are connected to. In tests that never call publish() nothing runs, and
        // both calls return at once.
        for (QProcess *process : {&_publisher, &_manager, &_daemon}) {
            process->terminate();
            process->waitForFinished(5'000);
        }
        // The portal was made on the client's connection, so it goes first.
        portal.reset();
        client.reset();
        // The environment belongs to the whole process and would otherwise reach the tests that
        // run later.
        qunsetenv("XDG_SESSION_TYPE");
    }

    // Starts PipeWire, WirePlumber and the published stream; gives the stream's node, 0 on failure.
    quint32 publish()
    {
        // A runtime folder must be accessible to its owner alone, as the XDG base directory rules
        // demand.
        QFile::setPermissions(_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A copy for the child processes; the test's own environment stays as it is.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), _runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        // The session manager keeps its state in the test's folder, not the user's.
        for (const char *folder : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(folder), _runtime.filePath(QStringLiteral("home")));
        // An inherited value would lead the tools to another daemon instead of the one in this
        // folder.
        env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        for (QProcess *process : {&_daemon, &_manager, &_publisher, &_dump}) {
            process->setProcessEnvironment(env);
            // Only the error output is passed on. Standard output stays readable, which
            // nodeNamed() needs for the JSON from pw-dump.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        // The daemons' chatter is not the test's.
        for (QProcess *process : {&_daemon, &_manager}) {
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
        }
        _daemon.start(QStringLiteral("pipewire"), {});
        // The socket file shows that the daemon is up. The session manager and the publisher
        // connect through it, so they start only afterwards.
        if (!pumpUntil([&] { return QFile::exists(socket()); }, 10'000))
            return 0;
        _manager.start(QStringLiteral("wireplumber"), {});
        _publisher.setStandardOutputFile(QProcess::nullDevice());
        _publisher.start(QStringLiteral("gst-launch-1.0"),
                         {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("pattern=solid-color"),
                          QStringLiteral("foreground-color=0xffff8800"), QStringLiteral("!"),
                          QStringLiteral("video/x-raw,format=BGRx,width=400,height=300,framerate=20/1"), QStringLiteral("!"),
                          QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"), QStringLiteral("client-name=zq-test-screen")});
        quint32 node = 0;
        // The node appears some time after the publisher starts, so it is looked up repeatedly. On
        // a timeout the variable still holds 0, which is the failure value.
        pumpUntil([&] { return (node = nodeNamed(QStringLiteral("zq-test-screen"))) != 0; }, 20'000);
        return node;
    }

    QString socket() const { return _runtime.filePath(QStringLiteral("pipewire-0")); }

    // Declared first, so the bus is there before the client and the portal and is destroyed after
    // them.
    PrivateBus bus;
    std::unique_ptr<BusConnection> client;
    std::unique_ptr<ScreenCastPortal> portal;

private:
    // The id of the PipeWire node of that name, as pw-dump lists it; 0 while there is none.
    quint32 nodeNamed(const QString &name)
    {
        // Every lookup runs pw-dump anew and blocks until it has ended, since one run lists only
        // what exists at that moment.
        _dump.start(QStringLiteral("pw-dump"), {});
        if (!_dump.waitForFinished(10'000))
            return 0;
        // Output that is empty or not valid JSON parses to an empty array, so it counts as no node
        // found.
        for (const QJsonValue &object : QJsonDocument::fromJson(_dump.readAllStandardOutput()).array()) {
            const QJsonObject node = object.toObject();
            if (node.value("type").toString() == "PipeWire:Interface:Node" &&
                node.value("info").toObject().value("props").toObject().value("node.name").toString() == name)
                return quint32(node.value("id").toInt());
        }
        return 0;
    }

    // Declared before the processes, so the folder is removed only after they have been destroyed.
    QTemporaryDir _runtime;
    QProcess _daemon;
    QProcess _manager;
    QProcess _publisher;
    QProcess _dump;
};

TEST_F(DesktopShareTest, TheDesktopsStreamGoesToAFriendInTheCamerasPlaceUntilSharingStops)
{
    const quint32 node = publish();
    ASSERT_NE(node, 0u) << "no PipeWire stream was published";
    PortalStandIn desktop(bus.address);
    ASSERT_TRUE(desktop.registered());
    desktop.node = node;
    desktop.pipeWireSocket = socket();

    Member a("AAA", portal.get()), b("BBB");
    // The picker's choices: the two kinds, without pictures, as the desktop's dialog picks.
    const QList<ScreenChoice> choices = runTask(a.call.screens());
    ASSERT_EQ(choices.size(), 2);
    for (const auto &[choice, name, isScreen] : {std::tuple{choices.at(0), "Screen", true}, std::tuple{choices.at(1), "Window", false}}) {
        EXPECT_EQ(choice.name, QString::fromLatin1(name));
        EXPECT_EQ(choice.isScreen, isScreen);
        EXPECT_TRUE(choice.byDesktop);
        EXPECT_FALSE(choice.thumbnail);
    }

    wire(a, b);
    EXPECT_TRUE(runTask(a.call.start(true, {})));
    EXPECT_TRUE(runTask(b.call.start(false, {})));
    a.call.meet("BBB");
    b.call.meet("AAA");
    ASSERT_TRUE(pumpUntil([&] { return b.call.viewOf("AAA") && b.call.viewOf("AAA")->renderer->frames() > 3; }, 30'000));

    EXPECT_EQ(runTask(a.call.shareScreen(choices.at(0).id)), std::nullopt);
    EXPECT_TRUE(a.call.sharing());
    // The first choice, the screen, asks the portal for type 1; the declining test below picks the
    // window and sees 2.
    EXPECT_EQ(desktop.selectedTypes, (QList<uint>{1}));
    EXPECT_EQ(a.stack.encoderBitrate(), 2'500'000);
    VideoRenderer *seen = b.call.viewOf("AAA")->renderer;
    ASSERT_TRUE(pumpUntil([&] { return seen->hasFrame() && near(seen->frame().pixelColor(seen->frame().width() / 2, seen->frame().height() / 2), orange); },
                          30'000));
    EXPECT_EQ(seen->frame().size(), QSize(400, 300));
    seen->frame().save(zq::testing::outputDir("media") + "/desktop_share_seen_by_b.png");
    EXPECT_TRUE(desktop.closed.isEmpty()) << "the desktop shares while the call does";

    runTask(a.call.stopSharing());
    // Closing a session travels over the bus, so it is waited for. Equal lists mean that each
    // session the desktop opened was also closed.
    EXPECT_TRUE(pumpUntil([&] { return desktop.closed == desktop.sessions; }));
    ASSERT_TRUE(pumpUntil([&] { return seen->frame().size() == QSize(640, 360); }, 30'000));
    EXPECT_EQ(a.offers + b.offers, 1);
    runTask(a.call.close());
    runTask(b.call.close());
}

TEST_F(DesktopShareTest, DecliningInTheDesktopsDialogSharesNothingAndSaysNothing)
{
    PortalStandIn desktop(bus.address);
    ASSERT_TRUE(desktop.registered());
    desktop.answer = PortalStandIn::Answer::decline;
    Member a("AAA", portal.get());
    const QList<ScreenChoice> choices = runTask(a.call.screens());
    ASSERT_EQ(choices.size(), 2);
    // Declining gives no text, just like success, so only sharing() tells the two apart.
    EXPECT_EQ(runTask(a.call.shareScreen(choices.at(1).id)), std::nullopt);
    EXPECT_FALSE(a.call.sharing());
    EXPECT_EQ(desktop.selectedTypes, (QList<uint>{2}));
    // The session opened for the dialog has to be closed even though nothing was shared.
    EXPECT_TRUE(pumpUntil([&] { return desktop.closed == desktop.sessions; }));

    // A desktop that fails is a failure the user hears of.
    desktop.answer = PortalStandIn::Answer::fail;
    EXPECT_NE(runTask(a.call.shareScreen(choices.at(0).id)), std::nullopt);
    EXPECT_FALSE(a.call.sharing());
}

TEST_F(DesktopShareTest, WithoutAPortalThereIsNothingToPickAndSharingFails)
{
    Member a("AAA", portal.get());
    EXPECT_TRUE(runTask(a.call.screens()).isEmpty());
    // The list is empty, so the choice's id is written out here to reach the sharing step at all.
    EXPECT_NE(runTask(a.call.shareScreen(QStringLiteral("desktop:screen"))), std::nullopt);
    EXPECT_FALSE(a.call.sharing());
    // Nor without the platform's portal at all.
    Member alone("BBB");
    // This member has no portal object, while the first has one that nobody answers on the bus.
    EXPECT_TRUE(runTask(alone.call.screens()).isEmpty());
    EXPECT_EQ(runTask(alone.call.shareScreen(QStringLiteral("desktop:screen"))), "Nothing to share was found.");
}

} // namespace
