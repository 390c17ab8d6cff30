// A four-person call in one process on loopback with test media at the camera's settings: how long
// until all six links stand, the CPU each member costs, and the rate of the outgoing video.

#include "zq_core/timers.h"
#include "zq_media/gst_rtc_stack.h"
#include "zq_watch/web_rtc_call.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>

#include <sys/resource.h>

#include <memory>
#include <vector>

using namespace zq;

namespace {

// Adds user and system time over all threads of the process, so work on media threads counts too.
// For example, 2 s and 1 s with 500000 and 250000 µs give 3.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The call holds pointers to the stack and the timers, so both are declared before it: they are
// constructed first and destroyed last. settings() is static because it runs while the members are
// still being initialised.
struct Member {
    explicit Member(const QString &me) : stack(settings()), call(me, &stack, &timers) {}
    static GstRtcSettings settings()
    {
        GstRtcSettings given;
        given.testMedia = true;
        given.loopbackOnly = true;
        given.playSound = false;
        return given;
    }
    QtTimers timers;
    GstRtcStack stack;
    WebRtcCall call;
};

// Runs the event loop for `seconds` of real time, idle between events (processEvents with a time
// limit never waits, and a spinning loop would be counted as the call's own work).
void run(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Each iteration builds four members, joins their signalling in memory, times the links, then
// measures 20 s of the standing call before closing it.
void BM_FourPersonCall(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<Member>> members;
        for (const char *name : {"AAA", "BBB", "CCC", "DDD"})
            members.push_back(std::make_unique<Member>(name));
        for (auto &from : members) {
            Member *sender = from.get();
            // Stands in for the signalling server: the message goes to the member whose me()
            // equals `to`, and a name that matches nobody is dropped. The vector is captured by
            // reference, so it must outlive the calls' use of this callback.
            sender->call.setSignal([sender, &members](const QString &to, const QJsonObject &payload) {
                // The payload travels as JSON text, so the receiver parses a copy of its own.
                const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
                for (auto &target : members) {
                    Member *receiver = target.get();
                    // Delivery is queued: the receiver handles the message in a later turn of the
                    // event loop, not inside the sender's own call.
                    if (receiver->call.me() == to)
                        QMetaObject::invokeMethod(
                            &receiver->call,
                            [receiver, me = sender->call.me(), text] { receiver->call.handle(me, QJsonDocument::fromJson(text).object()); },
                            Qt::QueuedConnection);
                }
            });
        }
        for (auto &member : members)
            member->call.start(true, {});
        // All members have started and had half a second of events before the linking clock
        // begins.
        run(0.5);

        QElapsedTimer linking;
        linking.start();
        for (auto &one : members) {
            for (auto &other : members)
                one->call.meet(other->call.me());
        }
        // Both ends must report the link as connected, so six links take twelve checks; a member
        // is not compared with itself.
        auto allStand = [&] {
            for (auto &one : members) {
                for (auto &other : members) {
                    if (one != other && one->call.linkTo(other->call.me()) != CallLink::connected)
                        return false;
                }
            }
            return true;
        };
        // Every change of a link notifies its call: the clock stops at the one that completes the set.
        double linksMs = -1.0;
        {
            QEventLoop loop;
            std::vector<QMetaObject::Connection> watching;
            for (auto &member : members) {
                watching.push_back(QObject::connect(&member->call, &WebRtcCall::changed, &loop, [&] {
                    // Only the first completion is recorded; later changes leave the time alone.
                    if (linksMs < 0 && allStand()) {
                        linksMs = static_cast<double>(linking.nsecsElapsed()) / 1e6;
                        loop.quit();
                    }
                }));
            }
            // After 30 s the wait ends regardless, and linksMs keeps its −1 to show that the set
            // was not completed.
            QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
            // If the links already stand, no further change may arrive to end the loop, so it is
            // not entered.
            if (!allStand())
                loop.exec();
            else
                linksMs = static_cast<double>(linking.nsecsElapsed()) / 1e6;
            for (const auto &connection : watching)
                QObject::disconnect(connection);
        }

        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const quint64 bytesBefore = members.front()->stack.videoBytesSent();
        run(10.0);
        // Covers the first member alone and the first ten seconds; subtracting bytesBefore leaves
        // out video sent while linking. 1,250,000 bytes in 10 s make 1000 kbit/s.
        const double videoKbits = (members.front()->stack.videoBytesSent() - bytesBefore) * 8.0 / 1000.0 / (wall.elapsed() / 1000.0);
        run(10.0);
        // Spans both ten-second runs: 4 CPU seconds in 20 s are 0.2 of a core, or 0.05 for each of
        // four members, reported as 5 percent.
        const double cpuShare = (cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0) / members.size();

        // With manual time the benchmark's reported time is the linking alone, not the more than
        // 20 s the iteration lasts.
        state.SetIterationTime(linksMs / 1000.0);
        state.counters["links_ms"] = linksMs;
        state.counters["cpu_per_member_pct"] = cpuShare * 100.0;
        state.counters["video_kbit_s"] = videoKbits;
        for (auto &member : members)
            member->call.close();
        // Lets events queued by closing run while the members still exist; they are destroyed when
        // the iteration ends.
        run(0.5);
    }
}
BENCHMARK(BM_FourPersonCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
