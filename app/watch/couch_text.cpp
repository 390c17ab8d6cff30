/*
 * Turns positions and file paths into text for people, and a text field back into a position. Each
 * function works on its arguments alone; startPosition() answers unusable text with none, and
 * fileTitle() falls back to a fixed title.
 */
#include "app/watch/couch_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace zq {

QString CouchText::clock(qint64 milliseconds)
{
    const qint64 seconds = qMax<qint64>(0, milliseconds / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString rest = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Minutes are padded only behind an hour: 65,000 ms gives 1:05, 3,725,000 ms gives 1:02:05.
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(rest);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
}

namespace {

// A whole number with an optional sign and nothing else; none when it does not fit.
std::optional<qint64> wholeNumber(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]+$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<qint64> CouchText::startPosition(const QString &field)
{
    const QStringList parts = field.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    // Milliseconds must fit too, so the seconds stay a thousandth of the largest number.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    qint64 seconds = 0;
    bool first = true;
    // Each part is added to sixty times the sum so far: 1:02:05 runs through 1, 62 and 3725. An
    // empty part is not a number, so an empty field gives none.
    for (const QString &part : parts) {
        const std::optional<qint64> value = wholeNumber(part.trimmed());
        if (!value)
            return std::nullopt;
        qint64 folded = 0;
        if (!first && __builtin_mul_overflow(seconds, qint64(60), &folded))
            return std::nullopt;
        if (__builtin_add_overflow(folded, *value, &seconds))
            return std::nullopt;
        // Checked on both sides because a part may carry a minus sign; the multiplication at the
        // end then cannot overflow.
        if (seconds > limit || seconds < -limit)
            return std::nullopt;
        first = false;
    }
    return seconds * 1000;
}

QString CouchText::fileTitle(const QString &path)
{
    static const QRegularExpression extension(QStringLiteral("\\.[\\p{L}\\p{N}]{2,4}$"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression separators(QStringLiteral("[._]+"));
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The extension goes while its dot is still there, before dots become spaces: My.Film_2.mkv
    // ends as My Film 2.
    name.remove(extension);
    name.replace(separators, QStringLiteral(" "));
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("A film") : name;
}

} // namespace zq
