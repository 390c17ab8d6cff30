// What other members of a party send through the realtime channel: each message as a member's sync
// engine receives it, the playback and media records and the links they carry, and the channel's
// presence state and diffs.

#include "fuzz/fuzz_support.h"
#include "zq_api/realtime_presence.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_watch/clock.h"
#include "zq_watch/messages.h"
#include "zq_watch/sync.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdlib>
#include <stdexcept>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    (void)isPlayableLink(text);
    (void)streamingService(text);

    const std::optional<QJsonValue> decoded = fuzz::jsonOf(bytes);
    if (!decoded || !decoded->isObject())
        return 0;
    const QJsonObject payload = decoded->toObject();
    if (const auto playback = Playback::fromJson(payload)) {
        (void)playback->positionAt(1800000000000);
        (void)playback->toJson();
        (void)playback->isNewerThan(Playback{});
    }
    if (const auto media = WatchMedia::fromJson(payload)) {
        (void)media->service();
        (void)media->toJson();
        (void)media->sameLengthAs(5400000);
    }
    {
        VirtualTime time;
        ServerClock clock(time);
        WatchSync sync(clock, QStringLiteral("ADA"), [](const OrderedJson &) {});
        sync.start();
        try {
            testing::runTask(sync.receive(payload), &time, {.quietMs = 0, .realLimitMs = 900});
        } catch (const std::runtime_error &) {
            // A message whose handling never ends within the limit shows as a hang of the harness.
            std::abort();
        }
        QCoreApplication::processEvents();
    }
    RealtimePresence presence;
    presence.awaitState();
    presence.syncDiff(payload.value(QStringLiteral("diff")).toObject());
    presence.syncState(payload.value(QStringLiteral("state")).toObject());
    presence.syncDiff(payload);
    (void)presence.state();
    return 0;
}
