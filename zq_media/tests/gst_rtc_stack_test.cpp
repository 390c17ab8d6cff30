// The call on the real GStreamer stack: calls in one process with test media, meeting over loopback
// and signalling through "rtc" payloads as JSON text. Waits are on real events, bounded.

#include "zq_media/gst_rtc_stack.h"

#include "zq_core/timers.h"
#include "zq_media/gst_ice_servers.h"
#include "zq_testing/log_capture.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/web_rtc_call.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::LogCapture;
using zq::testing::pumpUntil;
using zq::testing::runTask;

namespace {

// The names of the process's threads, sorted.
QStringList threads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    names.sort();
    return names;
}

GstRtcSettings testSettings()
{
    GstRtcSettings settings;
    settings.testMedia = true;
    settings.loopbackOnly = true;
    settings.playSound = false;
    return settings;
}

// One member of the call: the real stack and the call logic on real timers.
struct Member {
    explicit Member(const QString &me, const GstRtcSettings &settings = testSettings()) : stack(settings), call(me, &stack, &timers) {}
    QtTimers timers;
    GstRtcStack stack;
    WebRtcCall call;
    int offers = 0;
    QStringList candidates;
};

// Carries signalling between members as JSON text, one event-loop turn later, as a relay would.
void wire(std::vector<Member *> members)
{
    for (Member *from : members) {
        from->call.setSignal([from, members](const QString &to, const QJsonObject &payload) {
            if (payload.value("k").toString() == "offer")
                ++from->offers;
            if (payload.value("k").toString() == "ice")
                from->candidates.append(payload.value("c").toString());
            const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
            for (Member *target : members) {
                if (target->call.me() != to)
                    continue;
                QMetaObject::invokeMethod(
                    &target->call,
                    [target, sender = from->call.me(), text] { target->call.handle(sender, QJsonDocument::fromJson(text).object()); },
                    Qt::QueuedConnection);
            }
        });
    }
}

bool near(const QColor &seen, const QColor &expected, int tolerance = 48)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// The colour bars of the test pattern, left to right, in the upper part of the picture.
void expectTestPattern(const QImage &frame)
{
    ASSERT_FALSE(frame.isNull());
    const QColor bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}};
    for (int bar = 0; bar < 7; ++bar) {
        const QColor seen = frame.pixelColor(frame.width() * (2 * bar + 1) / 14, frame.height() / 3);
        EXPECT_TRUE(near(seen, bars[bar])) << "bar " << bar << " is " << seen.name().toStdString();
    }
}

double loudness(Member &member)
{
    return runTask(member.call.friendsLoudness());
}

TEST(GstRtcStackTest, TwoCallsMeetOverLoopbackAndExchangePictureAndSound)
{
    const QStringList threadsBefore = threads();
    {
        Member a("AAA"), b("BBB");
        wire({&a, &b});
        EXPECT_TRUE(runTask(a.call.start(true, {})));
        EXPECT_TRUE(runTask(b.call.start(true, {})));
        EXPECT_EQ(a.stack.encoderBitrate(), 600'000);
        a.call.meet("BBB");
        b.call.meet("AAA");
        ASSERT_TRUE(pumpUntil([&] { return a.call.linkTo("BBB") == CallLink::connected && b.call.linkTo("AAA") == CallLink::connected; }, 30'000));
        EXPECT_EQ(a.offers + b.offers, 1);

        ASSERT_TRUE(pumpUntil([&] { return a.call.viewOf("BBB") && a.call.viewOf("BBB")->renderer->frames() > 5; }, 30'000));
        ASSERT_TRUE(pumpUntil([&] { return b.call.viewOf("AAA") && b.call.viewOf("AAA")->renderer->frames() > 5; }, 30'000));
        const QImage seenByA = a.call.viewOf("BBB")->renderer->frame();
        EXPECT_EQ(seenByA.size(), QSize(640, 360));
        seenByA.save(zq::testing::outputDir("media") + "/call_frame_seen_by_a.png");
        expectTestPattern(seenByA);
        expectTestPattern(b.call.viewOf("AAA")->renderer->frame());
        ASSERT_TRUE(a.call.selfView());
        expectTestPattern(a.call.selfView()->renderer->frame());

        // The tone is heard; muted, it is silence.
        EXPECT_TRUE(pumpUntil([&] { return loudness(a) > 0.04; }, 30'000)) << loudness(a);
        runTask(b.call.setMic(false));
        EXPECT_TRUE(pumpUntil([&] { return loudness(a) < 0.01; }, 30'000)) << loudness(a);

        // Camera off: B's pictures stop reaching A while A's own camera runs on; nothing is renegotiated.
        runTask(b.call.setCam(false));
        VideoRenderer *fromB = a.call.viewOf("BBB")->renderer;
        VideoRenderer *own = a.call.selfView()->renderer;
        quint64 settled = own->frames() + 12;
        pumpUntil([&] { return own->frames() > settled; }, 30'000); // in-flight frames arrive meanwhile
        const quint64 stopped = fromB->frames();
        settled = own->frames() + 48;
        ASSERT_TRUE(pumpUntil([&] { return own->frames() > settled; }, 30'000));
        EXPECT_EQ(fromB->frames(), stopped);
        EXPECT_EQ(a.offers + b.offers, 1);

        // A third member joins: all three pairs stand.
        Member c("CCC");
        wire({&a, &b, &c});
        EXPECT_TRUE(runTask(c.call.start(true, {})));
        for (Member *one : {&a, &b, &c}) {
            for (Member *other : {&a, &b, &c})
                one->call.meet(other->call.me());
        }
        ASSERT_TRUE(pumpUntil(
            [&] {
                return a.call.linkTo("CCC") == CallLink::connected && c.call.linkTo("AAA") == CallLink::connected &&
                       b.call.linkTo("CCC") == CallLink::connected && c.call.linkTo("BBB") == CallLink::connected;
            },
            30'000));
        EXPECT_EQ(a.call.linkTo("BBB"), CallLink::connected);
        ASSERT_TRUE(pumpUntil([&] { return c.call.viewOf("AAA") && c.call.viewOf("AAA")->renderer->frames() > 3; }, 30'000));
        expectTestPattern(c.call.viewOf("AAA")->renderer->frame());

        for (Member *one : {&a, &b, &c}) {
            runTask(one->call.close());
            EXPECT_FALSE(one->stack.running());
        }
    }
    // Every pipeline ended and took its streaming threads with it.
    // GStreamer's one clock thread stays for the process; idle threads of GLib's pool are told to go.
    EXPECT_TRUE(pumpUntil(
        [&] {
            g_thread_pool_stop_unused_threads();
            QStringList now = threads();
            now.removeAll("GstSystemClock");
            return now == threadsBefore;
        },
        20'000))
        << threads().join(", ").toStdString() << " now, before: " << threadsBefore.join(", ").toStdString();
}

// What reaches the speaker: the tone while the friend talks, silence once they mute. A speaker that
// cannot be made or opened leaves the call standing and the voices measured.
TEST(GstRtcStackTest, TheFriendsVoicesReachTheSpeaker)
{
    const struct {
        const char *speaker;
        const char *logged; // why the call plays no sound; "" when it plays
    } cases[] = {
        {"alsasink device=null", ""},
        {"zq-no-such-sink", "media: no speaker; the call plays no sound: no element \"zq-no-such-sink\""},
        {"alsasink device=zq-no-such-device", "media: the speaker did not open; the call plays no sound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speaker);
        const LogCapture log;
        GstRtcSettings settings = testSettings();
        settings.playSound = true;
        settings.speaker = QString::fromUtf8(c.speaker);
        Member a("AAA", settings), b("BBB");
        wire({&a, &b});
        ASSERT_TRUE(runTask(a.call.start(false, {})));
        ASSERT_TRUE(runTask(b.call.start(false, {})));
        a.call.meet("BBB");
        b.call.meet("AAA");
        ASSERT_TRUE(pumpUntil([&] { return a.call.linkTo("BBB") == CallLink::connected; }, 30'000));
        EXPECT_TRUE(pumpUntil([&] { return a.stack.speakerPeak() > 0.04 && loudness(a) > 0.04; }, 30'000))
            << a.stack.speakerPeak() << " " << loudness(a);
        runTask(b.call.setMic(false));
        EXPECT_TRUE(pumpUntil([&] { return a.stack.speakerPeak() < 0.01; }, 30'000)) << a.stack.speakerPeak();
        // Unmuted, the voice comes back on the same connection.
        runTask(b.call.setMic(true));
        EXPECT_TRUE(pumpUntil([&] { return a.stack.speakerPeak() > 0.04; }, 30'000)) << a.stack.speakerPeak();
        EXPECT_EQ(a.offers + b.offers, 1);
        // On a loopback backend every candidate is a host one on 127.0.0.1: nothing leaves the
        // machine and no STUN server is waited for.
        EXPECT_FALSE(a.candidates.isEmpty());
        for (const QString &line : a.candidates + b.candidates) {
            const QStringList words = line.split(' ');
            ASSERT_GE(words.size(), 8) << line.toStdString();
            EXPECT_EQ(words[4], "127.0.0.1") << line.toStdString();
            EXPECT_EQ(words[7], "host") << line.toStdString();
        }
        runTask(a.call.close());
        runTask(b.call.close());
        if (*c.logged)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('|').toStdString();
        else
            EXPECT_TRUE(log.lines().filter("plays no sound").isEmpty()) << log.lines().join('|').toStdString();
    }
}

// Descriptions are made on webrtcbin's own thread while the loop runs on: closing the connection
// meanwhile ends every wait with an error, none waits for ever, and a late reply changes nothing.
TEST(GstRtcStackTest, ClosingAConnectionEndsTheWaitsForItsDescriptions)
{
    GstRtcStack stack(testSettings());
    std::unique_ptr<RtcConnection> connection = stack.connection({}, "zq-AAA");
    connection->addTransceiver(MediaKind::audio, nullptr);
    connection->addTransceiver(MediaKind::video, nullptr);
    const SessionDescription offer = runTask(connection->createOffer());
    EXPECT_EQ(offer.type, "offer");
    EXPECT_TRUE(offer.sdp.contains("m=video"));

    QCoro::Task<SessionDescription> second = connection->createOffer();
    QCoro::Task<void> applied = connection->setLocalDescription(offer);
    connection->close();
    EXPECT_THROW(runTask(std::move(second)), std::exception);
    EXPECT_THROW(runTask(std::move(applied)), std::exception);
    EXPECT_THROW(runTask(connection->createAnswer()), std::exception);
}

// The criticals GStreamer and GObject log while alive (an element disposed while it still plays
// is one), kept instead of printed.
class Criticals {
public:
    Criticals()
    {
        for (const char *domain : {"GStreamer", "GLib-GObject", "GLib"})
            _handlers.emplace_back(domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                                             &Criticals::keep, &_seen));
    }
    ~Criticals()
    {
        for (const auto &[domain, id] : _handlers)
            g_log_remove_handler(domain, id);
    }
    const QStringList &seen() const { return _seen; }

private:
    static void keep(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer seen)
    {
        static_cast<QStringList *>(seen)->append(QString::fromUtf8(domain) + QStringLiteral(": ") + QString::fromUtf8(message));
    }

    QStringList _seen;
    std::vector<std::pair<const char *, guint>> _handlers;
};

// A call that never comes about, for each way it can fail, is torn down with every element of its
// pipelines stopped first: nothing is disposed while it plays, and nothing critical is logged.
TEST(GstRtcStackTest, AFailedCallIsTornDownWithEveryElementStoppedFirst)
{
    enum class Failure { neverAnswered, brokenAnswer, friendGone, oneSideClosedEarly };
    const struct {
        Failure failure;
        const char *name;
    } cases[] = {
        {Failure::neverAnswered, "the friend never answers"},
        {Failure::brokenAnswer, "the answer cannot be read"},
        {Failure::friendGone, "the friend goes while the link is made"},
        {Failure::oneSideClosedEarly, "one side ends while the other still plays"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Criticals criticals;
        {
            auto a = std::make_unique<Member>("AAA");
            auto b = std::make_unique<Member>("BBB");
            wire({a.get(), b.get()});
            if (c.failure == Failure::brokenAnswer) {
                // B's answer arrives with its description spoiled.
                Member *to = a.get();
                b->call.setSignal([to](const QString &, const QJsonObject &payload) {
                    QJsonObject spoiled = payload;
                    if (payload.value("k").toString() == "answer")
                        spoiled.insert("sdp", "v=0\r\nnot a description\r\n");
                    QMetaObject::invokeMethod(&to->call, [to, spoiled] { to->call.handle("BBB", spoiled); }, Qt::QueuedConnection);
                });
            }
            ASSERT_TRUE(runTask(a->call.start(true, {})));
            ASSERT_TRUE(runTask(b->call.start(true, {})));
            if (c.failure == Failure::neverAnswered) {
                b->call.setSignal({});
                a->call.meet("BBB");
                pumpUntil([&] { return a->offers > 0; }, 10'000);
                pumpUntil([] { return false; }, 300);
            } else if (c.failure == Failure::brokenAnswer) {
                a->call.meet("BBB");
                b->call.meet("AAA");
                pumpUntil([&] { return a->offers > 0 && b->call.members().contains("AAA"); }, 10'000);
                pumpUntil([] { return false; }, 500);
                EXPECT_NE(a->call.linkTo("BBB"), CallLink::connected);
            } else if (c.failure == Failure::friendGone) {
                a->call.meet("BBB");
                b->call.meet("AAA");
                pumpUntil([&] { return !a->candidates.isEmpty(); }, 10'000);
                runTask(a->call.forget("BBB"));
                pumpUntil([] { return false; }, 300);
            } else {
                a->call.meet("BBB");
                b->call.meet("AAA");
                ASSERT_TRUE(pumpUntil([&] { return a->call.linkTo("BBB") == CallLink::connected; }, 30'000));
                b.reset(); // gone without a word, as a program that crashed
                pumpUntil([] { return false; }, 500);
            }
            runTask(a->call.close());
            if (b)
                runTask(b->call.close());
            a.reset();
            b.reset();
            pumpUntil([] { return false; }, 200);
        }
        EXPECT_TRUE(criticals.seen().isEmpty()) << criticals.seen().join("\n").toStdString();
    }
}

TEST(GstRtcStackTest, TheEncoderTakesTheLimits)
{
    Member a("AAA");
    EXPECT_TRUE(runTask(a.call.start(true, {})));
    a.call.meet("BBB");
    pumpUntil([&] { return a.call.members().contains("BBB"); });
    EXPECT_EQ(a.stack.encoderBitrate(), 600'000);
    EXPECT_EQ(a.stack.encoderFramerate(), 24);
    runTask(a.call.close());
}

TEST(GstIceServersTest, TheRelaysEntriesBecomeStunAndTurnAddresses)
{
    const QList<QVariantMap> servers{
        {{"urls", "stun:stun.example.org:3478"}},
        {{"urls", QVariantList{"stun:second.example.org", "turn:turn.example.org:3478?transport=udp", "turns:turn.example.org:5349"}},
         {"username", "me@x"},
         {"credential", "p:ss/word"}},
        {{"urls", "turn:nocredential.example.org"}},
        {{"urls", "turn:emptyuser.example.org"}, {"username", ""}, {"credential", "x"}},
        {{"urls", "stun:bad host"}},
        {{"urls", "stun:host.example.org:99999"}},
        {{"urls", "http://example.org"}},
        {{"urls", 5}},
        {},
    };
    const GstIceServers ice = GstIceServers::from(servers);
    EXPECT_EQ(ice.stun, QString("stun://stun.example.org:3478"));
    EXPECT_EQ(ice.turn, (QStringList{"turn://me%40x:p%3Ass%2Fword@turn.example.org:3478", "turns://me%40x:p%3Ass%2Fword@turn.example.org:5349"}));
    EXPECT_EQ(GstIceServers::from({}).stun, std::nullopt);
}

} // namespace

namespace {

TEST(GstRtcSettingsTest, OnlyALoopbackBackendKeepsTheCallOnLoopback)
{
    struct Case {
        const char *url;
        bool loopback;
    };
    const Case cases[] = {{"http://127.0.0.1:54321", true}, {"http://localhost:8000", true}, {"http://[::1]:80", true},
                          {"https://api.example.org", false}, {"http://10.0.0.2:54321", false}, {"", false}};
    qunsetenv("ZQ_CALL_TEST_MEDIA");
    for (const Case &one : cases) {
        SCOPED_TRACE(one.url);
        const GstRtcSettings settings = GstRtcSettings::fromEnvironment(one.url);
        EXPECT_EQ(settings.loopbackOnly, one.loopback);
        EXPECT_FALSE(settings.testMedia);
    }
    qputenv("ZQ_CALL_TEST_MEDIA", "1");
    EXPECT_TRUE(GstRtcSettings::fromEnvironment("http://127.0.0.1:1").testMedia);
    qunsetenv("ZQ_CALL_TEST_MEDIA");
}

} // namespace
