/*
 * Checks how a typed line becomes an intent, and how a name after "@" finds a friend. The parse
 * tests go through describe(), which flattens the intent variant into one line of text, so that a
 * table can compare kind, friend and message at once. The resolve tests call the matcher directly
 * and look at which alternative it returns. Both use the shipped rules, so the expected texts
 * depend on the limits in that file.
 */
#include "shipped_rules.h"
#include "zq_zorli/zorli_mention.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

// The names overlap on purpose: "an" begins Ann Lee, Anna and Anton, while "ann" is a whole word
// of the first and only the start of the second. Bobby and Mimi can be reached only through the
// alias list.
const QList<ZorliFriend> friends{
    {"id-ann", "Ann Lee", {"ann"}},
    {"id-anna", "Anna", {""}},
    {"id-bo", "Bo Sky", {"Bobby"}},
    {"id-zoe", "Zoë", {""}},
    {"id-mia", "Mia-Rose", {"Mimi"}},
    {"id-anton", "Anton", {""}},
};

// A short, comparable description of an intent.
QString describe(const ZorliIntent &intent)
{
    if (const auto *p = std::get_if<ProblemIntent>(&intent))
        return "problem: " + p->message;
    if (const auto *a = std::get_if<AskIntent>(&intent))
        return "ask: " + a->text;
    if (const auto *d = std::get_if<DraftIntent>(&intent))
        return "draft: " + d->friendToWrite.id;
    if (const auto *d = std::get_if<DirectIntent>(&intent))
        return "direct: " + d->friendToWrite.id + " " + d->message;
    // The space stays even when no text follows, so a bare "/bf-advice" is expected as "command:
    // bf " with a trailing space.
    if (const auto *c = std::get_if<CommandIntent>(&intent))
        return "command: " + modeName(c->mode) + " " + c->text;
    return "help";
}

} // namespace

TEST(ZorliMention, ParseTable)
{
    const ZorliMention parser(zq::testing::shippedRules());
    // One message exactly at the limit of 120 and one a single character over it, which must be
    // refused with an excess of 1.
    const QString full = QString(120, 'x');
    const QString over = QString(121, 'x');
    struct Case {
        QString text;
        QString expected;
    };
    // A line that starts with "@" must resolve or be a problem, but a mention further in is passed
    // over when it is unknown or ambiguous: "@nobody and @an and @Zoë" drafts to Zoë. A letter,
    // digit or underscore right before the "@" makes it plain text, as in "x@ann"; the "é" in
    // "é@ann" does not. Separators around a direct message go, but its own "!" stays.
    const QList<Case> cases{
        {"   \n ", "problem: Type something first 💭"},
        {"/BF-Advice  what now? ", "command: bf what now?"},
        {"/bf-advice", "command: bf "},
        {"/gf-advice", "command: gf "},
        {"/Chat", "command: chat "},
        {"/help me please", "help"},
        {"/remind me at 5 to call", "problem: I don't know /remind 🙈 Try /bf-advice, /gf-advice, /chat or /help."},
        {"/WHAT", "problem: I don't know /what 🙈 Try /bf-advice, /gf-advice, /chat or /help."},
        {"@ hi", "problem: I couldn't find @ in your friends 🙈"},
        {"@nobody hi", "problem: I couldn't find @nobody in your friends 🙈"},
        {"@ann hi", "direct: id-ann hi"},
        {"@Ann", "problem: What should I tell Ann Lee? Try “@Ann hi” 💌"},
        {"@an hi", "problem: Which one? Ann Lee or Anna or Anton 💭"},
        {"@bobby, see you soon!;: ", "direct: id-bo see you soon!"},
        {"@bo: hey", "direct: id-bo hey"},
        {"@mimi;hey", "direct: id-mia hey"},
        {"@Zoë hi", "direct: id-zoe hi"},
        {"@zoë hi", "direct: id-zoe hi"},
        {"@ann " + full, "direct: id-ann " + full},
        {"@ann " + over, "problem: That's 1 characters too long for a message (limit 120) ✂️"},
        {"what should I tell @bo for her birthday?", "draft: id-bo"},
        {"what about @nobody and @an and @Zoë?", "draft: id-zoe"},
        {"x@ann hi there", "ask: x@ann hi there"},
        {"@@ann hey", "problem: I couldn't find @@ann in your friends 🙈"},
        {"mail me at a_@ann or 9@bo", "ask: mail me at a_@ann or 9@bo"},
        {"é@ann wants a note", "draft: id-ann"},
        {"ask @nobody or @an", "ask: ask @nobody or @an"},
        {"  how do I cheer up a friend?  ", "ask: how do I cheer up a friend?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(parser.parse(c.text, friends)), c.expected) << c.text.toStdString();
}

TEST(ZorliMention, ResolvePrefersExactOverPrefix)
{
    const ZorliMention parser(zq::testing::shippedRules());
    // Gives an empty id for anything but a single match, so it can't tell an unknown name from an
    // ambiguous one; the ambiguous cases below look at the variant itself.
    auto found = [&](const QString &name) {
        const auto match = parser.resolve(name, friends);
        const auto *f = std::get_if<ZorliMention::Found>(&match);
        return f ? f->friendFound.id : QString();
    };
    EXPECT_EQ(found("ann"), "id-ann");   // exact first word of "Ann Lee", only the start of "Anna"
    EXPECT_EQ(found("ANNA"), "id-anna");
    EXPECT_EQ(found("ann lee"), "id-ann");
    EXPECT_EQ(found("ant"), "id-anton");
    EXPECT_EQ(found("bob"), "id-bo");    // prefix of the alias
    EXPECT_EQ(found(""), "");
    const auto both = parser.resolve("an", friends);
    ASSERT_TRUE(std::holds_alternative<ZorliMention::Ambiguous>(both));
    EXPECT_EQ(std::get<ZorliMention::Ambiguous>(both).displayNames, QStringList({"Ann Lee", "Anna", "Anton"}));
    // Two friends with the same first name are both exact matches.
    const QList<ZorliFriend> twins{{"1", "Ann Lee", {}}, {"2", "Ann Park", {}}};
    // Being exact does not break a tie: both twins match "ann" by their first word, so the user is
    // asked, with the full names.
    const auto twin = parser.resolve("ann", twins);
    ASSERT_TRUE(std::holds_alternative<ZorliMention::Ambiguous>(twin));
    EXPECT_EQ(describe(parser.parse("@ann hi", twins)), "problem: Which one? Ann Lee or Ann Park 💭");
}
