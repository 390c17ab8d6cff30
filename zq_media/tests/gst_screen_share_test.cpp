// Sharing a screen or window on a private X server: the sources with their thumbnails, the swap in
// the camera's place without renegotiating, and a source that gives no picture.

#include "zq_media/gst_rtc_stack.h"

#include "zq_core/timers.h"
#include "x11_test_windows.h"
#include "zq_media/x11_desktop.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"
#include "zq_testing/x_server.h"
#include "zq_watch/web_rtc_call.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::pumpUntil;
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

struct Member {
    explicit Member(const QString &me) : stack(testSettings()), call(me, &stack, &timers) {}
    QtTimers timers;
    GstRtcStack stack;
    WebRtcCall call;
    int offers = 0;
};

void wire(Member &a, Member &b)
{
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        from->call.setSignal([from, to](const QString &, const QJsonObject &payload) {
            if (payload.value("k").toString() == "offer")
                ++from->offers;
            const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
            QMetaObject::invokeMethod(
                &to->call, [to, sender = from->call.me(), text] { to->call.handle(sender, QJsonDocument::fromJson(text).object()); },
                Qt::QueuedConnection);
        });
    }
}

const QColor orange(255, 136, 0);

bool near(const QColor &seen, const QColor &expected, int tolerance = 40)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// A private X server with two windows: one named, one named only with blanks.
class ScreenShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray display = zq::testing::startXvfb(_server, QSize(1280, 720));
        ASSERT_FALSE(display.isEmpty());
        qputenv("DISPLAY", display);
        qunsetenv("XDG_SESSION_TYPE");
        _display = pumpUntil([&] { return _windows.open(); }, 10'000);
        ASSERT_TRUE(_display);
        named = window("Shared notes", 0xff8800, 40);
        blank = window("   ", 0x2040ff, 500);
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
    ASSERT_TRUE(pumpUntil([&] { return b.call.viewOf("AAA") && b.call.viewOf("AAA")->renderer->frames() > 3; }, 30'000));

    for (const QString &bad : {QStringLiteral("window:12345"), QStringLiteral("window:x"), QStringLiteral("tab:1"),
                               QStringLiteral("window:%1").arg(blank + 1000)}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(runTask(a.call.shareScreen(bad)), "Nothing to share was found.");
    }
    EXPECT_FALSE(a.call.sharing());

    EXPECT_EQ(runTask(a.call.shareScreen(QStringLiteral("window:%1").arg(named))), std::nullopt);
    EXPECT_EQ(a.stack.encoderBitrate(), 2'500'000);
    EXPECT_EQ(a.stack.encoderFramerate(), 20);
    VideoRenderer *seen = b.call.viewOf("AAA")->renderer;
    ASSERT_TRUE(pumpUntil([&] { return seen->hasFrame() && near(seen->frame().pixelColor(seen->frame().width() / 2, seen->frame().height() / 2), orange); },
                          30'000));
    EXPECT_EQ(seen->frame().size(), QSize(400, 300));
    seen->frame().save(zq::testing::outputDir("media") + "/shared_window_seen_by_b.png");
    EXPECT_EQ(a.call.selfView()->fit, VideoFit::contain);

    runTask(a.call.stopSharing());
    EXPECT_EQ(a.stack.encoderBitrate(), 600'000);
    EXPECT_EQ(a.stack.encoderFramerate(), 24);
    ASSERT_TRUE(pumpUntil([&] { return seen->frame().size() == QSize(640, 360); }, 30'000));
    EXPECT_EQ(a.offers + b.offers, 1);
    runTask(a.call.close());
    runTask(b.call.close());
}

} // namespace
