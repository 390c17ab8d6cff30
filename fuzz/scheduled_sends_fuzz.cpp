// The stored scheduled sends of an account (preference "zq.scheduled." and the account), read the way
// ScheduledSends loads them: a bad entry is skipped, never the list, and a plan reads back as written.

#include "app/services/scheduled_sends.h"
#include "fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    if (!document.isArray())
        return 0;
    for (const QJsonValue &entry : document.array()) {
        const std::optional<ScheduledSend> plan = ScheduledSend::fromJson(entry);
        if (!plan)
            continue;
        const QJsonDocument written = QJsonDocument::fromJson(plan->toJson().toJson());
        if (ScheduledSend::fromJson(written.object()) != plan)
            std::abort();
    }
    return 0;
}
