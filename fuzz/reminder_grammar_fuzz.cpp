// A line typed into a chat box, read by the reminder grammar at a time and with friend names the
// input chooses: parseReminder never throws, and what it accepts lies at most 30 days ahead with a
// text of 1 to 100 units.

#include "fuzz/fuzz_support.h"
#include "zq_core/reminder_grammar.h"

#include <QTimeZone>

#include <cstdlib>

using namespace zq;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // First byte: which "now" (time zone with daylight saving, minute of the day); the text follows,
    // its lines after the first being the friends' names.
    if (size < 2)
        return 0;
    static const QList<QTimeZone> zones{QTimeZone::utc(), QTimeZone("Europe/Berlin"), QTimeZone("America/New_York"),
                                        QTimeZone("Pacific/Kiritimati")};
    const QTimeZone zone = zones[data[0] % zones.size()];
    const QDateTime now = QDateTime(QDate(2027, 3, 28), QTime(0, 0), zone).addSecs(qint64(data[1]) * 457);
    QStringList lines = fuzz::textOf(data + 2, size - 2).split(QLatin1Char('\n'));
    const QString text = lines.takeFirst();

    (void)isReminderCommand(text);
    const ReminderParse parsed = parseReminder(text, now, lines);
    if (const auto *request = std::get_if<ReminderRequest>(&parsed)) {
        if (request->text.isEmpty() || request->text.size() > 100 || request->at > now.addDays(30).addSecs(3600))
            std::abort();
        (void)reminderTime(request->at, now);
    }
    return 0;
}
