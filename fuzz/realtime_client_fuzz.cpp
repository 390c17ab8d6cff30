// Frames the realtime service sends the app, one per line, as the client's socket delivers them to a
// client with one subscribed party channel: replies to its joins and pushes (its first join is ref
// "1"), broadcasts, presence state and diffs, closes and errors. Each input gets a fresh client whose
// socket is marked open without a network, so runs stay independent and fast.

#include "fuzz/fuzz_support.h"
#include "zq_api/realtime_channel.h"
#include "zq_api/realtime_client.h"
#include "zq_core/virtual_time.h"

#include <QCoreApplication>
#include <QWebSocket>

#include <cstdlib>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    {
        VirtualTime time;
        // Port 9 on loopback: the socket is never let to connect; the harness says it did.
        RealtimeClient client(QStringLiteral("ws://127.0.0.1:9/realtime/v1"), QStringLiteral("key"), time);
        client.connectSocket();
        auto *socket = client.findChild<QWebSocket *>();
        if (!socket)
            std::abort();
        emit socket->connected();
        RealtimeChannelConfig config;
        config.presenceKey = QStringLiteral("ADA");
        RealtimeChannel *channel = client.channel(QStringLiteral("watch:party-1"), config);
        channel->onBroadcast(QStringLiteral("sync"), [](const QJsonObject &) {});
        channel->onPresenceSync([channel] { (void)channel->presence().state(); });
        channel->subscribe([](RealtimeStatus, const QString &) {});
        for (const QByteArray &line : input.split('\n'))
            emit socket->textMessageReceived(QString::fromUtf8(line));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
