// What the browser extension sends the bridge: each input one text message over a real loopback
// WebSocket. Whatever the tab says, the position and the length the room reads are never negative,
// and no seek the room hears lies outside the film.

#include "fuzz/fuzz_support.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_watch/browser_bridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

#include <cstdlib>

using namespace zq;

namespace {

const QString kExtension(32, QLatin1Char('a'));

struct Rig {
    VirtualTime time;
    BrowserBridge bridge{time, time, {0}, {kExtension}};
    QWebSocket client;
    bool answered = false;
    bool badAction = false;

    Rig()
    {
        if (!testing::runTask(bridge.start(), &time, {.quietMs = 0, .realLimitMs = 5000}))
            std::abort();
        QObject::connect(&client, &QWebSocket::pong, [this] { answered = true; });
        QObject::connect(&bridge, &BrowserBridge::action, [this](const BrowserAction &action) {
            if (action.position < 0)
                badAction = true;
            if (action.action == QLatin1String("seek") && bridge.duration() > 0 && action.position > bridge.duration())
                badAction = true;
        });
    }

    // Waits on the real loop, for at most a second.
    template <typename Done>
    void pump(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 1000)
                std::abort();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }

    void connect()
    {
        if (client.state() == QAbstractSocket::ConnectedState && bridge.connected())
            return;
        client.abort();
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(bridge.port()).arg(QLatin1String(BrowserBridge::path))));
        request.setRawHeader("Origin", "chrome-extension://" + kExtension.toLatin1());
        client.open(request);
        pump([this] { return client.state() == QAbstractSocket::ConnectedState && bridge.connected(); });
    }
};

Rig *rig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rig->connect();
    rig->answered = false;
    rig->client.sendTextMessage(fuzz::textOf(data, size));
    // The bridge answers the ping only after it has handled the message before it.
    rig->client.ping();
    rig->pump([] { return rig->answered; });
    const auto outOfFilm = [] {
        const qint64 length = rig->bridge.duration();
        return length < 0 || rig->bridge.position() < 0 || (length > 0 && rig->bridge.position() > length);
    };
    if (rig->badAction || outOfFilm())
        std::abort();
    // Two seconds on, a playing film's estimate has moved; it must stay in range too.
    rig->time.advance(2.0);
    if (outOfFilm())
        std::abort();
    return 0;
}
