/*
 * Picks a ready-made answer for the user's last line and fits it to its length. The line is
 * lower-cased and tried against the topics in order; the first match supplies either its chat text
 * or its draft. Without a match, a chat falls back to a text for the mode and a draft to a plain
 * greeting. Names go in before the cut, so they count towards the limit. Nothing is remembered
 * between calls, so equal arguments give equal answers.
 */
#include "backend/zorli_replies.h"

#include "zq_core/text.h"

#include <QRegularExpression>
#include <QStringList>

namespace zq::backend {

namespace {

// `words` is pasted into a regular expression as it stands, so a special character in it would act
// as one. It must be lower case, because the line it is matched with is.
struct Topic {
    const char *words; // any of these, as the start of a word
    const char *chat;
    const char *draft; // "%1" is the addressee
};

// First match wins, so the more particular topics come first.
const Topic topics[] = {
    {"birthday|bday|anniversary",
     "Make it personal: a tiny surprise, a message that names something you love about them, and a silly gesture at midnight 🎂",
     "Happy birthday, %1! 🎂 Hope today is full of cake, hugs and everything you love."},
    {"sorry|fight|argu|mad at|upset with",
     "Start soft: say what you felt, not what they did wrong, and ask to talk when you're both calm. A real sorry beats a perfect one 💗",
     "Hey %1, I'm sorry about earlier. I care about you a lot. Can we talk soon? 💗"},
    {"cheer|sad|down|cry|lonely|bad day",
     "Send a silly gesture first, then ask how they really are and just listen. A small plan helps too: a walk, a snack or a song together 🐾",
     "Thinking of you, %1! Want to grab a snack and walk soon? My treat 🐾"},
    {"miss|far away|long distance",
     "Tell them plainly that you miss them, and plan one small thing to look forward to together, even a call at the same song 💌",
     "I miss you, %1! Let's plan a call this week, you pick the song 💌"},
    {"date|crush|like her|like him|ask out",
     "Keep it simple and kind: ask about something they love, listen well, and suggest one easy plan. Being yourself is the cute part 💗",
     "Hey %1! Want to get ice cream this weekend? I'd really like that 🍦"},
    {"thank|grateful",
     "A short thank-you that names the exact thing they did means a lot. Add a hug gesture and you're golden ✨",
     "Thank you so much, %1! What you did really made my day ✨"},
    {"hi|hello|hey|yo",
     "Hi hi! I'm Zorli 🐼 Ask me about friends, feelings or couples, or type @name hi to message a friend.",
     "Hey %1! Just wanted to say hi and send you a big hug 🤗"},
};

// Any mode other than "bf" and "gf" gets the last text.
const char *modeDefault(const QString &mode)
{
    if (mode == QLatin1String("bf"))
        return "Girlfriends usually love small, steady attention: remember the little things she says, plan something simple, and ask how her day really went 💗";
    if (mode == QLatin1String("gf"))
        return "Boyfriends usually love feeling appreciated: notice what he does, say thanks out loud, and share something fun together 💗";
    return "I'm listening! Tell me a little more about what's happening, and who it's about 🐾";
}

// Runs of white space become single spaces, and a text with fewer words comes back whole.
QString firstWords(const QString &text, int count)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).mid(0, count).join(QLatin1Char(' '));
}

} // namespace

QString ZorliReplies::reply(const QString &kind, const QString &mode, const QString &lastUserLine, const QString &name,
                            const QString &to)
{
    const QString said = lastUserLine.toLower();
    const Topic *topic = nullptr;
    // The word boundary stands only in front, so "argu" also finds "argued". Order decides between
    // topics: "thank you for the birthday cake" gets the birthday answer.
    for (const Topic &each : topics) {
        const QRegularExpression words(QStringLiteral("\\b(") + QString::fromUtf8(each.words) + QStringLiteral(")"));
        if (words.match(said).hasMatch()) {
            topic = &each;
            break;
        }
    }
    if (kind == QLatin1String("draft")) {
        // A blank addressee becomes "friend", so no draft is left with a gap.
        const QString who = to.trimmed().isEmpty() ? QStringLiteral("friend") : to.trimmed();
        const char *text = topic ? topic->draft : "Hey %1! Just wanted to say hi and send you a big hug 🤗";
        // Cut only once the name is in, since the name can push a draft over the limit: the
        // birthday draft has 78 units without it and 142 with a name of 64.
        return utf16Cut(QString::fromUtf8(text).arg(who), maxDraftChars);
    }
    QString text = QString::fromUtf8(topic ? topic->chat : modeDefault(mode));
    if (!name.trimmed().isEmpty())
        text = QStringLiteral("Hi %1! ").arg(firstWords(name, 1)) + text;
    return firstWords(text, maxWords);
}

} // namespace zq::backend
