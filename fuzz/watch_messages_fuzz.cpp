// What other members of a party send through the realtime channel: the playback and media records
// and the links they carry, and the channel's presence state and diffs.

#include "fuzz/fuzz_support.h"
#include "zq_api/realtime_presence.h"
#include "zq_watch/messages.h"

#include <QJsonObject>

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
    RealtimePresence presence;
    presence.awaitState();
    presence.syncDiff(payload.value(QStringLiteral("diff")).toObject());
    presence.syncState(payload.value(QStringLiteral("state")).toObject());
    presence.syncDiff(payload);
    (void)presence.state();
    return 0;
}
