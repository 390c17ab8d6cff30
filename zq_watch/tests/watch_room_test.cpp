// The party room with a fake channel, a fake video player and the call over a fake WebRTC stack,
// and the real local backend for the clock samples, leaving and ending.

#include "zq_watch/watch_room.h"

#include "fake_rtc_stack.h"
#include "fake_room_parts.h"
#include "zq_api/failure.h"
#include "zq_api/relay_client.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_link.h"
#include "zq_watch/web_rtc_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QFileInfo>
#include <QUuid>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::FakeLink;
using zq::testing::FakeRtcStack;
using zq::testing::FakeVideo;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::TestUser;

namespace {

// Runs a whole WatchRoom as the host of a two-person party. The relay client talks to the local
// test backend, while the channel, the video player and the WebRTC stack are fakes that the tests
// steer. SetUp has to create the party on the backend before a room can enter it; makeRoom then
// builds the room, which owns its parts, and the raw `link` and `video` pointers last just as long
// as that room. Tests enter, send messages as the guest, and read the room's state and what the
// fake link recorded.
class RoomTest : public BackendFixture {
protected:
    void SetUp() override
    {
        host = backend->createRegisteredUser(QStringLiteral("Ada"));
        guest = backend->createRegisteredUser(QStringLiteral("Bo"));
        backend->makeFriends(host, guest);
        party.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Kept in upper case, the spelling the room works in; me() and other() convert the users'
        // ids the same way for comparing.
        party.host = host.id.toUpper();
        // A failure here ends SetUp, and gtest then skips the test body, so no test runs against a
        // party that does not exist.
        ASSERT_EQ(backend->relay(host, "POST", QStringLiteral("v2/watch"), {{"id", party.id}, {"invite", QJsonArray{guest.id}}}).status, 200);
        const TestUser signedIn = backend->signIn(host);
        const QString token = signedIn.accessToken;
        // The relay gets the wall clock and real timers because its requests go to a live local
        // server, while the room itself runs on virtual time.
        relay = std::make_shared<RelayClient>(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), wall, wallTimers,
                                              QStringLiteral("Test"), QStringLiteral("00112233445566778899aabbccddeeff"),
                                              [token]() -> QCoro::Task<QString> { co_return token; });
        makeRoom();
    }

    void makeRoom(bool withBrowser = false)
    {
        auto linkMade = std::make_unique<FakeLink>();
        // Taken before the move below hands ownership to the room. Each call to makeRoom replaces
        // the room and its parts, so anything a test set on the old link or video has to be set
        // again.
        link = linkMade.get();
        auto videoMade = std::make_unique<FakeVideo>();
        video = videoMade.get();
        // The call is the real class; just the stack beneath it is fake.
        auto call = std::make_unique<WebRtcCall>(host.id.toUpper(), &stack, &time);
        std::unique_ptr<BrowserPlayer> browser;
        if (withBrowser) {
            // Port 0 lets the system pick a free port, so runs side by side do not collide; the
            // test reads the chosen one back through port(). The extension id listed here is the
            // one the test's socket later presents as its origin.
            bridge = std::make_unique<BrowserBridge>(time, time, QList<quint16>{0}, QStringList{extension});
            runTask(bridge->start());
            browser = std::make_unique<BrowserPlayer>(*bridge, [](QString) -> QCoro::Task<void> { co_return; });
        }
        // The relay's lower-case spelling: the room upper-cases it.
        room = std::make_unique<WatchRoom>(party, host.id.toLower(), relay, std::move(linkMade), std::move(call), std::move(videoMade),
                                           std::move(browser), time, time);
    }

    QString me() const { return host.id.toUpper(); }
    QString other() const { return guest.id.toUpper(); }
    void enter() { runTask(room->enter(false), &time); }
    // A message from the guest, as the channel delivers it.
    void hear(QJsonObject message)
    {
        message.insert("from", other());
        link->message(message);
        // The condition is never true, so this simply pumps the event loop for 20 ms and lets
        // queued work land.
        pumpUntil([] { return false; }, 20);
    }

    const QString extension = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    SystemClock wall;
    QtTimers wallTimers;
    // Starts at the present second instead of 0, which keeps it near the real time of the backend
    // that supplies the clock samples.
    VirtualTime time{double(QDateTime::currentSecsSinceEpoch())};
    TestUser host, guest;
    WatchParty party;
    std::shared_ptr<RelayClient> relay;
    FakeRtcStack stack;
    FakeLink *link = nullptr;
    FakeVideo *video = nullptr;
    // Must stay above `room`: members are destroyed in reverse order, so the room and its browser
    // player, which was built on this bridge, go first.
    std::unique_ptr<BrowserBridge> bridge;
    std::unique_ptr<WatchRoom> room;
};

TEST_F(RoomTest, EnteringAloneGoesLiveUnderTheUpperCasedIdAndLeavingHappensOnce)
{
    enter();
    ASSERT_EQ(room->status(), RoomStatus::live) << room->statusText().value_or(QString()).toStdString();
    EXPECT_EQ(link->opened, QStringLiteral("watch:") + party.id);
    EXPECT_EQ(link->me.value("id").toString(), me());
    EXPECT_EQ(link->count("hello"), 1);
    EXPECT_EQ(link->count("av"), 1);
    EXPECT_TRUE(room->timersRunning());

    link->presence({{me(), 5}});
    EXPECT_EQ(room->people(), QStringList{me()});
    EXPECT_TRUE(room->alone());
    EXPECT_EQ(room->sharer(), std::nullopt);
    // Nothing has been heard from the guest, so these are the defaults: microphone on, camera and
    // screen off.
    const AvFlags unknown = room->avOf(other());
    EXPECT_TRUE(unknown.mic);
    EXPECT_FALSE(unknown.cam);
    EXPECT_FALSE(unknown.screen);

    runTask(room->leave(), &time);
    // The second call must add nothing: one bye, one close and one dispose are counted below for
    // both together.
    runTask(room->leave(), &time);
    EXPECT_EQ(room->status(), RoomStatus::left);
    EXPECT_EQ(link->count("bye"), 1);
    EXPECT_EQ(link->closed, 1);
    EXPECT_EQ(video->disposed, 1);
    EXPECT_FALSE(room->timersRunning());
    // The relay heard the leave: the host is no longer in the party.
    const auto listed = backend->relay(host, "GET", QStringLiteral("v2/sync")).json.value("watchParties").toArray();
    EXPECT_TRUE(listed.isEmpty());
}

TEST_F(RoomTest, EnteringFailuresNameWhatWentWrong)
{
    // A ZqFailure carries text fit for the member and is shown as it stands. Any other exception
    // gets a general line instead, so "socket" does not reach the status.
    const struct {
        const char *name;
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {"the link took too long", std::make_exception_ptr(ZqFailure(QStringLiteral("The Couch took too long to open. Please try again."))),
         QStringLiteral("The Couch took too long to open. Please try again.")},
        {"something else broke", std::make_exception_ptr(std::runtime_error("socket")),
         QStringLiteral("Could not open the Couch. Check your connection and try again.")},
    };
    for (const auto &c : cases) {
        // Comes first in the loop because it also replaces `link`; a failure set earlier would be
        // lost with the old one.
        makeRoom();
        link->failure = c.failure;
        enter();
        EXPECT_EQ(room->status(), RoomStatus::failed) << c.name;
        EXPECT_EQ(room->statusText(), c.text) << c.name;
        EXPECT_FALSE(room->timersRunning()) << c.name;
    }

    // The relay refuses a token it does not know.
    relay = std::make_shared<RelayClient>(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), wall, wallTimers,
                                          QStringLiteral("Test"), QStringLiteral("00112233445566778899aabbccddeeff"),
                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("not-a-token"); });
    // A room receives its relay when it is built, so the swap above takes effect only in a new
    // room.
    makeRoom();
    enter();
    EXPECT_EQ(room->status(), RoomStatus::failed);
    ASSERT_TRUE(room->statusText());
    // The wording is left open here; what counts is that the member is told something.
    EXPECT_FALSE(room->statusText()->isEmpty());
    // Entering asks the relay before it opens the channel, so after a refusal the link stays
    // untouched.
    EXPECT_TRUE(link->opened.isEmpty());
}

TEST_F(RoomTest, LeavingWhileEnteringWaitsEndsLeftWithNoTimers)
{
    Completion gate;
    // Holds the link's opening, which leaves enter() suspended halfway until the gate finishes.
    link->gate = &gate;
    auto entering = room->enter(false);
    // Entering goes through the live relay first, so the link is reached only after some real
    // time.
    ASSERT_TRUE(pumpUntil([&] { return !link->opened.isEmpty(); }, 10000));
    int notices = 0;
    // Connected after entering began and before leaving, so the count covers both the leave and
    // the entry that finishes late. Neither may notify.
    QObject::connect(room.get(), &WatchRoom::changed, [&] { ++notices; });
    runTask(room->leave(), &time);
    EXPECT_EQ(room->status(), RoomStatus::left);
    // The opening now succeeds in a room that has already been left. The resumed entry has to
    // notice this, or it would go live, start timers and say hello after the leave.
    gate.finish();
    runTask(std::move(entering), &time);
    EXPECT_EQ(room->status(), RoomStatus::left);
    EXPECT_FALSE(room->timersRunning());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(link->count("hello"), 0);
}

TEST_F(RoomTest, NewcomersAreMetAndToldMyFlagsAndVanishedMembersForgotten)
{
    enter();
    const int flagsBefore = link->count("av");
    link->presence({{me(), 5}, {other(), 9}});
    EXPECT_EQ(link->count("av"), flagsBefore + 1);
    EXPECT_EQ(room->people(), (QStringList{me(), other()}));
    // Only one side of a pair opens the connection.
    const bool calls = shouldCall(me(), other());
    if (calls) {
        ASSERT_TRUE(pumpUntil([&] { return room->call()->members().contains(other()); }));
    }
    hear({{"t", "av"}, {"mic", false}, {"cam", true}, {"screen", true}});
    EXPECT_EQ(room->sharer(), other());

    link->presence({{me(), 5}});
    if (calls) {
        EXPECT_TRUE(pumpUntil([&] { return !room->call()->members().contains(other()); }));
    }
    // The guest had sent mic false, so true here shows that the flags went back to the defaults
    // and were really forgotten.
    EXPECT_TRUE(room->avOf(other()).mic);
    EXPECT_EQ(room->sharer(), std::nullopt);
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, TheThirtyFirstReactionPushesOutTheOldestAndEachLeavesAfter2600Ms)
{
    enter();
    for (int i = 0; i < 31; ++i)
        room->react(QStringLiteral("🍿"));
    // Serials start at 0, so 31 reactions carry 0 to 30. The room keeps 30 of them, which leaves 1
    // as the oldest. Reactions arrive through the event loop, hence the wait.
    pumpUntil([&] { return room->reactions().size() == 30 && room->reactions().first().serial == 1; }, 2000);
    ASSERT_EQ(room->reactions().size(), 30);
    EXPECT_EQ(room->reactions().first().serial, 1);
    // 2.5 s is just short of the 2600 ms each reaction stays, and 0.2 s more makes 2.7 s, just
    // past it.
    time.advance(2.5);
    EXPECT_EQ(room->reactions().size(), 30);
    time.advance(0.2);
    EXPECT_TRUE(room->reactions().isEmpty());
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, ChosenMediaFromOthersAndFromMe)
{
    enter();
    const auto media = [&](const char *kind, qint64 seq, std::optional<qint64> dur = std::nullopt, const QString &url = {}) {
        QJsonObject m{{"kind", kind}, {"title", "Film"}, {"seq", seq}, {"by", other()}};
        if (dur)
            m.insert("dur", *dur);
        if (!url.isEmpty())
            m.insert("url", url);
        hear({{"t", "media"}, {"m", m}});
    };

    // My own file: no copy needed. A file of its own, not this source's path, which a compiler
    // cache may hand over relative to the build folder.
    QTemporaryFile own;
    ASSERT_TRUE(own.open());
    const QString clip = own.fileName();
    // Keyed by absolute path, because that is the form in which the room loads a file, whatever
    // path it was given.
    video->lengths.insert(QFileInfo(clip).absoluteFilePath(), 100000);
    EXPECT_EQ(runTask(room->chooseFile(clip, QStringLiteral("Mine")), &time), std::nullopt);
    EXPECT_FALSE(room->needsMyCopy());
    EXPECT_EQ(room->loadedSource(), QFileInfo(clip).absoluteFilePath());
    EXPECT_EQ(room->attached(), room->videoPlayer());

    // Another member's file.
    media("file", 10, 100000);
    EXPECT_TRUE(room->needsMyCopy());
    EXPECT_EQ(room->loadedSource(), std::nullopt);
    EXPECT_EQ(room->attached(), nullptr);

    // My copy's length against theirs.
    const QString copy = QFileInfo(clip).absoluteFilePath();
    // 106000 against 100000 is 6 s apart and counts as different, while 105000, 5 s apart, does
    // not. With no announced length there is nothing to compare, so even 300000 raises no
    // difference.
    const struct {
        qint64 copyLength;
        std::optional<qint64> chosenLength;
        bool differs;
    } lengths[] = {{106000, 100000, true}, {105000, 100000, false}, {300000, std::nullopt, false}};
    qint64 seq = 20;
    for (const auto &l : lengths) {
        // A new seq each round makes this a new choice, which discards the copy picked in the
        // round before.
        media("file", ++seq, l.chosenLength);
        video->lengths.insert(copy, l.copyLength);
        EXPECT_EQ(runTask(room->pickMyCopy(copy), &time), std::nullopt);
        EXPECT_EQ(room->lengthDiffers(), l.differs) << l.copyLength;
        EXPECT_FALSE(room->needsMyCopy());
    }

    // A link announced twice is loaded once.
    const QString link = QStringLiteral("https://videos.example.com/a/film.mp4");
    video->lengths.insert(link, 50000);
    // Counted from here because the files above went through the same player.
    const qsizetype loadsBefore = video->loads.size();
    media("link", ++seq, 50000, link);
    pumpUntil([&] { return room->attached() != nullptr; }, 2000);
    // The same seq on purpose, as when a leader announces its records again. Loading twice would
    // interrupt a film that is already on.
    media("link", seq, 50000, link);
    EXPECT_EQ(video->loads.size(), loadsBefore + 1);
    EXPECT_EQ(room->attached(), room->videoPlayer());
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, MyOwnFileAnnouncedToARoomThatHasNothingOfItAsksForMyCopy)
{
    // Back in the party (re-invited, or on my other computer): the leader announces the file I
    // chose earlier, and nothing of it is loaded here.
    enter();
    // The author is me but the sender is the guest, so the message is not dropped as my own. Being
    // the author must not be taken as proof that the file is loaded here.
    QJsonObject m{{"kind", "file"}, {"title", "Film"}, {"seq", 7}, {"by", me()}, {"dur", 100000}};
    hear({{"t", "media"}, {"m", m}});
    ASSERT_TRUE(room->media());
    EXPECT_TRUE(room->needsMyCopy());
    EXPECT_EQ(room->attached(), nullptr);
    hear({{"t", "state"}, {"p", QJsonObject{{"playing", true}, {"pos", 5000}, {"at", double(room->clock().now())}, {"seq", 8}, {"by", other()}}}});

    QTemporaryFile copy;
    ASSERT_TRUE(copy.open());
    const QString path = QFileInfo(copy.fileName()).absoluteFilePath();
    video->lengths.insert(path, 100000);
    EXPECT_EQ(runTask(room->pickMyCopy(path), &time), std::nullopt);
    EXPECT_FALSE(room->needsMyCopy());
    EXPECT_FALSE(room->lengthDiffers());
    EXPECT_EQ(room->attached(), room->videoPlayer());
    // Nothing is announced for a copy: the shared media stays what it was.
    EXPECT_EQ(link->count(QStringLiteral("media")), 0);
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, TheDroppedLineGoesWhenTheChannelIsJoinedAgain)
{
    enter();
    link->status(QStringLiteral("The Couch connection dropped. Trying again…"));
    EXPECT_EQ(room->statusText(), QStringLiteral("The Couch connection dropped. Trying again…"));
    // An empty status means the channel is joined again. The room turns it into no text at all,
    // not into a blank line.
    link->status(QString());
    EXPECT_EQ(room->statusText(), std::nullopt);
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, ThePlayerIsHandedOnlyFilesAndHttpsLinks)
{
    enter();
    // The error follows the method called, not the source: the same loopback address gives the
    // link text through chooseLink and the file text through chooseFile.
    const struct {
        const char *name;
        bool asLink;
        QString source;
        QString error;
    } cases[] = {
        {"a loopback http link as a link", true, QStringLiteral("http://127.0.0.1:9/film.webm"),
         QStringLiteral("Paste a full https:// link to a video.")},
        {"a loopback http link as a file", false, QStringLiteral("http://127.0.0.1:9/film.webm"),
         QStringLiteral("This file could not be played.")},
        {"a missing file", false, QStringLiteral("/no/such/film.webm"), QStringLiteral("This file could not be played.")},
        {"a link to a private address", true, QStringLiteral("https://10.0.0.2/film.webm"),
         QStringLiteral("Paste a full https:// link to a video.")},
    };
    for (const auto &c : cases) {
        const std::optional<QString> error = c.asLink ? runTask(room->chooseLink(c.source), &time)
                                                      : runTask(room->chooseFile(c.source, QStringLiteral("Film")), &time);
        EXPECT_EQ(error, c.error) << c.name;
    }
    // The refusal comes before loading, so the player was not asked even once.
    EXPECT_TRUE(video->loads.isEmpty());
    // This link passes the check and does reach the player, so what comes back is the text its
    // load failed with.
    EXPECT_EQ(runTask(room->chooseLink(QStringLiteral("https://videos.example.com/broken.mp4")), &time), QStringLiteral("Nope."));
    runTask(room->leave(), &time);
}

TEST(RoomTitles, LinkTitlesAndCountdownTitles)
{
    // The title is the last path segment that is not empty, percent-decoded and without its final
    // extension: "clip.final.webm" loses just ".webm". When nothing is left, as with a bare host
    // or ".mp4", it falls back to "Video".
    const struct {
        QString link;
        QString title;
    } cases[] = {
        {QStringLiteral("https://example.com/films/My%20Film.mkv"), QStringLiteral("My Film")},
        {QStringLiteral("https://example.com/films/Road%20Trip/"), QStringLiteral("Road Trip")},
        {QStringLiteral("https://example.com"), QStringLiteral("Video")},
        {QStringLiteral("https://example.com/.mp4"), QStringLiteral("Video")},
        {QStringLiteral("https://example.com/clip.final.webm"), QStringLiteral("clip.final")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WatchRoom::linkTitle(c.link), c.title) << c.link.toStdString();
    // A segment that does not decode still gives a title.
    EXPECT_FALSE(WatchRoom::linkTitle(QStringLiteral("https://example.com/%E0%A4")).isEmpty());
}

TEST_F(RoomTest, AnEmptyCountdownTitleIsSomethingOnTheTv)
{
    enter();
    // Blanks alone count as an empty title.
    room->chooseCountdown(QStringLiteral("   "));
    ASSERT_TRUE(room->media());
    EXPECT_EQ(room->media()->title, QStringLiteral("Something on the TV"));
    runTask(room->leave(), &time);
}

TEST_F(RoomTest, BrowserSeeksCloseToTheSharedPositionAreIgnored)
{
    // The room from SetUp has no browser player, so it is replaced by one that does, along with a
    // running bridge.
    makeRoom(true);
    // The first of three answers from chooseStream: no extension connected, then connected but no
    // film reported, and finally success.
    EXPECT_EQ(runTask(room->chooseStream(), &time), QStringLiteral("Add the Vimbo Zorli extension to Chrome or Edge first."));
    enter();
    // The constructor's argument is the origin, so this socket presents itself as the extension
    // whose id the bridge was given.
    QWebSocket tab(QStringLiteral("chrome-extension://") + extension);
    tab.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/zq-watch").arg(bridge->port())));
    // The two ends may learn of the connection at different moments, so both are awaited before
    // anything is sent.
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected() && tab.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(runTask(room->chooseStream(), &time), QStringLiteral("Open the film in your browser and press play once, then try again."));
    const auto say = [&](const QJsonObject &m) {
        tab.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    };
    say({{"t", "status"}, {"url", "https://www.netflix.com/watch/7"}, {"title", "Heist"}, {"ready", true}, {"playing", false},
         {"pos", 60000}, {"dur", 5400000}});
    ASSERT_TRUE(pumpUntil([&] { return bridge->hasFilm(); }));
    EXPECT_EQ(runTask(room->chooseStream(), &time), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return room->attached() == room->browserPlayer(); }));
    EXPECT_EQ(room->media()->title, QStringLiteral("Heist"));
    ASSERT_TRUE(room->playback());
    // The shared playback takes over the tab's own 60000 instead of starting at 0, and stays
    // paused as the tab is.
    EXPECT_EQ(room->playback()->pos, 60000);
    EXPECT_FALSE(room->playing());

    // 1500 ms from the shared 60000 counts as the same place, so the seek is not passed on.
    say({{"t", "user"}, {"action", "seek"}, {"pos", 61500}});
    // There is no signal to wait for when nothing should happen, so 200 ms of pumping give a wrong
    // change time to appear.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(room->playback()->pos, 60000);
    // 2500 ms from the shared position is a real move, so 62500 becomes the position for the room.
    say({{"t", "user"}, {"action", "seek"}, {"pos", 62500}});
    EXPECT_TRUE(pumpUntil([&] { return room->playback()->pos == 62500; }));
    say({{"t", "user"}, {"action", "play"}, {"pos", 62500}});
    EXPECT_TRUE(pumpUntil([&] { return room->playing(); }));
    runTask(room->leave(), &time);
}

} // namespace
