/*
 * Loads the assistant's rules from JSON, builds the system prompt, prepares the turns to send and
 * tidies text. fromJson checks the limits, the canned replies and the patterns once and throws
 * ZorliRulesError on a bad value. The prompt lines stay in _data and are checked each time system
 * runs. normalized uses the loaded limits, while clean and limitWords work only on their
 * arguments.
 */
#include "zq_zorli/zorli_rules.h"

#include "zq_core/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace zq {

namespace {

// The range is checked before the cast, and 1e9 fits an int. Zero passes, but 1.5, -1 and the
// string "5" throw. A missing key throws too: it would convert to 0, but it is not a double.
int integerOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) || number < 0 || number > 1e9)
        throw ZorliRulesError(QStringLiteral("zorli.json: \"%1\" must be a whole number").arg(key));
    return static_cast<int>(number);
}

QJsonObject objectOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw ZorliRulesError(QStringLiteral("zorli.json: \"%1\" must be an object").arg(key));
    return value.toObject();
}

QString stringOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw ZorliRulesError(QStringLiteral("zorli.json: \"%1\" must be a string").arg(key));
    return value.toString();
}

// Compiling while the rules load makes a bad pattern fail there and not at its first match.
QRegularExpression patternOf(const QJsonObject &patterns, const QString &key)
{
    QRegularExpression pattern(stringOf(patterns, key), QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        throw ZorliRulesError(QStringLiteral("zorli.json: pattern \"%1\" does not compile").arg(key));
    pattern.optimize();
    return pattern;
}

} // namespace

ZorliRules ZorliRules::fromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ZorliRulesError(QStringLiteral("zorli.json is not a JSON object"));
    ZorliRules rules;
    rules._data = document.object();
    rules._wordLimit = integerOf(rules._data, QStringLiteral("wordLimit"));
    rules._draftWordLimit = integerOf(rules._data, QStringLiteral("draftWordLimit"));
    rules._maxTokens = integerOf(rules._data, QStringLiteral("maxTokens"));
    rules._maxTurns = integerOf(rules._data, QStringLiteral("maxTurns"));
    rules._maxChars = integerOf(rules._data, QStringLiteral("maxChars"));
    rules._directLimit = integerOf(rules._data, QStringLiteral("directLimit"));
    const QJsonObject replies = objectOf(rules._data, QStringLiteral("replies"));
    rules._crisis = stringOf(replies, QStringLiteral("crisis"));
    rules._secret = stringOf(replies, QStringLiteral("secret"));
    rules._topic = stringOf(replies, QStringLiteral("topic"));
    const QJsonObject patterns = objectOf(rules._data, QStringLiteral("patterns"));
    rules._crisisPattern = patternOf(patterns, QStringLiteral("crisis"));
    rules._offTopicPattern = patternOf(patterns, QStringLiteral("offTopic"));
    rules._secretPattern = patternOf(patterns, QStringLiteral("secretProbe"));
    return rules;
}

QString ZorliRules::system(bool draft, ZorliMode mode, const QString &name, const QString &to) const
{
    const QString limit = QString::number(draft ? _draftWordLimit : _wordLimit);
    const QJsonValue base = _data.value(QStringLiteral("base"));
    if (!base.isArray())
        throw ZorliRulesError(QStringLiteral("zorli.json: \"base\" must be a list of strings"));
    QStringList lines;
    for (const QJsonValue &line : base.toArray()) {
        if (!line.isString())
            throw ZorliRulesError(QStringLiteral("zorli.json: \"base\" must be a list of strings"));
        lines << line.toString().replace(QStringLiteral("{limit}"), limit);
    }
    const QJsonObject modes = objectOf(_data, QStringLiteral("modes"));
    const QJsonValue modeLine = modes.value(modeName(mode));
    // A mode without a line of its own is allowed and adds nothing. A line that is present must be
    // a string.
    if (!modeLine.isUndefined()) {
        if (!modeLine.isString())
            throw ZorliRulesError(QStringLiteral("zorli.json: a mode line must be a string"));
        lines << modeLine.toString();
    }
    // Both texts are read before the branch, so a missing one throws whichever kind of prompt is
    // asked for.
    const QString draftTask = stringOf(_data, QStringLiteral("draftTask"));
    const QString nameLine = stringOf(_data, QStringLiteral("nameLine"));
    if (draft) {
        QString task = draftTask;
        // The recipient goes in last, so a "{draftLimit}" inside that name stays as it was typed.
        task.replace(QStringLiteral("{draftLimit}"), QString::number(_draftWordLimit));
        task.replace(QStringLiteral("{to}"), to.isEmpty() ? QStringLiteral("their friend") : to);
        lines << task;
    } else if (mode == ZorliMode::chat && !name.isEmpty()) {
        lines << QString(nameLine).replace(QStringLiteral("{name}"), name);
    }
    return lines.join(QLatin1Char('\n'));
}

QList<ZorliTurn> ZorliRules::normalized(const QList<ZorliTurn> &turns) const
{
    // Keeps the newest turns: with 25 turns and a limit of 20, reading starts at index 5.
    const qsizetype from = turns.size() > _maxTurns ? turns.size() - _maxTurns : 0;
    QList<ZorliTurn> result;
    for (qsizetype i = from; i < turns.size(); ++i) {
        ZorliTurn turn{turns[i].role, utf16Cut(turns[i].text, _maxChars)};
        // The window may open in the middle of an exchange, so turns before its first user turn
        // are dropped.
        if (result.isEmpty() && turn.role != QLatin1String("user"))
            continue;
        // Neighbours with the same role become one turn, so the roles in the result alternate. The
        // length cut applies to each turn before the joining.
        if (!result.isEmpty() && result.last().role == turn.role)
            result.last().text += QLatin1Char('\n') + turn.text;
        else
            result << turn;
    }
    // The list must end with the user's words. User "a", user "b" and an assistant turn come out
    // as the single user turn "a\nb". Without any user turn the result is empty.
    while (!result.isEmpty() && result.last().role != QLatin1String("user"))
        result.removeLast();
    return result;
}

// The order matters. Fenced code goes first, because removing the marks would take away the
// backticks that delimit it. The marks go before the speaker label, which is only found at the
// start, and the label goes before the quotes it may hide. `**Zorli:** "Hi there"` becomes `Zorli:
// "Hi there"`, then `"Hi there"`, then `Hi there`.
QString ZorliRules::clean(const QString &text, int limit)
{
    static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression marks(QStringLiteral("[*_#>`~]"));
    static const QRegularExpression speaker(QStringLiteral("^\\s*(zorli|assistant)\\s*:\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression openQuote(QStringLiteral("^[\"\u201C]+"));
    static const QRegularExpression closeQuote(QStringLiteral("[\"\u201D]+$"));
    QString out = text;
    out.replace(fence, QStringLiteral(" "));
    out.remove(marks);
    out.remove(speaker);
    out = out.trimmed();
    out.remove(openQuote);
    out.remove(closeQuote);
    return limitWords(out.trimmed(), limit);
}

QString ZorliRules::limitWords(const QString &text, int limit)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    // A negative limit counts as zero, and any words at all then come out as a lone ellipsis.
    limit = std::max(0, limit);
    // Even a text within the limit is rejoined, so line breaks and repeated spaces become single
    // spaces.
    if (words.size() <= limit)
        return words.join(QLatin1Char(' '));
    const QString cut = words.mid(0, limit).join(QLatin1Char(' '));
    qsizetype end = -1;
    // Finds the last sentence end inside the cut, where end is the position of the mark itself. A
    // mark at the very end has no space after it and needs the separate test below.
    for (const char *mark : {". ", "! ", "? "})
        end = std::max(end, cut.lastIndexOf(QLatin1String(mark)));
    if (cut.endsWith(QLatin1Char('.')) || cut.endsWith(QLatin1Char('!')) || cut.endsWith(QLatin1Char('?')))
        end = cut.size() - 1;
    // Stops at a full sentence only if that keeps more than 40% of the cut. With a limit of 5,
    // "Hi. We could go out tomorrow" is cut to 19 characters with its mark at position 2. That is
    // below 7.6, so the result is "Hi. We could go out…".
    if (end >= 0 && double(end) > 0.4 * double(cut.size()))
        return cut.left(end + 1);
    static const QRegularExpression trailing(QStringLiteral("[,;:\\s]+$"));
    QString shortened = cut;
    // Drops a trailing comma or colon so that the ellipsis follows a word: "well," becomes
    // "well…".
    shortened.remove(trailing);
    return shortened + QChar(0x2026);
}

} // namespace zq
