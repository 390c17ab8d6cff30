// The friends, reminders and first-run logic worked out from the central state: tables of cases,
// with snapshots put in place as a sync would bring them.

#include "state_test_support.h"

#include "app/friends/add_friend_model.h"
#include "app/friends/circle_summary.h"
#include "app/friends/request_list.h"
#include "app/intro/intro_gate_model.h"
#include "app/intro/intro_pages.h"
#include "app/intro/name_suggestion.h"
#include "app/reminders/reminder_card_content.h"
#include "zq_core/prefs.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/character/look.h"

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::statetest;

namespace {

// Checks text rules, row lists and stored flags by calling the logic directly and comparing what
// it returns. Cases that depend on people build a Snapshot with snapshotWith, put it into a
// ScriptedState through AppStateTestAccess and then ask for names, bubbles, rows or card content.
// The snapshot has to be in place before the content is built, because the results are worked out
// from the state at that moment. The first-run case runs on MemoryPrefs and VirtualTime instead,
// so its delayed read happens when the test advances the clock.
const QString kMe = ScriptedState::kMe;
const QString kSam = ScriptedState::kFriend;
// An id that snapshotWith gives neither to the user nor to a friend. Lookups by it have to fall
// back on "someone", unless a request carries a record with this id itself.
const QString kGone = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

// An absent side is left out of the JSON altogether instead of going in as an empty object. That
// keeps two cases apart: a request with no person, and a request whose person has nothing but an
// id.
QJsonObject request(const QString &id, const QString &direction, std::optional<QJsonObject> sender,
                    std::optional<QJsonObject> recipient)
{
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("direction"), direction}};
    if (sender)
        json.insert(QStringLiteral("sender"), *sender);
    if (recipient)
        json.insert(QStringLiteral("recipient"), *recipient);
    return json;
}

// A snapshot built field by field, so records the reader would refuse can be put in place too.
Snapshot snapshotWith(QList<QJsonObject> requests, QList<QJsonObject> circles = {}, QList<QJsonObject> moments = {},
                      QMap<QString, QString> nicknames = {})
{
    // Robin is the user and Sam the one friend in each snapshot made here. The cases count on
    // these two names when they expect a nickname to replace one of them or an id to be unknown.
    Snapshot snapshot = snapshotOf(snapshotJson(profileJson(kMe, QStringLiteral("Robin")),
                                                {profileJson(kSam, QStringLiteral("Sam"))}));
    for (const QJsonObject &item : requests)
        snapshot.requests.append(FriendRequest(item));
    for (const QJsonObject &item : circles)
        snapshot.circles.append(FriendCircle(item));
    for (const QJsonObject &item : moments)
        snapshot.groupMoments.append(CircleMoment(item));
    // Nicknames are keyed by person id. Left at the default the map is empty, so people go by the
    // names in their profiles.
    snapshot.nicknames = std::move(nicknames);
    return snapshot;
}

// Going by the table, the text is cut at the first @, dots, underscores and dashes become spaces,
// the ends are trimmed and the first letter is raised. So "robin.lee@x" becomes "robin lee" and
// then "Robin lee", while "x@y@z" keeps just "x". A plus sign is not a separator, and text made of
// separators alone gives an empty suggestion.
TEST(NameSuggestion, SuggestsFromANameOrAnAddress)
{
    // The inputs are plain char strings read as UTF-8 in the loop below, so the source has to stay
    // UTF-8 for the accented and emoji rows to mean what they show.
    const struct {
        const char *text;
        QString suggestion;
    } cases[] = {
        {"robin.lee@x", QStringLiteral("Robin lee")},
        {"robin_lee", QStringLiteral("Robin lee")},
        {"a+b@x", QStringLiteral("A+b")},
        {"..--__", QString()},
        {"", QString()},
        {"  --sam--  ", QStringLiteral("Sam")},
        {"émile", QStringLiteral("Émile")},
        {"Already Named", QStringLiteral("Already Named")},
        {"x@y@z", QStringLiteral("X")},
        // Outside the basic plane: the whole letter is upper-cased, never half of its pair.
        {"𐐨ello", QStringLiteral("𐐀ello")},
        {"😀smile", QStringLiteral("😀smile")},
        {"👩‍💻dev", QStringLiteral("👩‍💻dev")},
    };
    // All rows share this one check, so the input is streamed into the failure message to tell
    // which row broke.
    for (const auto &c : cases)
        EXPECT_EQ(NameSuggestion::suggest(QString::fromUtf8(c.text)), c.suggestion) << c.text;
}

TEST(NameSuggestion, RefusesBlankAndLongNamesByUserPerceivedCharacters)
{
    // A blank name and a name that is too long get the same sentence, unlike circle names, which
    // have one for each.
    const QString error = QStringLiteral("Use a name of up to 32 characters.");
    // Three spaces are within the length limit, so this is refused for being blank once trimmed.
    EXPECT_EQ(NameSuggestion::problem(QStringLiteral("   ")), error);
    EXPECT_EQ(NameSuggestion::problem(QString(33, u'a')), error);
    // An empty optional means the name can be used; 32 is the last length that passes.
    EXPECT_EQ(NameSuggestion::problem(QString(32, u'a')), std::nullopt);
    // Each of these emoji takes two UTF-16 units, so 32 of them have a size() of 64. They pass
    // because the count is of characters as a reader sees them, which a check on size() would get
    // wrong.
    EXPECT_EQ(NameSuggestion::problem(QStringLiteral("😀").repeated(32)), std::nullopt);
    EXPECT_EQ(NameSuggestion::problem(QStringLiteral("😀").repeated(33)), error);
}

TEST(CircleSummary, TheNameCheckCountsUtf16UnitsAsTheFieldDoes)
{
    // A name made of spaces counts as no name at all and gets the sentence that asks for one, not
    // the one about length.
    EXPECT_EQ(CircleSummary::nameProblem(QStringLiteral("  ")), QStringLiteral("Give your circle a name."));
    EXPECT_EQ(CircleSummary::nameProblem(QString(33, u'x')), QStringLiteral("Use a name up to 32 characters."));
    // With its two spaces the text is 34 units long, and 32 without them. It passes, so trimming
    // comes before counting.
    EXPECT_EQ(CircleSummary::nameProblem(QStringLiteral(" ") + QString(32, u'x') + QStringLiteral(" ")), std::nullopt);
    // Sixteen emoji are 32 units; a seventeenth is over.
    EXPECT_EQ(CircleSummary::nameProblem(QStringLiteral("🌙").repeated(16)), std::nullopt);
    // Seventeen moons are 34 units. Just the presence of a problem is checked here, as the wording
    // for a name that is too long is pinned above.
    EXPECT_TRUE(CircleSummary::nameProblem(QStringLiteral("🌙").repeated(17)));
    // The user's id comes first and repeats are dropped: B, ME, B with ME as the user gives ME, B.
    EXPECT_EQ(CircleSummary::members(QStringLiteral("ME"), {QStringLiteral("B"), QStringLiteral("ME"), QStringLiteral("B")}),
              (QStringList{QStringLiteral("ME"), QStringLiteral("B")}));
}

TEST(CircleSummary, NamesMembersAndSendersAsTheUserKnowsThem)
{
    // The scripted state owns the AppState, so it has to stay alive as long as the reference taken
    // from it.
    ScriptedState scripted;
    AppState &state = *scripted.state;
    // The name is 13 units up to and including the owl, which counts as two, plus 40 letters: 53
    // in all, well over what is shown. The user's own id goes in upper-cased, and the members line
    // still has to leave the user out.
    const QJsonObject circle{{QStringLiteral("id"), QStringLiteral("C1")},
                             {QStringLiteral("name"), QStringLiteral("Night owls 🦉") + QString(40, u'o')},
                             {QStringLiteral("members"), QJsonArray{kMe.toUpper(), kSam, kGone}}};
    // The user as the sole member, for the wording used when nobody else is in the circle.
    const QJsonObject alone{{QStringLiteral("id"), QStringLiteral("C2")},
                            {QStringLiteral("name"), QStringLiteral("Me")},
                            {QStringLiteral("members"), QJsonArray{kMe}}};
    // The moments name their circle "c1" while the circle's id is "C1", so they are found only if
    // ids are compared without regard to case.
    auto moment = [](const QString &id, const QString &sender, double date, const QString &text) {
        return QJsonObject{{QStringLiteral("id"), id},   {QStringLiteral("circle"), QStringLiteral("c1")},
                           {QStringLiteral("sender"), sender}, {QStringLiteral("date"), date},
                           {QStringLiteral("gesture"), QStringLiteral("wave")}, {QStringLiteral("text"), text}};
    };
    // The moments go in with dates 20, 10 and 30, out of order on purpose, and Sam has a nickname
    // that should win over the profile name.
    AppStateTestAccess::setSnapshot(
        state, snapshotWith({}, {circle, alone},
                            {moment(QStringLiteral("m2"), kGone, 20, QStringLiteral("<b>hi</b>")),
                             moment(QStringLiteral("m1"), kSam, 10, QStringLiteral("x").repeated(200)),
                             moment(QStringLiteral("m3"), kMe, 30, QString())},
                            {{kSam, QStringLiteral("Sammy")}}));
    const FriendCircle owls(circle);
    // The 53 units are cut to 32, the same limit nameProblem puts on a new name.
    EXPECT_EQ(CircleSummary::name(owls).size(), 32);
    // The user is left out, Sam goes by the nickname, and kGone, whom the snapshot doesn't know,
    // becomes "someone" in lower case because it stands inside a sentence.
    EXPECT_EQ(CircleSummary::membersLine(state, owls), QStringLiteral("With Sammy, someone"));
    EXPECT_EQ(CircleSummary::membersLine(state, FriendCircle(alone)), QStringLiteral("Just you so far"));
    EXPECT_EQ(CircleSummary::peopleLine(FriendCircle(alone)), QStringLiteral("1 people"));
    // Sorted by date the order is m1 from Sam, m2 from the unknown sender and m3 from the user.
    // The empty text of m3 doesn't cost it its bubble, hence three.
    const QList<CircleSummary::Bubble> bubbles = CircleSummary::bubbles(state, owls);
    ASSERT_EQ(bubbles.size(), 3);
    EXPECT_FALSE(bubbles[0].mine);
    EXPECT_EQ(bubbles[0].who, QStringLiteral("Sammy"));
    // Sam's 200 letters are cut to 120.
    EXPECT_EQ(bubbles[0].text.size(), 120);
    // The same unknown person is "Someone" with a capital here, as the word stands alone above a
    // bubble.
    EXPECT_EQ(bubbles[1].who, QStringLiteral("Someone"));
    // The tags come back as ordinary characters, neither stripped nor escaped at this level, so
    // whatever draws the text has to show it as plain text.
    EXPECT_EQ(bubbles[1].text, QStringLiteral("<b>hi</b>"));
    EXPECT_TRUE(bubbles[2].mine);
    EXPECT_EQ(bubbles[2].who, QStringLiteral("You"));
}

TEST(RequestList, ShowsWhatItCanAndSkipsRequestsWithoutTheirPerson)
{
    ScriptedState scripted;
    AppState &state = *scripted.state;
    // Two thin records: one with an address but no name, and one with an id alone. They test the
    // order of fallbacks from name to address to "Someone".
    const QJsonObject nameless{{QStringLiteral("id"), kGone}, {QStringLiteral("email"), QStringLiteral("x@y.z")}};
    const QJsonObject nobody{{QStringLiteral("id"), kGone}};
    // An incoming request is shown by its sender and an outgoing one by its recipient. So r2 is
    // skipped for having no sender, and r4 is skipped because it carries just a sender although it
    // is outgoing. That leaves r1 coming in, and r3, r5 and r6 going out in that order.
    AppStateTestAccess::setSnapshot(
        state, snapshotWith({request(QStringLiteral("r1"), QStringLiteral("incoming"),
                                     profileJson(kSam, QStringLiteral("Sam")), std::nullopt),
                             request(QStringLiteral("r2"), QStringLiteral("incoming"), std::nullopt, std::nullopt),
                             request(QStringLiteral("r3"), QStringLiteral("outgoing"), std::nullopt, nameless),
                             request(QStringLiteral("r4"), QStringLiteral("outgoing"), nobody, std::nullopt),
                             request(QStringLiteral("r5"), QStringLiteral("outgoing"), std::nullopt, nobody),
                             request(QStringLiteral("r6"), QStringLiteral("outgoing"), std::nullopt,
                                     profileJson(kGone, QStringLiteral("🦊").repeated(40)))}));
    const RequestList list(state);
    // A fatal check, because the lines after it index into the list.
    ASSERT_EQ(list.incoming().size(), 1);
    EXPECT_EQ(list.incoming()[0].name, QStringLiteral("Sam"));
    EXPECT_EQ(list.incoming()[0].detail, QStringLiteral("wants to be friends"));
    ASSERT_EQ(list.outgoing().size(), 3);
    EXPECT_EQ(list.outgoing()[0].name, QStringLiteral("x@y.z"));
    EXPECT_EQ(list.outgoing()[1].name, QStringLiteral("Someone"));
    // Forty foxes are cut to 32, which is 64 UTF-16 units. The cut is counted in visible
    // characters, so no fox is split.
    EXPECT_EQ(list.outgoing()[2].name, QStringLiteral("🦊").repeated(32));
    EXPECT_EQ(list.outgoing()[0].detail, QStringLiteral("request sent"));
    // The gap parts the outgoing rows from the incoming ones above them. With nothing incoming it
    // has to be 0, as the second snapshot shows, or the block would start with an empty strip.
    EXPECT_EQ(list.gapAboveOutgoing(), 6);

    AppStateTestAccess::setSnapshot(state, snapshotWith({request(QStringLiteral("r3"), QStringLiteral("outgoing"),
                                                                 std::nullopt, nameless)}));
    const RequestList onlyOutgoing(state);
    EXPECT_TRUE(onlyOutgoing.incoming().isEmpty());
    EXPECT_EQ(onlyOutgoing.gapAboveOutgoing(), 0);
}

TEST(ReminderCardContent, ShowsWhoSetItAndNeverPassesSomeoneElseAsTheUser)
{
    ScriptedState scripted;
    AppState &state = *scripted.state;
    // A fixed instant, so the case doesn't depend on the day it is run.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // No sender at all means the user set the reminder, which differs from a sender who can't be
    // found.
    const Reminder own{QStringLiteral("me-1"), at, QStringLiteral("Stretch"), std::nullopt};
    // Sam's id is upper-cased here, so the sender has to be matched without regard to case.
    const Reminder fromSam{QStringLiteral("r-1"), at, QStringLiteral("Drink water"), kSam.toUpper()};
    const Reminder fromGone{QStringLiteral("r-2"), at, QStringLiteral("x").repeated(150), kGone};

    // Before the first snapshot: no one to show.
    ReminderCardContent before = ReminderCardContent::of(own, state);
    // Even the user's own figure needs a profile from a snapshot. The heading doesn't, so the card
    // can still be read.
    EXPECT_FALSE(before.figure);
    EXPECT_EQ(before.heading, QStringLiteral("⏰ Reminder"));

    AppStateTestAccess::setSnapshot(state, snapshotWith({}, {}, {}, {{kSam, QStringLiteral("Sammy")}}));
    const ReminderCardContent mine = ReminderCardContent::of(own, state);
    // Fatal, since the figure is dereferenced on the next line.
    ASSERT_TRUE(mine.figure);
    EXPECT_EQ(mine.figure->id(), kMe);
    EXPECT_EQ(mine.heading, QStringLiteral("⏰ Reminder"));
    const ReminderCardContent sams = ReminderCardContent::of(fromSam, state);
    ASSERT_TRUE(sams.figure);
    EXPECT_EQ(sams.figure->id(), kSam);
    EXPECT_EQ(sams.heading, QStringLiteral("⏰ Reminder from Sammy"));
    const ReminderCardContent unknown = ReminderCardContent::of(fromGone, state);
    // The sender is set but unknown. Falling back on the user's own figure would make a stranger's
    // reminder look like one's own, so no figure is given.
    EXPECT_FALSE(unknown.figure);
    EXPECT_EQ(unknown.heading, QStringLiteral("⏰ Reminder from someone"));
    // The text of 150 letters is cut to 100.
    EXPECT_EQ(unknown.text.size(), 100);
    // A cut never leaves half of a surrogate pair.
    const Reminder emoji{QStringLiteral("me-2"), at, QStringLiteral("a") + QStringLiteral("😀").repeated(60), std::nullopt};
    // The text is 1 + 60 × 2 = 121 units. The letter and 49 emoji fill 99 units, and the hundredth
    // would be the first half of the fiftieth emoji, so the cut steps back to 99.
    EXPECT_EQ(ReminderCardContent::of(emoji, state).text.size(), 99);
}

TEST(AddFriendModel, LinksCopiesAndHitsReadAsThePanelShowsThem)
{
    // The host is asked of AppState, so the expected links follow whatever site the build is set
    // to.
    const QString site = QStringLiteral("https://") + AppState::siteHost();
    EXPECT_EQ(AddFriendModel::friendLink(QStringLiteral("sam")), site + QStringLiteral("/?add=sam"));
    EXPECT_EQ(AddFriendModel::linkCopyText(QStringLiteral("sam")),
              QStringLiteral("Be my Vimbo Zorli friend 💌 ") + site + QStringLiteral("/?add=sam"));
    // Two spaces stand between the handle and the address; the panel's clipboard test expects the
    // same text.
    EXPECT_EQ(AddFriendModel::idCopyText(QStringLiteral("sam")),
              QStringLiteral("Add me on Vimbo Zorli: @sam  ") + site);
    // Outer spaces and the @ are dropped before searching. The next line shows that an @ in the
    // middle goes too, not just a leading one.
    EXPECT_EQ(AddFriendModel::searchTerm(QStringLiteral("  @sa ")), QStringLiteral("sa"));
    EXPECT_EQ(AddFriendModel::searchTerm(QStringLiteral("s@am")), QStringLiteral("sam"));

    // A hit without a name uses the handle as its title, so title and subtitle are then the same.
    const PersonResult nameless(QJsonObject{{QStringLiteral("id"), kSam}, {QStringLiteral("handle"), QStringLiteral("sam_1")}});
    EXPECT_EQ(AddFriendModel::hitTitle(nameless), QStringLiteral("@sam_1"));
    EXPECT_EQ(AddFriendModel::hitSubtitle(nameless), QStringLiteral("@sam_1"));
    // The name is 65 units long: a right-to-left override, which can reverse how the text after it
    // is drawn, then 4 and 60 letters. The title is held to 32.
    const PersonResult long_(QJsonObject{{QStringLiteral("id"), kSam},
                                         {QStringLiteral("name"), QString(QChar(0x202E)) + QStringLiteral("evil") + QString(60, u'n')},
                                         {QStringLiteral("handle"), QString(30, u'h')}});
    EXPECT_EQ(AddFriendModel::hitTitle(long_).size(), 32);
    // The @ and 20 letters of the handle make 21, so the limit on the handle doesn't count the
    // sign.
    EXPECT_EQ(AddFriendModel::hitSubtitle(long_).size(), 21);
}

TEST(IntroPages, TheLastPagePromisesOnlyWhatTheBuildDoes)
{
    // The argument chooses between a build whose windows show in screen shares and one whose
    // windows don't. Both lists are made here, so both wordings are checked on one machine.
    const QList<IntroPage> linux = IntroPages::pages(false);
    const QList<IntroPage> mac = IntroPages::pages(true);
    // Fatal, because the last page is read at index 6 below.
    ASSERT_EQ(linux.size(), 7);
    ASSERT_EQ(mac.size(), 7);
    EXPECT_EQ(linux[0].title, QStringLiteral("Welcome to Vimbo Zorli"));
    EXPECT_EQ(linux[6].title, QStringLiteral("Quiet when you need it"));
    // The body has to say outright that friends can be seen in a screen share, so that nobody
    // relies on a privacy this build doesn't give.
    EXPECT_EQ(linux[6].body, QStringLiteral("Work mode hides everything for a while when you need quiet. Floating friends "
                                            "can show in screen shares on this computer, so put them away before you share."));
    EXPECT_EQ(mac[6].title, QStringLiteral("Private when you share your screen"));
    // The build running this test is expected to be one without hiding from captures. A build that
    // does hide fails here.
    EXPECT_FALSE(IntroPages::hiddenFromCapturesHere());
    // A page names its character by text, so a misspelt name would otherwise be noticed only when
    // the page is drawn.
    for (const IntroPage &page : linux)
        EXPECT_TRUE(CharacterLook::knownCharacters().contains(page.character)) << page.character.toStdString();
}

TEST(IntroGateModel, ReadsOnceThenRemembersForGood)
{
    // Nothing stored and a stored false both mean the intro is still to be shown. They are
    // separate rows because only the first leaves the key out of the prefs.
    const struct {
        std::optional<bool> stored;
        bool seen;
    } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
    for (const auto &c : cases) {
        VirtualTime time;
        MemoryPrefs prefs;
        if (c.stored)
            prefs.setValue(IntroGateModel::seenKey(), *c.stored);
        IntroGateModel gate(prefs, time);
        // An empty optional means "not known yet", which differs from false: a caller that took it
        // for false could show the intro for a moment to someone who has already seen it.
        EXPECT_EQ(gate.seen(), std::nullopt) << "not yet read";
        // Advancing by zero runs what is already due without letting time pass, and the read is
        // among it.
        time.advance(0);
        // On an optional this checks that there is a value, not that the value is true; the next
        // line compares the value itself.
        ASSERT_TRUE(gate.seen());
        EXPECT_EQ(*gate.seen(), c.seen);
        gate.done();
        // The answer changes at once, with no need to advance the clock, and the next line shows
        // the pref is written by then too.
        EXPECT_EQ(gate.seen(), true);
        EXPECT_TRUE(prefs.boolean(IntroGateModel::seenKey()));
        // A second gate on the same prefs stands for the next start of the app. It has to find the
        // answer in the prefs, as it shares nothing else with the first gate but the clock.
        IntroGateModel again(prefs, time);
        time.advance(0);
        EXPECT_EQ(again.seen(), true) << "across a restart";
    }
}

} // namespace
