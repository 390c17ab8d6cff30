/*
 * Words times for the chat and cuts peers' texts. Both time forms end in the same 12-hour clock
 * text, and the cuts count user-perceived characters, not QChars.
 */
#include "app/chats/chat_text.h"

#include "zq_core/text.h"

#include <array>

namespace zq {

namespace {

QString clock(const QTime &time)
{
    // Hours 0 and 12 both read as 12: 00:07 gives "12:07 am", 12:30 gives "12:30 pm" and 17:05
    // gives "5:05 pm".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + u':' + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) +
           (time.hour() < 12 ? QStringLiteral(" am") : QStringLiteral(" pm"));
}

} // namespace

QString ChatText::when(const QDateTime &at)
{
    static const std::array<const char *, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = at.date();
    // QDate counts months from 1 and the array from 0, so March (3) takes index 2; `at` must hold
    // a valid date.
    return QString::number(date.day()) + u' ' + QLatin1String(months[size_t(date.month() - 1)]) +
           QStringLiteral(", ") + clock(at.time());
}

QString ChatText::time(const QDateTime &at, const QDate &today)
{
    // A moment without a date reads as the epoch; it has no time worth showing.
    if (!at.isValid() || at.toSecsSinceEpoch() <= 0)
        return {};
    const QDate date = at.date();
    if (date == today)
        return clock(at.time());
    return QString::number(date.day()) + u'/' + QString::number(date.month()) + u' ' + clock(at.time());
}

QString ChatText::momentText(const QString &text)
{
    return graphemeCut(text, kMaxMomentText);
}

QString ChatText::name(const QString &name)
{
    return graphemeCut(name, kMaxName);
}

} // namespace zq
