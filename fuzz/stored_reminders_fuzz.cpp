// The user's stored reminders (preference "zq.reminders"), read the way the reminder centre loads
// them: std::invalid_argument for a bad entry, and a reminder reads back as written.

#include "app/services/reminder_center.h"
#include "fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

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
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    if (!document.isArray())
        return 0;
    for (const QJsonValue &entry : document.array()) {
        try {
            const Reminder reminder = Reminder::fromJson(entry);
            (void)reminderHeading(reminder, std::nullopt);
            const QJsonDocument written = QJsonDocument::fromJson(reminder.toJson().toJson());
            if (!(Reminder::fromJson(written.object()) == reminder))
                std::abort();
        } catch (const std::invalid_argument &) {
        }
    }
    return 0;
}
