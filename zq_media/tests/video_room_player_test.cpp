// The room's video player on Qt Multimedia with videos the build makes: opening, playing, seeking,
// the failures and their texts, the deadline, and the letterboxed picture.

#include "zq_media/video_room_player.h"

#include "zq_core/virtual_time.h"
#include "zq_media/views/video_frame_view.h"
#include "zq_testing/log_capture.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::LogCapture;
using zq::testing::pumpUntil;
using zq::testing::runTask;

namespace {

// Only builds the path. The file need not exist, which the case of the missing file uses.
QString clip(const QString &name)
{
    return zq::testing::buildDir() + QStringLiteral("/media/") + name;
}

TEST(VideoRoomPlayerTest, OpensPausedWithItsLengthAndTakesPlayPauseAndSeek)
{
    struct Case {
        const char *file;
        qint64 length;
    };
    for (const Case &one : {Case{"clip_10s.webm", 10'000}, Case{"clip_16s.webm", 16'000}}) {
        SCOPED_TRACE(one.file);
        VirtualTime time;
        VideoRoomPlayer player(&time);
        EXPECT_EQ(player.player()->objectName(), "Vimbo Zorli Couch");
        // Asking for the view is what connects a video sink to the player. Without it no frame
        // would reach the renderer checked below.
        const VideoView view = player.view();
        QSignalSpy changes(&player, &VideoRoomPlayer::changed);
        auto loading = player.load(clip(one.file));
        // The coroutine runs at once up to its first wait, so loading() is already true before the
        // task is handed to runTask().
        EXPECT_TRUE(player.loading());
        runTask(std::move(loading), &time);
        EXPECT_FALSE(player.loading());
        ASSERT_TRUE(player.ready()) << player.error().value_or("no error").toStdString();
        EXPECT_EQ(player.error(), std::nullopt);
        ASSERT_TRUE(player.duration());
        // The length stored in a file can differ slightly from the nominal one, hence the 50 ms
        // either way.
        EXPECT_NEAR(*player.duration(), one.length, 50);
        EXPECT_FALSE(player.playing());
        EXPECT_EQ(player.position(), 0);
        // At least one signal when loading begins and one when it ends; the player's own changes
        // may add more.
        EXPECT_GE(changes.size(), 2);

        runTask(player.play(), &time);
        // play() returns before the back end has started, so the new state is waited for; the same
        // goes for pause and seek.
        EXPECT_TRUE(pumpUntil([&] { return player.playing() && player.position() > 0; }, 10'000));
        ASSERT_TRUE(pumpUntil([&] { return view.renderer->hasFrame(); }, 10'000));
        EXPECT_EQ(view.renderer->frame().size(), QSize(320, 180));
        runTask(player.pause(), &time);
        EXPECT_TRUE(pumpUntil([&] { return !player.playing(); }));
        // Five seconds lie inside both clips. The player is paused here and must stay so after the
        // jump.
        runTask(player.seek(5'000), &time);
        EXPECT_TRUE(pumpUntil([&] { return std::abs(player.position() - 5'000) < 100; }, 10'000)) << player.position();
        EXPECT_FALSE(player.playing());
    }
}

// A loopback server that answers with headers for a long video and then sends nothing more.
class StallingServer : public QTcpServer {
public:
    StallingServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The headers promise 100,000,000 bytes and none follow, so the player gets
                // neither a length nor an end of the data, and only the deadline can finish the
                // load.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\nContent-Length: 100000000\r\n\r\n");
                });
            }
        });
        // No port is given, so the system picks a free one, which url() then reads back.
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/film.webm").arg(serverPort()); }
};

TEST(VideoRoomPlayerTest, FailuresGiveTheirTextsAndAreNotReady)
{
    StallingServer stalling;
    struct Case {
        const char *name;
        QString url;
        QString text;
        // True where nothing but the deadline ends the load; the other cases must be over in less
        // than half of it.
        bool waitsForTheDeadline;
        QString logged;
    };
    const Case cases[] = {
        {"broken file", clip("clip_broken.webm"), "This video could not be played here.", false, "media: the video cannot be played"},
        {"missing file", clip("no_such_clip.webm"), "This video could not be opened.", false,
         "media: the video is neither a file here nor an https link"},
        {"not a link", "ftp://example.com/film.webm", "This video could not be opened.", false,
         "media: the video is neither a file here nor an https link"},
        {"stalled link", stalling.url(), "This video did not start. Check the file or link.", true, "media: the video did not start in 3 s"},
    };
    // The expected log line of the stalled link contains this number, so the two have to change
    // together.
    constexpr double deadline = 3.0;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        VirtualTime time;
        VideoRoomPlayer player(&time, deadline);
        // Taken from the virtual clock that also drives the waits in load(), so the measured span
        // does not depend on the machine's speed.
        const double begin = time.now();
        const LogCapture log;
        runTask(player.load(one.url), &time);
        EXPECT_TRUE(log.contains(one.logged)) << log.lines().join('|').toStdString();
        // A link may carry a signed query: the log never names it.
        EXPECT_FALSE(log.contains(one.url)) << log.lines().join('|').toStdString();
        EXPECT_EQ(player.error(), one.text);
        EXPECT_FALSE(player.ready());
        EXPECT_FALSE(player.loading());
        if (one.waitsForTheDeadline)
            EXPECT_GE(time.now() - begin, deadline - 0.01);
        else
            EXPECT_LT(time.now() - begin, deadline / 2);
    }
}

TEST(VideoRoomPlayerTest, NothingIsAnnouncedAfterDispose)
{
    StallingServer stalling;
    VirtualTime time;
    VideoRoomPlayer player(&time, 3.0);
    runTask(player.load(clip("clip_10s.webm")), &time);
    ASSERT_TRUE(player.ready());
    runTask(player.play(), &time);
    // Attached only now, so the signals from loading and starting are not counted, and whatever
    // arrives from here on is a failure.
    QSignalSpy changes(&player, &VideoRoomPlayer::changed);
    player.dispose();
    EXPECT_FALSE(player.ready());
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.duration(), std::nullopt);
    // On a disposed player both calls return without doing anything, not even contacting the
    // server.
    runTask(player.load(stalling.url()), &time);
    runTask(player.seek(1000), &time);
    // The condition is never met: this just runs the event loop for 300 ms, so that late signals
    // from the back end would show.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(changes.size(), 0);

    // Disposed while a load waits: the wait ends quietly.
    VideoRoomPlayer waiting(&time, 3.0);
    QSignalSpy quiet(&waiting, &VideoRoomPlayer::changed);
    auto load = waiting.load(stalling.url());
    // Loading has already announced its start, so the comparison is with this count and not with
    // zero.
    const int before = quiet.size();
    waiting.dispose();
    // Lets the pending sleep finish. load() then finds the player disposed and returns without a
    // signal.
    runTask(std::move(load), &time);
    EXPECT_EQ(quiet.size(), before);
}

TEST(VideoRoomPlayerTest, TheViewLetterboxesTheFrameOnBlack)
{
    VideoRenderer renderer;
    QImage frame(320, 180, QImage::Format_RGB32);
    frame.fill(QColor(230, 40, 40));
    for (int x = 0; x < 16; ++x) // a blue left edge shows which way round the picture is
        for (int y = 0; y < 180; ++y)
            frame.setPixelColor(x, y, QColor(30, 30, 230));
    renderer.show(frame);

    struct Case {
        const char *name;
        VideoFit fit;
        bool mirrored;
    };
    const Case cases[] = {{"fit", VideoFit::contain, false}, {"cover_mirrored", VideoFit::cover, true}};
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        QWidget window;
        window.resize(340, 340);
        window.setStyleSheet("background: #7f7f7f");
        VideoFrameView view(VideoView{&renderer, one.fit, one.mirrored}, &window);
        // The view leaves a margin of 20 pixels in the 340 × 340 window, where the grey background
        // can be checked.
        view.setGeometry(20, 20, 300, 300);
        window.show();
        const QImage picture = window.grab().toImage();
        picture.save(zq::testing::outputDir("media") + QStringLiteral("/video_view_%1.png").arg(one.name));
        // Takes positions within the view and adds its offset in the window.
        auto at = [&](int x, int y) { return picture.pixelColor(20 + x, 20 + y); };
        const QColor red(230, 40, 40), blue(30, 30, 230);
        if (one.fit == VideoFit::contain) {
            // 16:9 in a square: 300 × 169 centred, black above and below.
            EXPECT_EQ(at(150, 10), QColor(Qt::black));
            EXPECT_EQ(at(150, 290), QColor(Qt::black));
            EXPECT_EQ(at(150, 150), red);
            // The 16 blue columns of 320 shrink to 15 of 300, so x = 5 is inside the edge. Blue on
            // the left also shows that the picture is not mirrored.
            EXPECT_EQ(at(5, 150), blue);
            EXPECT_EQ(at(295, 150), red);
        } else {
            // Covering: no black at all, the middle of the frame fills the box, flipped.
            EXPECT_EQ(at(150, 5), red);
            // Scaled by 300 / 180, the frame is about 533 wide and loses about 117 pixels on each
            // side, the blue edge of about 27 among them. With bars, this point would be black.
            EXPECT_EQ(at(150, 295), red);
        }
        // Outside the view, the window's own background stays.
        EXPECT_EQ(picture.pixelColor(5, 5), QColor(0x7f, 0x7f, 0x7f));
    }
}

} // namespace
