// The sync engine on fake players and virtual time: records, messages, leader, corrections.

#include "zq_watch/sync.h"

#include "fake_player.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::FakeCoarsePlayer;
using zq::testing::FakePlayer;
using zq::testing::runTask;

namespace {

// Checks WatchSync one member at a time. A test feeds the engine JSON messages or calls its
// actions, then reads the bytes it sent, the events it raised and the calls it made on a fake
// player. Time comes from a virtual clock that tests advance by hand, so positions and delays can
// be compared to the millisecond. Sent messages and events pile up in the member until a test
// takes them, and taking them empties the store, so a test drains its setup first when it wants to
// see just what the next step adds.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// `at` is the moment in ms at which playback stands at `pos`: a playing record with pos 20000 and
// at = now - 150 means 20150 now. The sender defaults to the record's author; a separate `from`
// makes one member's record arrive from another.
QJsonObject state(qint64 seq, const QString &by, bool playing, qint64 pos, qint64 at, const QString &from = {})
{
    return {{"t", "state"},
            {"p", QJsonObject{{"playing", playing}, {"pos", pos}, {"at", at}, {"seq", seq}, {"by", by}}},
            {"from", from.isEmpty() ? by : from}};
}

QJsonObject media(qint64 seq, const QString &by, const QString &kind = "file", const QString &url = {})
{
    QJsonObject m{{"kind", kind}, {"title", "Film"}, {"seq", seq}, {"by", by}};
    // Without a url the key is left out altogether, so the record looks like one that has no link
    // rather than one with a blank link.
    if (!url.isEmpty())
        m.insert("url", url);
    return {{"t", "media"}, {"m", m}, {"from", by}};
}

// One member's engine, what it sent and what it raised.
struct Member {
    // The send callback keeps serialized bytes, not objects, so that key order survives for the
    // test that compares messages as text.
    explicit Member(const QString &me = "ME")
        : clock(time)
        , sync(clock, me, [this](const OrderedJson &message) { sent.append(message.toJson()); })
    {
        QObject::connect(&sync, &WatchSync::raised, [this](const WatchEvent &event) { events.append(event); });
    }

    qint64 now() const { return clock.now(); }
    // An exception thrown inside the task comes out of this call, which the failing-player test
    // relies on.
    void run(QCoro::Task<void> task) { runTask(std::move(task), &time, {.quietMs = 0}); }
    void receive(const QJsonObject &message) { run(sync.receive(message)); }
    // Events arrive on the event loop after the step that raised them.
    QList<WatchEvent> raised()
    {
        // Lets queued notifications land first. Without it an event raised a moment ago would be
        // absent here and turn up in a later call instead.
        QCoreApplication::processEvents();
        return std::exchange(events, {});
    }
    // Takes what was sent since the last call and empties `sent`. Parsing gives up key order,
    // because QJsonObject keeps its keys sorted, so a test about order reads `sent` itself.
    QList<QJsonObject> messages()
    {
        QList<QJsonObject> out;
        for (const QByteArray &json : std::exchange(sent, {}))
            out.append(parse(json));
        return out;
    }

    // Members are built in declaration order. The constructor hands `time` to the clock, the clock
    // to `sync`, and `sync` a callback that fills `sent`, so each must stay above what receives
    // it.
    VirtualTime time;
    ServerClock clock;
    QList<QByteArray> sent;
    WatchSync sync;
    QList<WatchEvent> events;
};

template <typename T>
int countOf(const QList<WatchEvent> &events)
{
    return int(std::count_if(events.begin(), events.end(), [](const WatchEvent &e) { return std::holds_alternative<T>(e); }));
}

} // namespace

// Two engines hear the same pair in opposite order. Both records carry seq 5, so the tie falls to
// the author id: "BO" sorts after "ADA" and wins on both sides, which keeps members from settling
// on different playback.
TEST(WatchSync, EqualSeqsFromTwoMembersSettleOnTheLaterMemberWhateverTheOrder)
{
    Member first;
    Member second;
    const QJsonObject ada = state(5, "ADA", true, 100, 0);
    const QJsonObject bo = state(5, "BO", false, 200, 0);
    first.receive(ada);
    first.receive(bo);
    second.receive(bo);
    second.receive(ada);
    EXPECT_EQ(first.sync.playback(), second.sync.playback());
    EXPECT_EQ(first.sync.playback()->by, "BO");
}

TEST(WatchSync, ARecordHeardTwiceChangesNothingTheSecondTime)
{
    Member m;
    m.receive(media(3, "ADA"));
    m.receive(state(4, "ADA", false, 100, 0));
    // One event per record. Reading them here empties the list, so the last check sees just what
    // the repeats raise.
    EXPECT_EQ(m.raised().size(), 2);
    m.receive(media(3, "ADA"));
    m.receive(state(4, "ADA", false, 100, 0));
    EXPECT_TRUE(m.raised().isEmpty());
}

TEST(WatchSync, AnOlderStateIsIgnoredAndMyNextChangeOutnumbersEverySeqSeen)
{
    Member m;
    m.receive(state(6, "ADA", false, 100, 0));
    m.receive(state(4, "ADA", true, 900, 0));
    EXPECT_EQ(m.sync.playback()->seq, 6);
    EXPECT_FALSE(m.sync.playback()->playing);
    // Media and playback share one numbering: this seq 9 makes my next change 10, although the
    // playback record stands at 6.
    m.receive(media(9, "BO"));
    m.messages();
    m.run(m.sync.play());
    EXPECT_EQ(m.sync.playback()->seq, 10);
    EXPECT_EQ(m.sync.playback()->by, "ME");
}

TEST(WatchSync, LinksThatCannotBeShownAreDroppedWholeAndFilesLoseTheirLinks)
{
    Member m;
    // Plain http here and a private address next. Each record is refused as a whole, so no media
    // appears at all, not even one without its link.
    m.receive(media(1, "ADA", "link", "http://cdn.example.com/f.mp4"));
    m.receive(media(2, "ADA", "link", "https://192.168.1.5/f.mp4"));
    EXPECT_FALSE(m.sync.media());
    // A public https link is cut from a file record, while the record itself is kept.
    m.receive(media(3, "ADA", "file", "https://cdn.example.com/f.mp4"));
    ASSERT_TRUE(m.sync.media());
    EXPECT_TRUE(m.sync.media()->isFile());
    EXPECT_FALSE(m.sync.media()->url);
}

TEST(WatchSync, ACountdownHoldsItsPositionUntilItsStart)
{
    Member m;
    // `at` lies 3000 ms ahead, so the countdown shows 3000 and the position stays at 5000. Plain
    // arithmetic would give 5000 - 3000 = 2000.
    m.receive(state(1, "ADA", true, 5000, m.now() + 3000));
    EXPECT_EQ(m.sync.countdownLeft(), 3000);
    EXPECT_EQ(m.sync.playback()->positionAt(m.now()), 5000);
    // A paused record has no start to wait for, so the same future `at` gives no countdown.
    m.receive(state(2, "ADA", false, 5000, m.now() + 3000));
    EXPECT_EQ(m.sync.countdownLeft(), 0);

    m.run(m.sync.countdown(-20));
    EXPECT_EQ(m.sync.countdownLeft(), 4000);
    EXPECT_EQ(m.sync.playback()->pos, 0);
}

TEST(WatchSync, TheMemberPresentLongestLeads)
{
    Member m("me");
    EXPECT_TRUE(m.sync.isLeader()); // alone
    m.sync.setPresent({{"ME", 500}, {"ADA", 500}});
    EXPECT_FALSE(m.sync.isLeader()); // equal since: the smaller id
    m.sync.setPresent({{"me", 400}, {"ADA", 500}});
    EXPECT_TRUE(m.sync.isLeader());
    m.sync.setPresent({{"ADA", 500}, {"BO", 600}});
    EXPECT_FALSE(m.sync.isLeader()); // not yet in the presence myself
}

TEST(WatchSync, FlagsAreTrueOnlyWhenTheyAreTheJsonTrue)
{
    Member m;
    // The text "true" and the number 1 both have to count as false; just `cam` carries a real JSON
    // true. The sender's id comes back in upper case.
    m.receive({{"t", "av"}, {"mic", "true"}, {"cam", true}, {"screen", 1}, {"from", "ada"}});
    const auto events = m.raised();
    ASSERT_EQ(events.size(), 1);
    const auto av = std::get<AvChanged>(events.first());
    EXPECT_EQ(av.from, "ADA");
    EXPECT_FALSE(av.mic);
    EXPECT_TRUE(av.cam);
    EXPECT_FALSE(av.screen);
}

TEST(WatchSync, MessagesThatAreNotForMeOrMalformedAreDroppedInSilence)
{
    Member m("me");
    // Each entry fails for its own reason: an emoji outside the accepted set, a sender that is not
    // text, my own id, a signal addressed to someone else, signal data that is not an object, an
    // unknown type, and a record by ADA that arrives from me.
    const QJsonObject ignored[] = {
        {{"t", "react"}, {"e", "🤡"}, {"from", "ADA"}},
        {{"t", "react"}, {"e", "🍿"}, {"from", 7}},
        {{"t", "react"}, {"e", "🍿"}, {"from", "me"}}, // my own, whatever its case
        {{"t", "rtc"}, {"to", "BO"}, {"d", QJsonObject{{"sdp", "x"}}}, {"from", "ADA"}},
        {{"t", "rtc"}, {"to", "ME"}, {"d", "x"}, {"from", "ADA"}},
        {{"t", "dance"}, {"from", "ADA"}},
        state(1, "ADA", true, 0, 0, "ME"),
    };
    for (const QJsonObject &message : ignored)
        m.receive(message);
    EXPECT_TRUE(m.raised().isEmpty());
    EXPECT_FALSE(m.sync.playback());

    // The counterpart of the two dropped signals: addressed to me, in lower case, with an object
    // as data. It shows that the silence above does not come from signals being refused
    // altogether.
    m.receive({{"t", "rtc"}, {"to", "me"}, {"d", QJsonObject{{"sdp", "x"}}}, {"from", "ada"}});
    // The heart is two code points, the sign and its variation selector, and both must come
    // through.
    m.receive({{"t", "react"}, {"e", "\u2764\uFE0F"}, {"from", "ADA"}});
    const auto events = m.raised();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(std::get<CallSignal>(events[0]).from, "ADA");
    EXPECT_EQ(std::get<CallSignal>(events[0]).data.value("sdp").toString(), "x");
    EXPECT_EQ(std::get<Reaction>(events[1]).emoji, "\u2764\uFE0F");
}

TEST(WatchSync, OutgoingMessagesPutTheTypeFirstAndTheSenderLast)
{
    Member m("me");
    // The second argument is the microphone, although `mic` comes first in the message: (false,
    // true, false) goes out as mic true, cam false, screen false.
    m.sync.shareAv(false, true, false);
    m.sync.signal("ada", QJsonObject{{"sdp", "x"}});
    m.sync.react("🍿");
    // This emoji is not accepted, so it sends and raises nothing: the six calls give five messages
    // and one event.
    m.sync.react("🤡");
    m.sync.start();
    m.sync.leave();
    ASSERT_EQ(m.sent.size(), 5);
    // Compared as bytes because the key order is what is being tested; parsed objects would be
    // equal in any order.
    EXPECT_EQ(m.sent[0], R"({"t":"av","mic":true,"cam":false,"screen":false,"from":"ME"})");
    EXPECT_EQ(m.sent[1], R"({"t":"rtc","to":"ADA","d":{"sdp":"x"},"from":"ME"})");
    EXPECT_EQ(m.sent[2], QStringLiteral(R"({"t":"react","e":"🍿","from":"ME"})").toUtf8());
    EXPECT_EQ(m.sent[3], R"({"t":"hello","from":"ME"})");
    EXPECT_EQ(m.sent[4], R"({"t":"bye","from":"ME"})");
    // My own reaction shows through the event, since my messages never come back.
    const auto events = m.raised();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(std::get<Reaction>(events[0]).from, "ME");
}

TEST(WatchSync, ChoosingSharesTheMediaThenAPausedPlaybackAtZero)
{
    Member m;
    FakePlayer player;
    // Starts away from 0, so that the final position of 0 proves the player was really moved.
    player.at = 7000;
    m.run(m.sync.attach(&player));
    const WatchMedia chosen = m.sync.choose("link", "Film", 5400000, QStringLiteral("https://cdn.example.com/f.mp4"));
    // The tick may announce the records again, which is why at least two messages are expected
    // below and not exactly two.
    m.run(m.sync.tick());
    EXPECT_EQ(chosen.seq, 1);
    const auto sent = m.messages();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0].value("t").toString(), "media");
    EXPECT_EQ(sent[0].value("m").toObject().value("url").toString(), "https://cdn.example.com/f.mp4");
    EXPECT_EQ(sent[1].value("t").toString(), "state");
    // The media took seq 1, so the paused playback that follows takes 2 from the shared numbering.
    EXPECT_EQ(sent[1].value("p").toObject().value("seq").toInt(), 2);
    EXPECT_FALSE(m.sync.playback()->playing);
    EXPECT_EQ(m.sync.playback()->pos, 0);
    EXPECT_EQ(player.at, 0);
    const auto events = m.raised();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(std::holds_alternative<MediaChosen>(events[0]));
    EXPECT_TRUE(std::holds_alternative<PlaybackChanged>(events[1]));
}

TEST(WatchSync, TheLeaderAnnouncesOnHelloAndEveryTenSeconds)
{
    Member m("me");
    m.sync.choose("countdown", "Match");
    // Choosing used seq 1 for the media and 2 for the playback, so this seek writes 3, the number
    // announced below. The position -5 is raised to 0.
    m.run(m.sync.seek(-5));
    EXPECT_EQ(m.sync.playback()->pos, 0);
    m.messages();

    m.receive({{"t", "hello"}, {"from", "ADA"}});
    const auto announced = m.messages();
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0].value("m").toObject().value("seq").toInt(), 1);
    EXPECT_EQ(announced[1].value("p").toObject().value("seq").toInt(), 3);

    // Nothing is due 9.999 s after the announcement above; 0.002 s later, at 10.001 s, both
    // records go out again.
    m.time.advance(9.999);
    m.run(m.sync.tick());
    EXPECT_TRUE(m.messages().isEmpty());
    m.time.advance(0.002);
    m.run(m.sync.tick());
    EXPECT_EQ(m.messages().size(), 2);

    // A member who is not the leader never announces.
    m.sync.setPresent({{"ADA", 1}, {"ME", 2}});
    m.receive({{"t", "hello"}, {"from", "ADA"}});
    m.time.advance(30);
    m.run(m.sync.tick());
    EXPECT_TRUE(m.messages().isEmpty());
}

TEST(WatchSync, DeparturesRaisePeerLeftForEveryoneButMe)
{
    Member m("me");
    m.sync.setPresent({{"ADA", 1}, {"BO", 2}, {"CY", 3}, {"ME", 4}});
    m.raised();
    // My own id is gone from this list too, yet two departures are raised and not three.
    m.sync.setPresent({{"BO", 2}});
    auto events = m.raised();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(std::get<PeerLeft>(events[0]).from, "ADA");
    EXPECT_EQ(std::get<PeerLeft>(events[1]).from, "CY");
    // A bye removes the member at once, without waiting for the next presence list, and the
    // lower-case id still has to match BO.
    m.receive({{"t", "bye"}, {"from", "bo"}});
    events = m.raised();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(std::get<PeerLeft>(events[0]).from, "BO");
    EXPECT_TRUE(m.sync.present().isEmpty());
}

TEST(WatchSync, AfterCloseNothingIsSentRaisedReceivedOrCorrected)
{
    Member m;
    FakePlayer player;
    m.run(m.sync.attach(&player));
    m.sync.react("🍿");
    m.sync.close();
    EXPECT_TRUE(m.raised().isEmpty()); // raised before, not yet delivered: dropped
    // The reaction made before closing was rightly sent, so it is taken out before `sent` is
    // checked.
    m.messages();
    m.sync.react("🍿");
    m.sync.start();
    m.run(m.sync.play());
    m.receive(state(5, "ADA", true, 1000, m.now()));
    // The player is still attached, so a correction that got through would show up in its calls.
    m.run(m.sync.tick());
    EXPECT_TRUE(m.sent.isEmpty());
    EXPECT_TRUE(m.raised().isEmpty());
    EXPECT_FALSE(m.sync.playback());
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST(WatchSync, CorrectionsFollowThePlayersLimits)
{
    struct Case {
        const char *name;
        bool coarse;
        bool recordPlaying;
        bool playerPlaying;
        qint64 off;          // player position minus target
        bool forced;         // a message rather than a tick
        double sinceSeek;    // seconds since the last seek a correction made
        // The exact calls in order, where an empty list means the player is left alone. Order
        // matters: a late start seeks first and then plays.
        QStringList calls;
    };
    // The rows stand on either side of each limit. A paused fine player is left alone at 120 ms on
    // a tick and moved at 300, while a message moves it at 120 but not at 40. A coarse player gets
    // wider limits, and on a tick it also waits between seeks: 5 s after the last one is too soon,
    // 8 s is enough.
    const Case cases[] = {
        {"fine, paused, 120 ms off, tick", false, false, false, 120, false, 100, {}},
        {"fine, paused, 120 ms off, message", false, false, false, 120, true, 100, {"seek 10000"}},
        {"fine, paused, 40 ms off, message", false, false, false, 40, true, 100, {}},
        {"fine, paused, 300 ms off, tick", false, false, false, 300, false, 100, {"seek 10000"}},
        {"fine, playing, 700 ms off, tick", false, true, true, 700, false, 100, {}},
        {"fine, playing, 700 ms off, message", false, true, true, 700, true, 100, {}},
        {"fine, playing, 900 ms off, tick", false, true, true, 900, false, 100, {"seek 10000"}},
        {"fine, playing record, paused player, 150 ms behind, message", false, true, false, -150, true, 100, {"seek 10000", "play"}},
        {"fine, playing record, paused player, 30 ms behind, message", false, true, false, -30, true, 100, {"play"}},
        {"fine, playing record, paused player, 300 ms behind, tick", false, true, false, -300, false, 100, {"play"}},
        {"fine, paused record, playing player", false, false, true, 0, false, 100, {"pause"}},
        {"coarse, playing, 3 s off, tick soon after a seek", true, true, false, 3000, false, 5, {"play"}},
        {"coarse, playing, 3 s off, tick 8 s after a seek", true, true, true, 3000, false, 8, {"seek 10000"}},
        {"coarse, playing, 3 s off, message soon after a seek", true, true, true, 3000, true, 1, {"seek 10000"}},
        {"coarse, playing, 2 s off, tick", true, true, true, 2000, false, 100, {}},
        {"coarse, paused, 1.2 s off, message", true, false, false, 1200, true, 100, {}},
        {"coarse, paused, 1.6 s off, tick", true, false, false, 1600, false, 100, {"seek 10000"}},
    };
    for (const Case &c : cases) {
        Member m;
        std::unique_ptr<FakePlayer> player = c.coarse ? std::make_unique<FakeCoarsePlayer>() : std::make_unique<FakePlayer>();
        // An earlier seek by a correction, `sinceSeek` seconds ago.
        player->at = 50000;
        m.run(m.sync.attach(player.get()));
        // The player stands 50 s from this target, far enough to make either kind seek, and that
        // seek starts the wait which `sinceSeek` measures.
        m.receive(state(1, "ADA", false, 0, m.now()));
        m.time.advance(c.sinceSeek);
        // The setup seek is wiped first, and then the player is put where the row wants it. Done
        // any sooner, the setup would overwrite the placing.
        player->calls.clear();
        player->isPlaying = c.playerPlaying;
        // A negative `off` means behind: -150 puts the player at 9850 against a target of 10000.
        player->at = 10000 + c.off;
        // The record puts playback at 10 000 ms now.
        const QJsonObject record = state(2, "ADA", c.recordPlaying, 10000, m.now());
        if (c.forced) {
            m.receive(record);
        } else {
            // Taken while the player cannot be driven, as if long known; then the tick corrects.
            player->isReady = false;
            m.receive(record);
            player->isReady = true;
            m.run(m.sync.tick());
        }
        EXPECT_EQ(player->calls, c.calls) << c.name;
    }
}

TEST(WatchSync, ATargetBeyondTheKnownLengthSeeksToTheEnd)
{
    Member m;
    FakePlayer player;
    player.length = 60000;
    m.run(m.sync.attach(&player));
    // The target of 90000 lies past the 60000 ms film, so it is cut to the film's end.
    m.receive(state(1, "ADA", false, 90000, m.now()));
    EXPECT_EQ(player.calls, QStringList{"seek 60000"});
}

TEST(WatchSync, APlayLateByTheMessageDelayStartsThePausedPlayerOnTheSharedPosition)
{
    Member m;
    FakePlayer player;
    player.at = 20000;
    m.run(m.sync.attach(&player));
    m.receive(state(1, "ADA", false, 20000, m.now()));
    player.calls.clear();
    // Ada pressed play 150 ms ago; the message took that long.
    m.receive(state(2, "ADA", true, 20000, m.now() - 150));
    // 20000 plus the 150 ms already gone gives 20150.
    EXPECT_EQ(player.calls, (QStringList{"seek 20150", "play"}));
    EXPECT_TRUE(player.isPlaying);
}

TEST(WatchSync, ACorrectionAskedForWhileAnotherRunsDoesNothing)
{
    Member m;
    FakePlayer player;
    m.run(m.sync.attach(&player));
    player.closeGate();
    // The first correction waits inside the player's seek.
    auto first = m.sync.receive(state(1, "ADA", false, 5000, m.now()));
    // This record is taken as the newest, but its correction gives up because the first still
    // holds the player. The seek to 9000 is therefore left to a later tick.
    m.receive(state(2, "ADA", false, 9000, m.now()));
    EXPECT_EQ(player.calls, QStringList{"seek 5000"});
    player.openGate();
    m.run(std::move(first));
    m.run(m.sync.tick()); // the next tick catches up
    EXPECT_EQ(player.calls, (QStringList{"seek 5000", "seek 9000"}));
}

TEST(WatchSync, AFailingPlayerCallReachesTheCallerAndTheNextCorrectionRuns)
{
    Member m;
    FakePlayer player;
    m.run(m.sync.attach(&player));
    player.failSeek = true;
    // The record is kept although the seek failed. The failed correction must not count as still
    // running, or the tick below would do nothing.
    EXPECT_THROW(m.receive(state(1, "ADA", false, 5000, m.now())), std::runtime_error);
    player.failSeek = false;
    m.run(m.sync.tick());
    EXPECT_EQ(player.at, 5000);
}

TEST(WatchSync, PlayAndPauseStartFromThePlayersOwnPosition)
{
    Member m;
    FakePlayer player;
    m.run(m.sync.attach(&player));
    player.at = 4321;
    m.run(m.sync.play());
    EXPECT_EQ(m.sync.playback()->pos, 4321);
    EXPECT_EQ(m.sync.playback()->at, m.now());
    EXPECT_TRUE(player.isPlaying);
    m.sync.detach();
    // The record is playing, so 2 s turn 4321 into 6321 with no player to ask.
    m.time.advance(2);
    m.run(m.sync.pause());
    EXPECT_EQ(m.sync.playback()->pos, 4321 + 2000); // from the record when no player is ready
    EXPECT_EQ(countOf<PlaybackChanged>(m.raised()), 2);
}

TEST(WatchSync, EventsArriveAfterTheStepInTheOrderRaised)
{
    Member m;
    m.receive(media(1, "ADA"));
    m.receive({{"t", "bye"}, {"from", "ADA"}});
    // Raising an event merely queues it, so no handler runs in the middle of an engine step.
    EXPECT_TRUE(m.events.isEmpty());
    const auto events = m.raised();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(std::holds_alternative<MediaChosen>(events[0]));
    EXPECT_TRUE(std::holds_alternative<PeerLeft>(events[1]));
}
