// The chat's and the home screen's worked-out words, and the gesture stage's choices, from tables.

#include "app/chats/bubble_lines.h"
#include "app/chats/chat_text.h"
#include "app/chats/stage_play.h"
#include "app/home/home_text.h"
#include "app/state/app_state.h"
#include "zq_core/virtual_time.h"

#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Builds a moment from JSON, with the named arguments replacing fields of the same name in extra.
// A date of 0 leaves the field out altogether, which is how the tests get a moment without a date.
Moment moment(const QString &id, const QString &sender, const QString &gesture, double date = 1'800'000'000,
              QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("sender"), sender);
    extra.insert(QStringLiteral("recipient"), QStringLiteral("other"));
    extra.insert(QStringLiteral("gesture"), gesture);
    if (date != 0)
        extra.insert(QStringLiteral("date"), date);
    return Moment(extra);
}

} // namespace

// Below a minute the seconds are given; from 60 on only whole minutes count, rounded down, so 90
// is still "1 minute" and 150 is "2 minutes". The singular appears for exactly one minute.
TEST(HomeText, StayWordsThePopUpTime)
{
    const QList<std::pair<int, QString>> cases{{30, "30 seconds"}, {59, "59 seconds"}, {60, "1 minute"},
                                               {90, "1 minute"},   {150, "2 minutes"}, {600, "10 minutes"}};
    for (const auto &[seconds, words] : cases)
        EXPECT_EQ(HomeText::stay(seconds), words) << seconds;
}

TEST(ChatText, WhenAndTimeWordTheClock)
{
    const QDate day(2026, 3, 3);
    struct Case {
        QTime time;
        QString when;
        QString today;
    };
    // The hours just after midnight and just after noon are the awkward ones on a twelve-hour
    // clock: both read 12, and only am or pm tells them apart.
    const QList<Case> cases{{QTime(0, 10), "3 Mar, 12:10 am", "12:10 am"},
                            {QTime(12, 10), "3 Mar, 12:10 pm", "12:10 pm"},
                            {QTime(17, 5), "3 Mar, 5:05 pm", "5:05 pm"}};
    for (const Case &c : cases) {
        const QDateTime at(day, c.time);
        EXPECT_EQ(ChatText::when(at), c.when);
        EXPECT_EQ(ChatText::time(at, day), c.today);
        // Sent yesterday: the day and month come first.
        EXPECT_EQ(ChatText::time(at, day.addDays(1)), "3/3 " + c.today);
    }
    // "3/3" above reads the same either way round; 3 November as "3/11" proves that the day comes
    // before the month. The date also lies after the day passed in, so any other day gets its
    // date, not just an earlier one.
    EXPECT_EQ(ChatText::time(QDateTime(QDate(2026, 11, 3), QTime(9, 30)), day), "3/11 9:30 am");
}

TEST(ChatText, AMomentWithoutADateShowsNoTime)
{
    const Moment undated = moment("A", "me", "hug", 0);
    EXPECT_EQ(ChatText::time(undated.at(), QDate(2026, 3, 3)), "");
    // The sender "me" must match "ME", as ids are compared without regard to case. With no time to
    // show, the mark stands alone, without the separator that otherwise comes before it.
    const BubbleLines own = BubbleLines::of(undated, "ME", {}, QDate(2026, 3, 3));
    EXPECT_EQ(own.time, "Sent ✓");
}

TEST(ChatText, PeersTextsAreCutInUserPerceivedCharacters)
{
    // One character to the reader, but eight UTF-16 units: three emoji of two units each and two
    // joiners.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString long_;
    for (int i = 0; i < 130; ++i)
        long_ += family;
    // The limit is 120 such characters, here 960 units. Counting units instead would leave only 15
    // families, and a cut at another length could split one.
    EXPECT_EQ(ChatText::momentText(long_), long_.left(family.size() * 120));
    EXPECT_EQ(ChatText::name(QString(300, u'x')).size(), 32);
    EXPECT_EQ(ChatText::name("<b>Sam</b>"), "<b>Sam</b>"); // plain text: cut, never read as markup
}

TEST(HomeText, FriendLinkIsFoundAmongOtherWords)
{
    // The host is asked for and not written out, so the test holds for whichever site the app is
    // set to.
    const QString host = AppState::siteHost();
    // The link is picked out of the sentence: the scheme in front is dropped and the match ends at
    // the space.
    EXPECT_EQ(HomeText::friendLink("Add me! https://" + host + "/?add=sam_01 see you"),
              std::optional<QString>(host + "/?add=sam_01"));
    // The add field need not come first in the query, and the name keeps its @ and its capital as
    // typed.
    EXPECT_EQ(HomeText::friendLink("https://" + host + "/x?ref=1&add=@Sam.b"), std::optional<QString>(host + "/x?ref=1&add=@Sam.b"));
    EXPECT_FALSE(HomeText::friendLink("sam@example.com"));
    // A link of the right form is still refused when the name is only two letters long.
    EXPECT_FALSE(HomeText::friendLink("https://" + host + "/?add=ab"));
    EXPECT_FALSE(HomeText::friendLink(""));
}

TEST(HomeText, TooltipsWordTheSwitch)
{
    // The length of the stay is worded only while the switch is off. There, 90 seconds reads "1
    // minute", rounded down as in HomeText::stay.
    EXPECT_EQ(HomeText::alwaysOnTip("Sam", true, 90),
              "Sam is always on your screen. Turn off to see them only when they send something.");
    EXPECT_EQ(HomeText::alwaysOnTip("Sam", false, 90),
              "Sam pops up for 1 minute when they send something. Turn on to keep them on your screen.");
}

TEST(BubbleLines, SidesSparksAndTones)
{
    Catalogue catalogue = Catalogue::loadDefault();
    // Taken from the same instant as the moments, in local time, so they count as sent today in
    // whatever time zone the test runs.
    const QDate today = QDateTime::fromSecsSinceEpoch(1'800'000'000).date();
    const BubbleLines mine = BubbleLines::of(
        moment("1", "me-id", "wave", 1'800'000'000,
               {{"surprise", "lanterns"}, {"tone", "partner"}, {"text", "hi"}}),
        "ME-ID", catalogue, today);
    EXPECT_TRUE(mine.own);
    EXPECT_TRUE(mine.partner);
    // The title is read from the catalogue, so rewording it does not break the test, but the
    // default catalogue must go on holding "lanterns".
    EXPECT_EQ(mine.spark, "✧ " + catalogue.spark("lanterns")->title);
    EXPECT_TRUE(mine.time.endsWith(" · Sent ✓"));
    const BubbleLines theirs =
        BubbleLines::of(moment("2", "sam", "wave", 1'800'000'000, {{"surprise", "no-such-spark"}}), "ME-ID", catalogue, today);
    EXPECT_FALSE(theirs.own);
    // A spark that the catalogue does not know still gets a line, with a general word in place of
    // its title.
    EXPECT_EQ(theirs.spark, "✧ Spark");
    EXPECT_EQ(theirs.text, "");
    EXPECT_FALSE(theirs.time.contains("Sent"));
}

// The stage: what plays, on whom, and for how long, under virtual time.
class Stage : public ::testing::Test {
protected:
    // Comes before the play, which is built with it and must be destroyed first.
    VirtualTime time;
    Catalogue catalogue = Catalogue::loadDefault();
    StagePlay play{time, 5};
};

TEST_F(Stage, OpeningAChatNeverReplaysItsNewestMoment)
{
    // The first update for a friend only notes the newest moment as seen. Without that, an old hug
    // would play each time the chat is opened.
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    EXPECT_FALSE(play.gesture());
    EXPECT_EQ(play.lastSeen(), "1");
}

TEST_F(Stage, ANewMomentPlaysOnItsSenderForFiveSeconds)
{
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    // The id differs from the one last seen, so this moment plays. Its sender is written "Sam"
    // here and asked for as "SAM" and "sam" below: the case does not matter.
    play.update("sam", moment("2", "Sam", "wave"), catalogue);
    ASSERT_TRUE(play.gestureOf("SAM"));
    EXPECT_EQ(play.gestureOf("sam")->id, "wave");
    EXPECT_FALSE(play.gestureOf("me"));
    time.advance(4.9);
    EXPECT_TRUE(play.gesture());
    time.advance(0.2);
    EXPECT_FALSE(play.gesture());
}

TEST_F(Stage, ANewerMomentReplacesThePlayAndRestartsTheCount)
{
    // Opens the chat with no moments yet, so that the next update counts as new and is not taken
    // for the opening one.
    play.update("sam", std::nullopt, catalogue);
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    time.advance(3);
    play.update("sam", moment("2", "me", "hug"), catalogue);
    EXPECT_EQ(play.sender(), "ME");
    // Seven seconds in: the first play would have ended at 5, but the second began at 3 and runs
    // until 8. The old timer must not stop the new play.
    time.advance(4);
    EXPECT_TRUE(play.gestureOf("me"));
    time.advance(1.1);
    EXPECT_FALSE(play.gesture());
}

TEST_F(Stage, AnUnknownGestureIsRememberedAndPlaysNothingNew)
{
    play.update("sam", std::nullopt, catalogue);
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    time.advance(2);
    // The moment is marked as seen even though it cannot be played, and the hug keeps its own end,
    // 2 + 3.1 = 5.1 s after it began.
    play.update("sam", moment("2", "sam", "no-such-gesture"), catalogue);
    EXPECT_EQ(play.lastSeen(), "2");
    EXPECT_EQ(play.gesture()->id, "hug"); // runs on until its own timer ends
    time.advance(3.1);
    EXPECT_FALSE(play.gesture());
}

TEST_F(Stage, AnotherFriendStopsThePlayAtOnceAndDoesNotReplayTheirs)
{
    play.update("sam", std::nullopt, catalogue);
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    // A change of friend is treated as opening a chat: the hug stops together with its timer, and
    // the wave is noted as seen but not played.
    play.update("kim", moment("9", "kim", "wave"), catalogue);
    EXPECT_FALSE(play.gesture());
    EXPECT_EQ(play.lastSeen(), "9");
    EXPECT_EQ(time.pending(), 0);
}

TEST_F(Stage, OnlyTheNewestOfOneSyncPlays)
{
    play.update("sam", moment("1", "sam", "hug"), catalogue);
    // One sync brought 2 and 3: the chat hands the stage its newest.
    play.update("sam", moment("3", "sam", "wave"), catalogue);
    // The step from 1 to 3 is enough for the wave to play; the stage need not have been given 2.
    EXPECT_EQ(play.gesture()->id, "wave");
}
