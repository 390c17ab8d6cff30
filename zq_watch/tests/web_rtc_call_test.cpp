// The call's logic on a fake stack and virtual time: who offers, the queues, candidates, retries,
// swaps of camera, screen and nothing, and the clean-up.

#include "zq_watch/web_rtc_call.h"
#include "zq_core/platform_words.h"

#include "fake_rtc_stack.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::FakeConnection;
using zq::testing::FakeRtcStack;
using zq::testing::runTask;

namespace {

// One payload the call handed to its signal callback, with the member it is meant for.
struct Sent {
    QString to;
    QJsonObject payload;
};

// One side of a call with its fake stack and everything it signalled.
struct Side {
    // The callback captures this, so a Side must stay where it was built. It may write to sent,
    // although sent is declared last, because the members exist before the constructor body runs.
    Side(const QString &me, VirtualTime &time) : call(me, &stack, &time)
    {
        call.setSignal([this](const QString &member, const QJsonObject &payload) { sent.push_back({member, payload}); });
    }

    // Reads "k" from the payloads in sending order, so one comparison checks both what was
    // signalled and in which order. A payload without "k" would show as an empty string.
    QStringList kinds() const
    {
        QStringList list;
        for (const Sent &one : sent)
            list.append(one.payload.value("k").toString());
        return list;
    }

    // Declared before call, which is handed its address: the stack is built first and destroyed
    // after the call.
    FakeRtcStack stack;
    WebRtcCall call;
    std::vector<Sent> sent;
};

// mid and index are raw JSON values so that a test can pass null, a wrong type or a fraction. With
// the defaults the payload equals what the call itself sends for mid "0" and index 0.
QJsonObject ice(const QString &line, const QJsonValue &mid = "0", const QJsonValue &index = 0)
{
    return {{"k", "ice"}, {"c", line}, {"mid", mid}, {"i", index}};
}

// The sdp text turns up in the fake connection's log, as in "remote offer remote-offer", so a test
// can see which description was applied.
QJsonObject offer(const QString &sdp = "remote-offer")
{
    return {{"k", "offer"}, {"sdp", sdp}, {"type", "offer"}};
}

QStringList candidateLines(const FakeConnection *connection)
{
    QStringList lines;
    for (const IceCandidate &candidate : connection->candidates)
        lines.append(candidate.line);
    return lines;
}

class WebRtcCallTest : public ::testing::Test {
protected:
    // Both sides of a test share this clock, and runTask gets it too, so retry waits pass through
    // advance() and not in real time.
    VirtualTime time;
    QList<QVariantMap> servers{QVariantMap{{"urls", "stun:127.0.0.1:3478"}}};
};

TEST_F(WebRtcCallTest, OnlyTheMemberWhoSortsFirstOffersAndTheTwoSidesMeet)
{
    Side a("AAA", time), b("BBB", time);
    runTask(a.call.start(false, servers), &time);
    runTask(b.call.start(false, servers), &time);

    // "AAA" sorts before "BBB", so B's meet leaves the offer to A. If both offered, their offers
    // could collide.
    runTask(b.call.meet("AAA"), &time);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_TRUE(b.stack.connections.empty());
    runTask(a.call.meet("AAA"), &time); // never oneself
    runTask(a.call.meet("BBB"), &time);
    runTask(a.call.meet("BBB"), &time); // a second meet finds the connection
    ASSERT_EQ(a.kinds(), QStringList{"offer"});
    ASSERT_EQ(a.stack.connections.size(), 1u);
    FakeConnection *offerer = a.stack.last();
    EXPECT_EQ(offerer->iceServers, servers);
    EXPECT_EQ(offerer->streamId, "zq-AAA");
    EXPECT_EQ(offerer->audioSender()->track, a.stack.microphone);
    // The video sender exists without a track and already has the camera's bitrate limit. A camera
    // or screen can later be put on it without a new offer.
    EXPECT_EQ(offerer->videoSender()->track, nullptr);
    EXPECT_EQ(offerer->videoSender()->limits->maxBitrate, 600'000);

    // B answers the offer with its microphone on the audio sender.
    runTask(b.call.handle("AAA", a.sent[0].payload), &time);
    ASSERT_EQ(b.kinds(), QStringList{"answer"});
    FakeConnection *answerer = b.stack.last();
    // The order matters: an answer can be created only once the offer is set as the remote
    // description, and the answer then becomes the local one.
    EXPECT_EQ(answerer->log, (QStringList{"remote offer sdp-offer-1", "answer", "local answer"}));
    EXPECT_EQ(answerer->audioSender()->track, b.stack.microphone);
    // In WebRTC a transceiver created by applying a remote offer starts as receive-only. The
    // answering side has to turn it to both directions, or its microphone would not reach the
    // offerer.
    for (RtcTransceiver *transceiver : answerer->transceivers())
        EXPECT_TRUE(static_cast<zq::testing::FakeTransceiver *>(transceiver)->sendReceive);

    // The answer arriving twice is applied once.
    runTask(a.call.handle("BBB", b.sent[0].payload), &time);
    // The first answer completes the negotiation, and WebRTC refuses another answer in that state,
    // so the repeat must not reach the connection.
    runTask(a.call.handle("BBB", b.sent[0].payload), &time);
    EXPECT_EQ(offerer->log.filter("remote").size(), 1);

    // Local candidates go out as "ice" payloads; none without a line.
    offerer->handlers.candidate({"candidate:1 1 UDP 1 127.0.0.1 5000 typ host", QString("0"), 0});
    offerer->handlers.candidate({"", QString("0"), 0});
    ASSERT_EQ(a.kinds(), (QStringList{"offer", "ice"}));
    EXPECT_EQ(a.sent[1].payload, ice("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"));

    QSignalSpy changes(&a.call, &WebRtcCall::changed);
    offerer->handlers.state(RtcState::connected);
    EXPECT_EQ(a.call.linkTo("BBB"), CallLink::connected);
    // CCC was not met: a member without a connection reads as connecting, not as failed.
    EXPECT_EQ(a.call.linkTo("CCC"), CallLink::connecting);
    EXPECT_EQ(changes.size(), 1);

    // A video track shows in the member's renderer; sound needs nothing.
    EXPECT_FALSE(a.call.viewOf("BBB"));
    offerer->handlers.track(MediaKind::audio);
    EXPECT_FALSE(a.call.viewOf("BBB"));
    offerer->handlers.track(MediaKind::video);
    const auto view = a.call.viewOf("BBB");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->fit, VideoFit::cover);
    EXPECT_FALSE(view->mirrored);
    EXPECT_EQ(offerer->remote, view->renderer);
    // A member's camera picture is cropped to fill its box, while a screen is fitted whole so that
    // its edges stay visible.
    EXPECT_EQ(a.call.screenOf("BBB")->fit, VideoFit::contain);
}

TEST_F(WebRtcCallTest, CandidatesThatComeEarlyAreAppliedAfterTheRemoteDescription)
{
    Side b("BBB", time);
    // Before start, everything waits in the queue; candidates before the offer are kept.
    auto first = b.call.handle("AAA", ice("early-1"));
    // The fake connection fails on this line. The expected lines below leave it out, yet the
    // payloads after it still arrive.
    auto second = b.call.handle("AAA", ice("bad"));
    auto third = b.call.handle("AAA", offer());
    auto late = b.call.handle("AAA", ice("after-offer"));
    EXPECT_TRUE(b.stack.connections.empty());
    runTask(b.call.start(false, servers), &time);
    // late was handed in last, so once it is done the three payloads before it have had their turn
    // as well.
    runTask(std::move(late), &time);
    FakeConnection *connection = b.stack.last();
    ASSERT_NE(connection, nullptr);
    // The remote description comes before any candidate; a failing one is skipped; none is lost.
    EXPECT_EQ(connection->log.first(), "remote offer remote-offer");
    QStringList lines = candidateLines(connection);
    EXPECT_EQ(lines.first(), "early-1");
    // Keeps the first of equal lines, so the comparison checks order and completeness but accepts
    // a candidate that was applied twice.
    lines.removeDuplicates();
    EXPECT_EQ(lines, (QStringList{"early-1", "after-offer"}));
    EXPECT_EQ(b.kinds(), QStringList{"answer"});
}

TEST_F(WebRtcCallTest, ACandidateArrivingWhileTheOfferIsHandledWaitsForIt)
{
    Side b("BBB", time);
    runTask(b.call.start(false, servers), &time);
    Completion hold;
    // The fake pauses while setting the remote description until hold.finish(), which keeps the
    // offer half handled.
    b.stack.holdRemote = &hold;
    auto handling = b.call.handle("AAA", offer());
    // handle() runs up to the pause at once, before runTask, so the connection is already there
    // but has no remote description yet.
    FakeConnection *connection = b.stack.last();
    ASSERT_NE(connection, nullptr);
    auto candidate = b.call.handle("AAA", ice("while-offering"));
    EXPECT_TRUE(connection->candidates.empty());
    hold.finish();
    // The candidate is queued behind the offer, so when its task ends the offer is finished too
    // and the answer has gone out.
    runTask(std::move(candidate), &time);
    EXPECT_EQ(candidateLines(connection), QStringList{"while-offering"});
    EXPECT_EQ(b.kinds(), QStringList{"answer"});
}

TEST_F(WebRtcCallTest, ASecondOfferReplacesTheConnection)
{
    Side b("BBB", time);
    runTask(b.call.start(false, servers), &time);
    runTask(b.call.handle("AAA", offer("first")), &time);
    // The fake stack keeps closed connections in its list, so old can still be read, and can still
    // report states, after it was replaced.
    FakeConnection *old = b.stack.last();
    old->handlers.state(RtcState::connected);
    runTask(b.call.handle("AAA", offer("second")), &time);
    ASSERT_EQ(b.stack.connections.size(), 2u);
    EXPECT_TRUE(old->closed);
    EXPECT_TRUE(old->released);
    EXPECT_FALSE(b.stack.last()->closed);
    // The connected state belonged to the old connection; the new one has to earn it again.
    EXPECT_EQ(b.call.linkTo("AAA"), CallLink::connecting);
    EXPECT_EQ(b.kinds(), (QStringList{"answer", "answer"}));
    // The closed connection's late news changes nothing.
    old->handlers.state(RtcState::failed);
    EXPECT_EQ(b.call.linkTo("AAA"), CallLink::connecting);
}

TEST_F(WebRtcCallTest, PayloadsAreReadCarefully)
{
    // applied says whether a candidate reaches the connection. mid and index are what it then
    // carries, and are compared only in that case.
    struct Case {
        const char *name;
        QJsonObject payload;
        bool applied;
        std::optional<QString> mid;
        std::optional<int> index;
    };
    // A bad mid or index is dropped alone and the candidate still goes in without it; a line that
    // is not a string, or another kind, adds nothing. The fraction is cut, not rounded: 2.7 gives
    // 2.
    const Case cases[] = {
        {"plain", ice("a", "0", 0), true, QString("0"), 0},
        {"null mid and index", ice("b", QJsonValue(), QJsonValue()), true, std::nullopt, std::nullopt},
        {"mid not a string", ice("c", 3, 1), true, std::nullopt, 1},
        {"index taken as an integer", ice("d", "1", 2.7), true, QString("1"), 2},
        {"index above 1000", ice("e", "1", 1001), true, QString("1"), std::nullopt},
        {"index below zero", ice("f", "1", -1), true, QString("1"), std::nullopt},
        {"index as text", ice("g", "1", "2"), true, QString("1"), std::nullopt},
        {"line not a string", QJsonObject{{"k", "ice"}, {"c", 5}}, false, std::nullopt, std::nullopt},
        {"other kind", QJsonObject{{"k", "bye"}, {"c", "h"}}, false, std::nullopt, std::nullopt},
    };
    Side b("BBB", time);
    runTask(b.call.start(false, servers), &time);
    // With the offer handled first, the remote description is in place and each good candidate
    // goes straight to the connection, where the count can be compared after every payload.
    runTask(b.call.handle("AAA", offer()), &time);
    FakeConnection *connection = b.stack.last();
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        const size_t before = connection->candidates.size();
        runTask(b.call.handle("AAA", one.payload), &time);
        ASSERT_EQ(connection->candidates.size(), before + (one.applied ? 1 : 0));
        if (one.applied) {
            EXPECT_EQ(connection->candidates.back().mid, one.mid);
            EXPECT_EQ(connection->candidates.back().index, one.index);
        }
    }
    // A missing "type" counts by the kind.
    Side a("AAA", time);
    runTask(a.call.start(false, servers), &time);
    runTask(a.call.meet("BBB"), &time);
    runTask(a.call.handle("BBB", QJsonObject{{"k", "answer"}, {"sdp", "x"}}), &time);
    EXPECT_TRUE(a.stack.last()->log.contains("remote answer x"));
}

TEST_F(WebRtcCallTest, CandidatesOfAMemberWhoNeverOffersStayBounded)
{
    Side b("BBB", time);
    runTask(b.call.start(false, servers), &time);
    // Candidates without an offer: only the newest hundred are kept.
    for (int i = 0; i < 250; ++i)
        b.call.handle("AAA", ice(QString("early-%1").arg(i)));
    // Pending ones (a connection without its remote description yet) are bounded the same way.
    Completion hold;
    // Set only after the early candidates, so that the offer stops halfway and the next 150
    // candidates have to line up behind it.
    b.stack.holdRemote = &hold;
    auto handling = b.call.handle("AAA", offer());
    for (int i = 0; i < 150; ++i)
        b.call.handle("AAA", ice(QString("pending-%1").arg(i)));
    hold.finish();
    // An unknown kind changes nothing itself, but its turn comes last, so waiting for it drains
    // the queue before the lines are read.
    runTask(b.call.handle("AAA", QJsonObject{{"k", "noop"}}), &time);
    const QStringList lines = candidateLines(b.stack.last());
    // Flushed: the hundred newest early ones; then the ones queued behind the offer, each applied at once.
    ASSERT_EQ(lines.size(), 100 + 150);
    EXPECT_EQ(lines.first(), "early-150");
    EXPECT_EQ(lines[99], "early-249");
    EXPECT_EQ(lines.last(), "pending-149");

    // A connection whose remote description never comes keeps at most a hundred waiting.
    Side a("AAA", time);
    runTask(a.call.start(false, servers), &time);
    // AAA sorts first, so meeting CCC makes a connection and an offer. Until an answer comes, its
    // candidates have to wait.
    runTask(a.call.meet("CCC"), &time);
    for (int i = 0; i < 150; ++i)
        runTask(a.call.handle("CCC", ice(QString("wait-%1").arg(i))), &time);
    runTask(a.call.handle("CCC", QJsonObject{{"k", "answer"}, {"sdp", "x"}, {"type", "answer"}}), &time);
    const QStringList applied = candidateLines(a.stack.last());
    // 150 came and 100 stay: wait-0 to wait-49 were pushed out, and the answer released the rest
    // in their order.
    ASSERT_EQ(applied.size(), 100);
    EXPECT_EQ(applied.first(), "wait-50");
    EXPECT_EQ(applied.last(), "wait-149");
}

TEST_F(WebRtcCallTest, AFailedLinkIsRemadeAfterTwoFourAndSixSecondsThenGivenUp)
{
    Side a("AAA", time);
    Side b("BBB", time);
    runTask(a.call.start(false, servers), &time);
    runTask(b.call.start(false, servers), &time);
    runTask(a.call.meet("BBB"), &time);
    QSignalSpy changes(&a.call, &WebRtcCall::changed);
    const double begin = time.now();
    const double waits[] = {2.0, 4.0, 6.0};
    for (double wait : waits) {
        SCOPED_TRACE(wait);
        // Each connection here made one offer, so this number counts both, and offers - 1 is the
        // index of the connection about to fail.
        const size_t offers = a.stack.connections.size();
        const double failedAt = time.now();
        a.stack.last()->handlers.state(RtcState::failed);
        EXPECT_EQ(a.call.linkTo("BBB"), CallLink::failed);
        time.advance(wait - 0.01);
        // Lets anything already posted to the event loop run. Without it, a retry that came too
        // early could go unnoticed here, and one that came on time could be missed below.
        QCoreApplication::processEvents();
        EXPECT_EQ(a.stack.connections.size(), offers);
        time.advance(0.01);
        QCoreApplication::processEvents();
        ASSERT_EQ(a.stack.connections.size(), offers + 1);
        EXPECT_DOUBLE_EQ(time.now() - failedAt, wait);
        EXPECT_TRUE(a.stack.connections[offers - 1]->closed);
        EXPECT_EQ(a.kinds().count("offer"), static_cast<int>(offers + 1));
    }
    EXPECT_DOUBLE_EQ(time.now() - begin, 12.0);
    // The fourth failure gives up: no more offers, the link says failed.
    a.stack.last()->handlers.state(RtcState::failed);
    EXPECT_EQ(a.call.linkTo("BBB"), CallLink::failed);
    // Nothing is scheduled any more, so advancing a minute cannot wake a retry. The four
    // connections are the first one and its three replacements.
    EXPECT_EQ(time.pending(), 0);
    time.advance(60);
    EXPECT_EQ(a.stack.connections.size(), 4u);
    EXPECT_GE(changes.size(), 5);

    // Met again and connected, the member is well again and failures count from zero.
    runTask(a.call.forget("BBB"), &time);
    runTask(a.call.meet("BBB"), &time);
    // Forgetting a member does not wipe its failures: the link still reads failed after a new
    // meet, and only a connected state clears it.
    EXPECT_EQ(a.call.linkTo("BBB"), CallLink::failed);
    a.stack.last()->handlers.state(RtcState::connected);
    EXPECT_EQ(a.call.linkTo("BBB"), CallLink::connected);
    a.stack.last()->handlers.state(RtcState::failed);
    // The next wait is two seconds again, the first step of 2, 4 and 6, which shows that the count
    // went back to zero.
    EXPECT_EQ(time.nextDue().value_or(0) - time.now(), 2.0);

    // The answering side counts its failures but never offers by itself.
    runTask(b.call.handle("AAA", offer()), &time);
    // BBB sorts after AAA, so B schedules no offer of its own. The same connection takes all four
    // failures, and a single answer stays its whole signalling.
    for (int i = 0; i < 4; ++i)
        b.stack.last()->handlers.state(RtcState::failed);
    time.advance(60);
    EXPECT_EQ(b.stack.connections.size(), 1u);
    EXPECT_TRUE(b.sent.size() == 1 && b.kinds() == QStringList{"answer"});
    EXPECT_EQ(b.call.linkTo("AAA"), CallLink::failed);
}

TEST_F(WebRtcCallTest, ARetryDueAfterCloseOrAfterTheMemberLeftDoesNothing)
{
    Side a("AAA", time);
    runTask(a.call.start(false, servers), &time);
    runTask(a.call.meet("BBB"), &time);
    runTask(a.call.meet("CCC"), &time);
    // Both links fail at the same moment, so both retries fall due after two seconds. Forgetting
    // BBB must cancel the effect of its own retry without touching CCC's.
    a.stack.connections[0]->handlers.state(RtcState::failed);
    a.stack.connections[1]->handlers.state(RtcState::failed);
    runTask(a.call.forget("BBB"), &time);
    time.advance(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.stack.connections.size(), 3u); // only CCC's connection was remade
    a.stack.last()->handlers.state(RtcState::failed);
    runTask(a.call.close(), &time);
    // CCC's second failure would be retried after four seconds. Ten pass that point, and still no
    // fourth connection appears.
    time.advance(10);
    EXPECT_EQ(a.stack.connections.size(), 3u);
    for (FakeConnection *connection : a.stack.connections)
        EXPECT_TRUE(connection->closed);
}

TEST_F(WebRtcCallTest, CameraScreenAndNothingSwapOnTheSameSendersWithTheirLimits)
{
    Side a("AAA", time);
    runTask(a.call.start(true, servers), &time);
    runTask(a.call.meet("BBB"), &time);
    runTask(a.call.meet("CCC"), &time);
    auto senders = [&] {
        QStringList names;
        for (FakeConnection *connection : a.stack.connections)
            names.append(connection->videoSender()->trackName());
        return names;
    };
    auto limits = [&] { return a.stack.last()->videoSender()->limits->maxBitrate; };
    // Taken before the swaps. It is also the number of offers expected at the end, since each
    // connection made one.
    const int connections = static_cast<int>(a.stack.connections.size());

    struct Step {
        const char *name;
        std::function<void()> act;
        QString sending;
        int bitrate;
        bool self;
        bool selfMirrored;
    };
    // The steps build on one another, so their order matters. Switching the camera off and on
    // during the share ends camera1 and opens camera2, which is why camera2 is sent when sharing
    // stops. The limit follows the source: 600'000 for the camera, 2'500'000 for a screen, and the
    // camera's value stays when nothing is sent.
    const Step steps[] = {
        {"camera from the start", [] {}, "camera1", 600'000, true, true},
        {"share a window", [&] { EXPECT_EQ(runTask(a.call.shareScreen("w1"), &time), std::nullopt); }, "screen w1", 2'500'000, true, false},
        {"camera off while sharing keeps the screen", [&] { runTask(a.call.setCam(false), &time); }, "screen w1", 2'500'000, true, false},
        {"camera on while sharing keeps the screen", [&] { runTask(a.call.setCam(true), &time); }, "screen w1", 2'500'000, true, false},
        {"a second share replaces the first", [&] { EXPECT_EQ(runTask(a.call.shareScreen("w2"), &time), std::nullopt); }, "screen w2", 2'500'000, true, false},
        {"stopping sends the camera", [&] { runTask(a.call.stopSharing(), &time); }, "camera2", 600'000, true, true},
        {"camera off sends nothing", [&] { runTask(a.call.setCam(false), &time); }, "none", 600'000, false, false},
        {"a blank source", [&] { EXPECT_EQ(runTask(a.call.shareScreen("blank"), &time), "Nothing to share was found."); }, "none", 600'000, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Builds a list with the same name once per connection, so a swap that reached only one
        // member would fail.
        EXPECT_EQ(senders(), QStringList(connections, step.sending));
        EXPECT_EQ(limits(), step.bitrate);
        const auto self = a.call.selfView();
        EXPECT_EQ(bool(self), step.self);
        if (self) {
            EXPECT_EQ(self->mirrored, step.selfMirrored);
            // Only the camera is mirrored and cropped. A mirrored screen would show its text
            // reversed, and a cropped one would lose its edges.
            EXPECT_EQ(self->fit, step.selfMirrored ? VideoFit::cover : VideoFit::contain);
        }
    }
    // No swap made a new connection or a new offer; the old captures were stopped.
    EXPECT_EQ(static_cast<int>(a.stack.connections.size()), connections);
    EXPECT_EQ(a.kinds().count("offer"), connections);
    // camera1 stops during the share, when the camera is switched off; w1 when w2 replaces it; w2
    // when sharing stops; camera2 at the last switch-off. The blank source adds no entry.
    EXPECT_EQ(a.stack.log, (QStringList{"stop camera1", "stop screen w1", "stop screen w2", "stop camera2"}));
    EXPECT_EQ(a.stack.last()->videoSender()->limits->maxFramerate, 24);

    a.stack.screenRefused = true;
    // The words of this computer's own settings.
    EXPECT_EQ(runTask(a.call.shareScreen("w3"), &time), PlatformWords::current().allowScreenSharing);
    EXPECT_FALSE(a.call.sharing());
}

TEST_F(WebRtcCallTest, TheMicrophoneIsMutedWithoutANewConnection)
{
    Side a("AAA", time);
    runTask(a.call.start(false, servers), &time);
    runTask(a.call.meet("BBB"), &time);
    EXPECT_TRUE(a.call.micOn());
    runTask(a.call.setMic(false), &time);
    EXPECT_FALSE(a.call.micOn());
    // Muting only disables the track, which stays on its sender. A stopped track cannot be started
    // again, so stopping it would force a new capture for unmuting.
    EXPECT_FALSE(a.stack.microphone->enabled);
    EXPECT_FALSE(a.stack.microphone->stopped);
    EXPECT_EQ(a.stack.last()->audioSender()->track, a.stack.microphone);
    runTask(a.call.setMic(true), &time);
    EXPECT_TRUE(a.stack.microphone->enabled);
    EXPECT_EQ(a.stack.connections.size(), 1u);
    EXPECT_EQ(a.kinds(), QStringList{"offer"});
}

TEST_F(WebRtcCallTest, StartReportsMissingDevicesAndGoesOnWithoutThem)
{
    struct Case {
        bool microphone;
        bool camera;
        bool askCamera;
        bool result;
    };
    // The result is false only when something asked for is missing. The last case has no camera
    // either, but none was asked for, so it counts as a full start.
    const Case cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, false, false, true}};
    for (const Case &one : cases) {
        SCOPED_TRACE(::testing::Message() << one.microphone << one.camera << one.askCamera);
        Side a("AAA", time);
        a.stack.microphoneWorks = one.microphone;
        a.stack.cameraWorks = one.camera;
        EXPECT_EQ(runTask(a.call.start(one.askCamera, servers), &time), one.result);
        EXPECT_EQ(a.call.micOn(), one.microphone);
        EXPECT_EQ(a.call.cameraOn(), one.camera && one.askCamera);
        // The call goes on: a meet still offers.
        runTask(a.call.meet("BBB"), &time);
        EXPECT_EQ(a.kinds(), QStringList{"offer"});
    }
}

TEST_F(WebRtcCallTest, ScreensAreNamedAndBlankWindowsLeftOut)
{
    Side a("AAA", time);
    // The entry flagged true is a whole screen and gets a fixed name in place of "Screen 0". A
    // title of spaces alone is left out, but " Film " keeps its spaces.
    a.stack.sources = {{"screen:0", "Screen 0", true, QByteArray("png")},
                       {"window:1", "Notes", false, std::nullopt},
                       {"window:2", "   ", false, std::nullopt},
                       {"window:3", " Film ", false, std::nullopt}};
    const QList<ScreenChoice> choices = runTask(a.call.screens(), &time);
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].name, "Entire screen");
    EXPECT_EQ(choices[0].thumbnail, QByteArray("png"));
    EXPECT_EQ(choices[1].name, "Notes");
    EXPECT_EQ(choices[2].name, " Film ");
    // A failing source list comes back as an empty list, so the caller needs no error handling of
    // its own.
    a.stack.screensFail = true;
    EXPECT_TRUE(runTask(a.call.screens(), &time).isEmpty());
}

TEST_F(WebRtcCallTest, LoudnessIsTheLoudestFriendAndSkipsConnectionsWithoutStatistics)
{
    Side a("AAA", time);
    runTask(a.call.start(false, servers), &time);
    EXPECT_EQ(runTask(a.call.friendsLoudness(), &time), 0.0);
    for (const char *member : {"BBB", "CCC", "DDD"})
        runTask(a.call.meet(member), &time);
    a.stack.connections[0]->level = 0.2;
    a.stack.connections[1]->level = 0.7;
    // The loudest connection is the one whose statistics fail. With 0.7 skipped, the larger of 0.2
    // and 0.4 is 0.4; an average would give 0.3.
    a.stack.connections[1]->statsFail = true;
    a.stack.connections[2]->level = 0.4;
    EXPECT_DOUBLE_EQ(runTask(a.call.friendsLoudness(), &time), 0.4);
}

TEST_F(WebRtcCallTest, CloseEndsEverythingAndLaterSignallingDoesNothing)
{
    Side a("AAA", time);
    runTask(a.call.start(true, servers), &time);
    runTask(a.call.shareScreen("w1"), &time);
    runTask(a.call.meet("BBB"), &time);
    // AAA sorts before ZZZ, yet an incoming offer is still answered. The call so holds one
    // connection it offered and one it answered, and close() has to end both kinds.
    runTask(a.call.handle("ZZZ", offer()), &time);
    ASSERT_EQ(a.stack.connections.size(), 2u);
    QSignalSpy changes(&a.call, &WebRtcCall::changed);
    runTask(a.call.close(), &time);
    for (FakeConnection *connection : a.stack.connections) {
        EXPECT_TRUE(connection->closed);
        EXPECT_TRUE(connection->released);
    }
    // The call has let go of its tracks by now: what they did is in the stack's log.
    EXPECT_TRUE(a.stack.log.contains("stop microphone"));
    EXPECT_TRUE(a.stack.log.contains("stop camera1"));
    EXPECT_TRUE(a.stack.log.contains("stop screen w1"));
    EXPECT_FALSE(a.call.selfView());
    EXPECT_TRUE(a.call.members().isEmpty());
    // After close() neither a meet nor an offer may open a connection, so the count stays at two.
    runTask(a.call.meet("CCC"), &time);
    runTask(a.call.handle("ZZZ", offer()), &time);
    EXPECT_EQ(a.stack.connections.size(), 2u);
    EXPECT_GE(changes.size(), 3);

    // A call closed before it started lets its waiting signalling end.
    Side b("BBB", time);
    // Before start() a payload waits in the queue. close() has to release it, or this task would
    // not end, and the offer must then be dropped without making a connection.
    auto waiting = b.call.handle("AAA", offer());
    runTask(b.call.close(), &time);
    runTask(std::move(waiting), &time);
    EXPECT_TRUE(b.stack.connections.empty());
}

} // namespace
