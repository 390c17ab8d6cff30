/*
 * Turns one typed line into a due time, a text and perhaps a friend, by cutting away what it has
 * understood. parseReminder() collapses blanks, takes out the "@name" and the command word, then
 * looks for a relative time and, failing that, a clock time; what remains becomes the text. Each
 * step either goes on or gives a problem that ends the parse with its message. The helpers keep no
 * state between calls, and each result stays in the zone of the `now` passed in.
 */
#include "zq_core/reminder_grammar.h"

#include "zq_core/text.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

using RE = QRegularExpression;

// 2,592,000 seconds. relativeTime() and parseReminder() both check against it, and kTooFar spells
// the same limit out for the user.
constexpr double kMaxAheadSeconds = 30 * 86'400.0;

const QString kNoWhen =
    QStringLiteral(R"(Say when, like "/reminder in 10 minutes stretch" or "/reminder at 3 pm call mom".)");
const QString kBadTime = QStringLiteral("That time does not look right.");
const QString kTooFar = QStringLiteral("Reminders can be up to 30 days ahead.");

// Without Unicode properties PCRE's \s, \w, \d and \b are ASCII, as the grammar wants.
const RE &commandPattern()
{
    static const RE re(QStringLiteral(R"((^|\s)/remind(er)?\b)"), RE::CaseInsensitiveOption);
    return re;
}

QString collapseSpaces(QString text)
{
    static const RE spaces(QStringLiteral(R"(\s+)"));
    return text.replace(spaces, QStringLiteral(" ")).trimmed();
}

// The pattern must be anchored with ^, since everything up to the end of the match is dropped,
// including what stands before it.
QString removeLeading(const QString &text, const RE &pattern)
{
    const auto m = pattern.match(text);
    return m.hasMatch() ? text.mid(m.capturedEnd(0)).trimmed() : text;
}

bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

QString firstUpper(const QString &text)
{
    // The upper case is taken per character, not per string: QString::toUpper() may lengthen a
    // text ("ß" becomes "SS") and so break the 100-unit limit already applied by the caller.
    if (text.isEmpty())
        return text;
    // A character beyond 16 bits fills two units and has to be changed as one.
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) {
        const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(text.at(0), text.at(1)));
        return QString::fromUcs4(&upper, 1) + text.mid(2);
    }
    return text.at(0).toUpper() + text.mid(1);
}

// The same instant in the time specification of `like`. A fixed offset has to be handed over
// separately, while a named zone works out its own offset for that instant.
QDateTime fromEpochLike(qint64 ms, const QDateTime &like)
{
    if (like.timeSpec() == Qt::TimeZone)
        return QDateTime::fromMSecsSinceEpoch(ms, like.timeZone());
    return QDateTime::fromMSecsSinceEpoch(ms, like.timeSpec(), like.timeSpec() == Qt::OffsetFromUTC ? like.offsetFromUtc() : 0);
}

// A wall-clock time on a calendar day, in the zone of `like`.
QDateTime wallClock(const QDateTime &like, QDate day, QTime time)
{
    const QDateTime dt = like.timeSpec() == Qt::TimeZone
        ? QDateTime(day, time, like.timeZone())
        : QDateTime(day, time, like.timeSpec(), like.timeSpec() == Qt::OffsetFromUTC ? like.offsetFromUtc() : 0);
    if (dt.isValid())
        return dt;
    // The time was skipped when the clocks went forward: it comes as much later as they jumped.
    const qint64 naive = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    // `naive` reads the wall clock as if it were UTC; a day earlier lies before the jump in any
    // case, so this is the old offset. Example: clocks go from 2:00 to 3:00, UTC+1 to UTC+2. 2:30
    // minus the old hour is 1:30 UTC, which shows as 3:30.
    const int offsetBefore = fromEpochLike(naive - 86'400'000, like).offsetFromUtc();
    return fromEpochLike(naive - qint64(offsetBefore) * 1000, like);
}

// The line without its "@name". With a problem set, the text is empty and the parse stops.
struct Recipient {
    QString text;
    std::optional<QString> friendName;
    std::optional<QString> problem;
};

Recipient findRecipient(const QString &text, const QStringList &friendNames)
{
    // Only the first '@' is looked at; a later one stays in the text.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, std::nullopt, std::nullopt};
    const QString before = text.left(at);
    const QString rest = text.mid(at + 1);

    // Longest first, so that "Sam Lee" is tried before "Sam".
    QStringList names;
    // An empty name would be a prefix of everything and match an '@' with only a blank after it.
    for (const QString &name : friendNames) {
        if (!name.isEmpty())
            names.append(name);
    }
    // The stable sort keeps the given order among names of equal length, so of "Sam" and "SAM" the
    // first listed wins.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : names) {
        if (rest.size() < name.size() || !rest.startsWith(name, Qt::CaseInsensitive))
            continue;
        // The name must end here: "@Samuel" does not mean the friend "Sam".
        if (rest.size() > name.size() && isAsciiWordChar(rest.at(name.size())))
            continue;
        // Gives the name as listed, not as typed, so the caller can look it up again.
        return {(before + rest.mid(name.size())).trimmed(), name, std::nullopt};
    }

    static const RE wordPattern(QStringLiteral(R"(^[^\s/]+)"));
    // Reached only when no friend fits, so a friend who is really called "Me" comes before the
    // user's own "@me". The word stops at a '/', which may begin the command.
    const QString word = wordPattern.match(rest).captured(0);
    if (word.toLower() == QLatin1String("me"))
        return {(before + rest.mid(word.size())).trimmed(), std::nullopt, std::nullopt};
    if (word.isEmpty())
        return {{}, std::nullopt, QStringLiteral("Add a friend's name after @.")};
    return {{}, std::nullopt, QStringLiteral("No friend called \"%1\". Use a friend's name after @.").arg(word)};
}

// Has three outcomes: a time with the phrase it was read from, a problem, or neither, which means
// that no time was found and the next reader may try.
struct When {
    std::optional<QDateTime> at;
    QString phrase;
    std::optional<QString> problem;
};

When relativeTime(const QString &body, const QDateTime &now)
{
    static const RE pattern(QStringLiteral(R"(\bin (an?|half an|\d+(?:\.\d+)?) ?([a-z]+)\b)"), RE::CaseInsensitiveOption);
    static const QHash<QString, int> units{
        {QStringLiteral("s"), 1},       {QStringLiteral("sec"), 1},     {QStringLiteral("secs"), 1},
        {QStringLiteral("second"), 1},  {QStringLiteral("seconds"), 1}, {QStringLiteral("m"), 60},
        {QStringLiteral("min"), 60},    {QStringLiteral("mins"), 60},   {QStringLiteral("minute"), 60},
        {QStringLiteral("minutes"), 60}, {QStringLiteral("h"), 3600},   {QStringLiteral("hr"), 3600},
        {QStringLiteral("hrs"), 3600},  {QStringLiteral("hour"), 3600}, {QStringLiteral("hours"), 3600},
        {QStringLiteral("d"), 86400},   {QStringLiteral("day"), 86400}, {QStringLiteral("days"), 86400},
    };
    const auto m = pattern.match(body);
    if (!m.hasMatch())
        return {};
    // An unknown unit is no error: "in a box" gives an empty result, and parseReminder() goes on
    // to clockTime().
    const auto unit = units.constFind(m.captured(2).toLower());
    if (unit == units.constEnd())
        return {};
    const QString amountText = m.captured(1).toLower();
    const double amount = amountText == QLatin1String("half an")                                   ? 0.5
        : (amountText == QLatin1String("a") || amountText == QLatin1String("an")) ? 1.0
                                                                                   : amountText.toDouble();
    // "in 1.5 hours" gives 1.5 * 3600 = 5400 seconds; "in 31 days" gives 2,678,400 and is over the
    // limit.
    const double seconds = amount * unit.value();
    // Checked before the conversion: an amount too large for a date must not overflow.
    if (!(seconds <= kMaxAheadSeconds))
        return {std::nullopt, {}, kTooFar};
    // This is elapsed time: "in 1 day" means 24 hours, even across a daylight-saving change.
    // Rounding to milliseconds keeps fractions such as 0.5 seconds.
    return {now.addMSecs(std::llround(seconds * 1000.0)), m.captured(0), std::nullopt};
}

When clockTime(const QString &body, const QDateTime &now)
{
    // A time must be followed by a blank or the end, so "at 9." stays text. A marker is the
    // exception: "9 am." and "9 am," are morning times, the punctuation goes with the phrase, and a
    // marker once seen is never given up for the bare hour (which would read "9" as 9 pm).
    static const RE pattern(
        QStringLiteral(R"(\b(tomorrow )?(?:at )?(noon|midnight|(\d{1,2})(?::(\d{2}))?(?: ?(am|pm|a\.m\.|p\.m\.)(?![A-Za-z0-9_]))?+)(?(5)[^\sA-Za-z0-9_]*)(?= |$))"),
        RE::CaseInsensitiveOption);
    // Goes through the matches in order, because an early number may belong to the text: in "take
    // 2 pills at 9" the "2" is passed over and "at 9" is read.
    auto it = pattern.globalMatch(body);
    while (it.hasNext()) {
        const auto m = it.next();
        const bool tomorrow = m.hasCaptured(1) && !m.captured(1).isEmpty();
        const QString time = m.captured(2).toLower();
        QString marker = m.captured(5);
        // Dots are removed so that "p.m." and "pm" compare equal below.
        marker.remove(QLatin1Char('.'));
        marker = marker.toLower();
        // A bare number ("take 2 pills") or a bare "midnight" is no time.
        if (!m.captured(0).toLower().contains(QLatin1String("at ")) && !tomorrow && marker.isEmpty() && time != QLatin1String("noon"))
            continue;

        const QDate today = now.date();
        int hour = 0;
        int minute = 0;
        if (time == QLatin1String("noon")) {
            hour = 12;
        } else if (time != QLatin1String("midnight")) {
            hour = m.captured(3).toInt();
            minute = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
            // Two digits can hold up to 99, and QTime would be invalid beyond these limits. With a
            // marker the hour must also be 1 to 12, so "13 pm" is refused.
            if (hour > 23 || minute > 59)
                return {std::nullopt, {}, kBadTime};
            if (!marker.isEmpty()) {
                if (hour < 1 || hour > 12)
                    return {std::nullopt, {}, kBadTime};
                // The remainder turns 12 into 0 first: "12 am" gives 0, "12 pm" gives 12 and "3
                // pm" gives 15.
                hour = hour % 12 + (marker == QLatin1String("pm") ? 12 : 0);
            } else if (!tomorrow && hour <= 12) {
                // "at 9" is the next 9 o'clock, morning or evening.
                const int base = hour % 12;
                // With `now` at 10:00, "at 9" tries 9:00, which is past, and takes 21:00. At 22:00
                // both are past, and the line after the loop gives 9:00 tomorrow.
                for (int h : {base, base + 12}) {
                    const QDateTime candidate = wallClock(now, today, QTime(h, minute));
                    if (candidate > now)
                        return {candidate, m.captured(0), std::nullopt};
                }
                return {wallClock(now, today.addDays(1), QTime(base, minute)), m.captured(0), std::nullopt};
            }
        }
        // Left for this point are noon, midnight, marked times, hours from 13 and anything with
        // "tomorrow", where a bare "9" stays 9 in the morning.
        const QDate day = tomorrow ? today.addDays(1) : today;
        QDateTime at = wallClock(now, day, QTime(hour, minute));
        // The next calendar day, not 24 hours: on a daylight-saving day those differ by an hour.
        if (at <= now)
            at = wallClock(now, day.addDays(1), QTime(hour, minute));
        return {at, m.captured(0), std::nullopt};
    }
    return {};
}

} // namespace

bool isReminderCommand(const QString &text)
{
    return commandPattern().match(text.trimmed()).hasMatch();
}

ReminderParse parseReminder(const QString &typed, const QDateTime &now, const QStringList &friendNames)
{
    // The name comes out first, so that words or digits in it are not read as a time and do not
    // end up in the reminder's text.
    const Recipient recipient = findRecipient(collapseSpaces(typed), friendNames);
    if (recipient.problem)
        return ReminderProblem{*recipient.problem};

    QString text = recipient.text;
    // The match includes the blank before the command, so one blank is put back to keep the words
    // on both sides apart.
    if (const auto m = commandPattern().match(text); m.hasMatch())
        text.replace(m.capturedStart(0), m.capturedLength(0), QStringLiteral(" "));
    static const RE remindWords(QStringLiteral(R"(^remind (me|us|her|him|them)\b)"), RE::CaseInsensitiveOption);
    const QString body = removeLeading(text.trimmed(), remindWords);

    When when = relativeTime(body, now);
    if (!when.at && !when.problem)
        when = clockTime(body, now);
    if (when.problem)
        return ReminderProblem{*when.problem};
    if (!when.at)
        return ReminderProblem{kNoWhen};
    if (now.msecsTo(*when.at) > qint64(kMaxAheadSeconds) * 1000)
        return ReminderProblem{kTooFar};

    // The phrase was captured from this same body with its upper and lower case kept, so a plain
    // search finds it.
    QString words = body;
    if (const qsizetype phraseAt = words.indexOf(when.phrase); phraseAt >= 0)
        words.replace(phraseAt, when.phrase.size(), QStringLiteral(" "));
    static const RE firstConnector(QStringLiteral(R"(^(that|to|about|for|:|-|,)\s+)"), RE::CaseInsensitiveOption);
    static const RE secondConnector(QStringLiteral(R"(^(that|to|about)\s+)"), RE::CaseInsensitiveOption);
    // Two passes clear a pair: "in 10 minutes, to stretch" leaves ", to stretch", then "to
    // stretch", then "stretch". Both patterns need a blank after the connector, so "today" is not
    // cut.
    words = removeLeading(removeLeading(collapseSpaces(words), firstConnector), secondConnector);
    if (words.isEmpty())
        words = QStringLiteral("Reminder");
    return ReminderRequest{*when.at, firstUpper(utf16Cut(words, 100)), recipient.friendName};
}

QString reminderTime(const QDateTime &at, const QDateTime &now)
{
    // Both dates must be read in the zone of `now`, or "today" and "tomorrow" could be off by a
    // day.
    const QDateTime local = fromEpochLike(at.toMSecsSinceEpoch(), now);
    // Hours 0 and 12 both show as 12: 0:05 reads "12:05 am" and 13:05 reads "1:05 pm".
    const int hour = local.time().hour();
    const QString clock = QStringLiteral("%1:%2 %3")
                              .arg(hour % 12 == 0 ? 12 : hour % 12)
                              .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
                              .arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    const QDate day = local.date();
    if (day == now.date())
        return clock;
    // Calendar days, not 24 hours, so a daylight-saving day still reads "tomorrow".
    if (day == now.date().addDays(1))
        return QStringLiteral("tomorrow ") + clock;
    return QStringLiteral("%1/%2 %3").arg(day.day()).arg(day.month()).arg(clock);
}

} // namespace zq
