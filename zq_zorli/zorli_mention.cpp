/*
 * Sorts a typed line by its first character: "/" begins a command and "@" a direct message, while
 * other text becomes a draft if it mentions a known friend and a question if not. Both mention
 * paths go through resolve, which ignores case and tries whole labels before prefixes. User
 * mistakes come back as a ProblemIntent with a ready line, and sending is left to the caller.
 */
#include "zq_zorli/zorli_mention.h"

namespace zq {

ZorliMention::ZorliMention(const ZorliRules &rules)
    : _directLimit(rules.directLimit())
    , _mention(QStringLiteral("(?<![\\w@])@([\\p{L}\\p{N}_-]+)"))
{
    _mention.optimize();
}

QString ZorliMention::firstWord(const QString &name)
{
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return space < 0 ? name : name.left(space);
}

ZorliIntent ZorliMention::parse(const QString &input, const QList<ZorliFriend> &friends) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return ProblemIntent{QStringLiteral("Type something first 💭")};

    if (text.startsWith(QLatin1Char('/'))) {
        qsizetype end = 0;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString word = text.left(end).toLower();
        // "/bf-advice she is sad" gives "/bf-advice" and "she is sad"; a bare command leaves the
        // rest empty, so nothing is asked.
        const QString rest = end < text.size() ? text.mid(end + 1).trimmed() : QString();
        for (ZorliMode mode : allZorliModes()) {
            if (word == modeCommand(mode))
                return CommandIntent{mode, rest};
        }
        if (word == QLatin1String("/help"))
            return HelpIntent{};
        return ProblemIntent{QStringLiteral("I don't know ") + word + QStringLiteral(" 🙈 Try /bf-advice, /gf-advice, /chat or /help.")};
    }

    if (text.startsWith(QLatin1Char('@'))) {
        // The same separators end the name and are stripped from both ends of the message:
        // "@annie,  see you!" gives "annie" and "see you!".
        auto stops = [](QChar c) { return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(';'); };
        qsizetype end = 1;
        while (end < text.size() && !stops(text.at(end)))
            ++end;
        const QString name = text.mid(1, end - 1);
        qsizetype from = end;
        qsizetype to = text.size();
        while (from < to && stops(text.at(from)))
            ++from;
        while (to > from && stops(text.at(to - 1)))
            --to;
        const QString message = text.mid(from, to - from);
        const Match match = resolve(name, friends);
        if (std::holds_alternative<NoMatch>(match))
            return ProblemIntent{QStringLiteral("I couldn't find @") + name + QStringLiteral(" in your friends 🙈")};
        if (const auto *several = std::get_if<Ambiguous>(&match))
            return ProblemIntent{QStringLiteral("Which one? ") + several->displayNames.join(QStringLiteral(" or ")) + QStringLiteral(" 💭")};
        const ZorliFriend &found = std::get<Found>(match).friendFound;
        if (message.isEmpty()) {
            return ProblemIntent{QStringLiteral("What should I tell ") + found.displayName + QStringLiteral("? Try “@") +
                                 firstWord(found.displayName) + QStringLiteral(" hi” 💌")};
        }
        // Sizes count UTF-16 units, so many emoji count as two. With a limit of 120, a size of 125
        // is reported as 5 too long.
        if (message.size() > _directLimit) {
            return ProblemIntent{QStringLiteral("That's %1 characters too long for a message (limit %2) ✂️")
                                     .arg(message.size() - _directLimit)
                                     .arg(_directLimit)};
        }
        return DirectIntent{found, message};
    }

    // The first mention that means exactly one friend decides. Unknown and ambiguous ones are
    // skipped without complaint, since here the "@" may be ordinary text.
    auto mentions = _mention.globalMatch(text);
    while (mentions.hasNext()) {
        const Match match = resolve(mentions.next().captured(1), friends);
        if (const auto *found = std::get_if<Found>(&match))
            return DraftIntent{found->friendFound};
    }
    return AskIntent{text};
}

ZorliMention::Match ZorliMention::resolve(const QString &typed, const QList<ZorliFriend> &friends) const
{
    const QString name = typed.toLower();
    if (name.isEmpty())
        return NoMatch{};
    // "Ann Lee" with the alias "Annie" gives "ann lee", "ann" and "annie" twice; repeats do no
    // harm because labels are only searched.
    auto labelsOf = [](const ZorliFriend &person) {
        QStringList labels;
        QStringList names{person.displayName};
        names += person.aliases;
        for (const QString &each : names) {
            labels << each.toLower() << firstWord(each).toLower();
        }
        return labels;
    };
    auto pick = [](const QList<const ZorliFriend *> &found) -> Match {
        if (found.isEmpty())
            return NoMatch{};
        if (found.size() == 1)
            return Found{*found.first()};
        QStringList names;
        for (const ZorliFriend *person : found)
            names << person->displayName;
        return Ambiguous{names};
    };
    QList<const ZorliFriend *> exact;
    for (const ZorliFriend &person : friends) {
        if (labelsOf(person).contains(name))
            exact << &person;
    }
    // A whole match wins over prefixes: with separate friends Ann and Annie, "ann" means Ann. Two
    // friends who both match whole are still ambiguous.
    if (!exact.isEmpty())
        return pick(exact);
    QList<const ZorliFriend *> prefix;
    for (const ZorliFriend &person : friends) {
        const QStringList labels = labelsOf(person);
        if (std::any_of(labels.begin(), labels.end(), [&](const QString &label) { return label.startsWith(name); }))
            prefix << &person;
    }
    return pick(prefix);
}

} // namespace zq
