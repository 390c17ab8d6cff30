// The local backend's long poll under load: 500 concurrent held syncs on loopback, and the time
// from a send to the last poll it wakes. Each poll is a raw keep-alive HTTP connection, so the
// client side adds no connection limit of its own.

#include "zq_testing/local_backend.h"
#include "bench/percentile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <memory>
#include <vector>

using zq::testing::LocalBackend;
using zq::testing::TestUser;

namespace {

// Must stay even: the direct benchmark pairs each even index with the next one.
constexpr int kPolls = 500;

// Runs this thread's event loop, without which the clients' sockets would not report their data.
// Running into the limit gives no error, so a caller that cares must check again afterwards.
void pumpUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// One keep-alive connection carrying one request at a time.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        _socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        _socket.waitForConnected(5000);
        // The lambda keeps `this`, so a client must stay at its address; the scene therefore holds
        // clients through unique_ptr.
        QObject::connect(&_socket, &QTcpSocket::readyRead, [this] { read(); });
    }

    // Forgets the last answer before writing, so the earlier request must be finished: bytes still
    // to come from it would be taken for the new answer. `_revision` is kept on purpose, since the
    // next sync sends it back.
    void send(const QByteArray &method, const QByteArray &path, const QByteArray &token, const QByteArray &revision = {},
              const QByteArray &body = {})
    {
        _done = false;
        _status = 0;
        _buffer.clear();
        _headerEnd = -1;
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n";
        if (!revision.isEmpty())
            request += "X-ZQ-Revision: " + revision + "\r\n";
        if (!body.isEmpty())
            request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        // The empty line ends the head; without a body it also ends the request.
        request += "\r\n" + body;
        _socket.write(request);
        _socket.flush();
    }

    bool done() const { return _done; }
    int status() const { return _status; }
    QByteArray revision() const { return _revision; }
    qint64 doneAt() const { return _doneAt; }
    QByteArray body() const { return _body; }
    bool written() const { return _socket.bytesToWrite() == 0; }
    // Shared by all clients, so that a time taken at the sender can be subtracted from one taken
    // at a poll.
    static QElapsedTimer clock;

private:
    // An answer may arrive in pieces, so this can run several times for one answer. The head is
    // parsed once, when its empty line has come; after that only the length of the body is
    // awaited.
    void read()
    {
        _buffer += _socket.readAll();
        if (_headerEnd < 0) {
            _headerEnd = static_cast<int>(_buffer.indexOf("\r\n\r\n"));
            if (_headerEnd < 0)
                return;
            _contentLength = 0;
            // The second word of the status line is the code: "HTTP/1.1 200 OK" gives 200.
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off the values.
            const QList<QByteArray> lines = _buffer.left(_headerEnd).split('\n');
            _status = lines.value(0).split(' ').value(1).toInt();
            for (const QByteArray &line : lines) {
                // Header names are compared in lower case, but the value is cut from the original
                // line and keeps its case. 15 and 14 are the lengths of the two names with their
                // colons.
                const QByteArray lower = line.toLower();
                if (lower.startsWith("content-length:"))
                    _contentLength = line.mid(15).trimmed().toLongLong();
                else if (lower.startsWith("x-zq-revision:"))
                    _revision = line.mid(14).trimmed();
            }
        }
        // The 4 is the length of the empty line's mark: with a head of 90 bytes and a body of 10,
        // the answer is complete at 104. Without a Content-Length, the end of the head is the end
        // of the answer.
        if (_buffer.size() - _headerEnd - 4 < _contentLength)
            return;
        _body = _buffer.mid(_headerEnd + 4, _contentLength);
        _done = true;
        _doneAt = clock.nsecsElapsed();
    }

    QTcpSocket _socket;
    QByteArray _buffer;
    int _headerEnd = -1;
    qint64 _contentLength = 0;
    int _status = 0;
    bool _done = false;
    qint64 _doneAt = 0;
    QByteArray _revision;
    QByteArray _body;
};
QElapsedTimer RawClient::clock;

struct Poller {
    TestUser user;
    std::unique_ptr<RawClient> client;
};

// 500 registered users holding a sync each; `friends` says who is befriended.
struct Scene {
    // Declared first, so it is destroyed last: the clients close before their server goes.
    std::unique_ptr<LocalBackend> backend;
    std::vector<Poller> pollers;
    std::unique_ptr<RawClient> sender;

    // Sends a new sync for each index in `which`, with the revision from that client's last
    // answer. Those clients must have finished their previous poll.
    void arm(const std::vector<int> &which)
    {
        for (int i : which)
            pollers[i].client->send("GET", "/functions/v1/relay/v2/sync", pollers[i].user.accessToken.toUtf8(), pollers[i].client->revision());
        // Written means only that the bytes have left the socket's own buffer, not that the server
        // has read them, hence the pause that follows.
        pumpUntil([&] { return std::all_of(which.begin(), which.end(), [&](int i) { return pollers[i].client->written(); }); }, 5000);
        // Let the server take every request in before the clock starts.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Built on first use, dropped before the application object goes.
std::unique_ptr<Scene> gDirect;
std::unique_ptr<Scene> gCircle;

// Friendships and the circle are made before the first sync, so that the revision each client gets
// already covers them. Otherwise they could wake the polls that are armed later.
std::unique_ptr<Scene> makeScene(bool circle)
{
    auto scene = std::make_unique<Scene>();
    scene->backend = std::make_unique<LocalBackend>();
    LocalBackend &backend = *scene->backend;
    for (int i = 0; i < kPolls; ++i) {
        Poller poller;
        poller.user = backend.createRegisteredUser(QStringLiteral("Bench %1").arg(i));
        scene->pollers.push_back(std::move(poller));
    }
    if (circle) {
        // One owner, friends with everyone, and one circle of all 500.
        QJsonArray members;
        for (int i = 1; i < kPolls; ++i) {
            backend.makeFriends(scene->pollers[0].user, scene->pollers[i].user);
            members.append(scene->pollers[i].user.id);
        }
        // The request is made as user 0, who is therefore missing from the list of the other 499.
        backend.relay(scene->pollers[0].user, "PUT", QStringLiteral("v2/circles"),
                      {{QStringLiteral("id"), QStringLiteral("BENCH-CIRCLE")}, {QStringLiteral("name"), QStringLiteral("Everyone")},
                       {QStringLiteral("members"), members}});
    } else {
        for (int i = 0; i + 1 < kPolls; i += 2)
            backend.makeFriends(scene->pollers[i].user, scene->pollers[i + 1].user);
    }
    for (Poller &poller : scene->pollers) {
        poller.client = std::make_unique<RawClient>(backend.port());
        // Without a revision, this first sync is answered and not held; its answer brings the
        // revision that arm() needs.
        poller.client->send("GET", "/functions/v1/relay/v2/sync", poller.user.accessToken.toUtf8());
    }
    pumpUntil([&] { return std::all_of(scene->pollers.begin(), scene->pollers.end(), [](const Poller &p) { return p.client->done(); }); }, 60000);
    // The pollers' connections are taken up by held requests, so moments go out over one of their
    // own.
    scene->sender = std::make_unique<RawClient>(backend.port());
    return scene;
}

// `lastMs` has one value per round, the slowest poll; `eachMs` has one for every poll woken.
void report(benchmark::State &state, const std::vector<double> &lastMs, const std::vector<double> &eachMs)
{
    state.counters["median_ms"] = percentile(lastMs, 0.5);
    state.counters["p99_ms"] = percentile(lastMs, 0.99);
    state.counters["poll_median_ms"] = percentile(eachMs, 0.5);
    state.counters["poll_p99_ms"] = percentile(eachMs, 0.99);
}

// `target` brings the field that says where the moment goes, a recipient or a circle; the rest is
// the same for both.
QByteArray momentBody(const QString &id, const QJsonObject &target)
{
    QJsonObject body = target;
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("gesture"), QStringLiteral("hug"));
    body.insert(QStringLiteral("text"), QStringLiteral("Thinking of you"));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// 500 polls held by 250 pairs of friends; one direct moment wakes its sender's and recipient's.
void BM_DirectMomentAmong500HeldPolls(benchmark::State &state)
{
    // A reference to the global, so that a scene built here is found again if the library calls
    // this function once more.
    auto &scene = gDirect;
    if (!scene)
        scene = makeScene(false);
    RawClient::clock.start();
    std::vector<int> all(kPolls);
    std::iota(all.begin(), all.end(), 0);
    // All polls are armed once. After that, only the two woken in a round are armed again, and the
    // others go on waiting as load.
    scene->arm(all);
    std::vector<double> lastMs, eachMs;
    int round = 0;
    for (auto _ : state) {
        // Steps through the even indexes, so `from + 1` is always the friend: round 0 uses 0 and
        // 1, round 1 uses 2 and 3, and round 250 would start over.
        const int from = (2 * round) % kPolls;
        const std::vector<int> woken{from, from + 1};
        const Poller &sender = scene->pollers[from];
        // Taken before the request is written, so the measured time includes sending it.
        const qint64 sent = RawClient::clock.nsecsElapsed();
        scene->sender->send("POST", "/functions/v1/relay/v2/moments", sender.user.accessToken.toUtf8(), {},
                            momentBody(QStringLiteral("D-%1").arg(round), {{QStringLiteral("recipient"), scene->pollers[from + 1].user.id}}));
        pumpUntil([&] { return std::all_of(woken.begin(), woken.end(), [&](int i) { return scene->pollers[i].client->done(); }); }, 30000);
        qint64 last = 0;
        for (int i : woken) {
            const qint64 at = scene->pollers[i].client->doneAt() - sent;
            eachMs.push_back(at / 1e6);
            // The round lasts until the later of the two polls has its answer.
            last = std::max(last, at);
        }
        lastMs.push_back(last / 1e6);
        // With manual time, this value in seconds is what gets reported. 3,000,000 ns enter the
        // lists as 3 ms and go in here as 0.003 s.
        state.SetIterationTime(last / 1e9);
        // The sender's own answer must be in before the next round, because send() clears the
        // buffer and would mistake a late answer for the new one.
        pumpUntil([&] { return scene->sender->done(); }, 5000);
        state.PauseTiming();
        scene->arm(woken);
        state.ResumeTiming();
        ++round;
    }
    report(state, lastMs, eachMs);
}
BENCHMARK(BM_DirectMomentAmong500HeldPolls)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// 500 polls held by the members of one circle; one circle moment wakes all 500.
void BM_CircleMomentWakes500HeldPolls(benchmark::State &state)
{
    auto &scene = gCircle;
    if (!scene)
        scene = makeScene(true);
    RawClient::clock.start();
    std::vector<int> all(kPolls);
    std::iota(all.begin(), all.end(), 0);
    std::vector<double> lastMs, eachMs;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round wakes everyone, so all polls have to be armed again, not just two as in the
        // direct benchmark.
        scene->arm(all);
        state.ResumeTiming();
        // The sending member changes with each round. That member's own poll is held on another
        // connection and must wake too, which is why all 500 are expected.
        const Poller &sender = scene->pollers[round % kPolls];
        const qint64 sent = RawClient::clock.nsecsElapsed();
        scene->sender->send("POST", "/functions/v1/relay/v2/circle-moments", sender.user.accessToken.toUtf8(), {},
                            momentBody(QStringLiteral("C-%1").arg(round), {{QStringLiteral("circle"), QStringLiteral("BENCH-CIRCLE")}}));
        pumpUntil([&] { return std::all_of(all.begin(), all.end(), [&](int i) { return scene->pollers[i].client->done(); }); }, 60000);
        qint64 last = 0;
        int woken = 0;
        for (int i : all) {
            // A poll that is still waiting when the limit runs out has no time for this round. It
            // is left out here, and the count below then marks the run as failed.
            if (!scene->pollers[i].client->done())
                continue;
            ++woken;
            const qint64 at = scene->pollers[i].client->doneAt() - sent;
            eachMs.push_back(at / 1e6);
            last = std::max(last, at);
        }
        if (woken != kPolls)
            state.SkipWithError("not every poll was woken");
        lastMs.push_back(last / 1e6);
        state.SetIterationTime(last / 1e9);
        pumpUntil([&] { return scene->sender->done(); }, 5000);
        ++round;
    }
    report(state, lastMs, eachMs);
}
BENCHMARK(BM_CircleMomentWakes500HeldPolls)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The sockets and the event loop need an application object, which the library's ready-made
    // main function would not create.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // An option that the library does not know ends the program before any scene is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gDirect.reset();
    gCircle.reset();
    return 0;
}
