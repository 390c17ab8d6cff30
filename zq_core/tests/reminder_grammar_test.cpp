/*
 * Pins down the small language of typed reminders. parseReminder takes the typed line, the current
 * time and the friends' names, and gives either a request with moment, text and optional friend,
 * or a problem with a message for the user. isReminderCommand tells whether a line contains the
 * command at all, and reminderTime writes a due moment back in short form. Current time is passed
 * in, so every row has one fixed answer. The tables are the specification: when a rule changes,
 * neighbouring rows show what else moved.
 */
#include "zq_core/reminder_grammar.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// A named zone keeps the expected moments independent of the machine's own zone, and its clock
// changes are used further down.
const QTimeZone berlin("Europe/Berlin");

QDateTime at(QDate day, QTime time) { return QDateTime(day, time, berlin); }

// The worked examples' Tuesday.
const QDate tue(2025, 6, 10);
// Namespace-scope objects in one file are initialised in order of definition, so this has to stay
// below tue.
const QDate wed = tue.addDays(1);
// The awkward entries are deliberate test input: an empty name that must not match a bare "@", a
// name that begins another one, and a duplicate.
const QStringList friends{"", "Sam", "Sam Lee", "Sam"};

// Turns either outcome into text for failure messages, so a row that gets the wrong alternative
// still shows what was parsed.
std::string describe(const ReminderParse &result)
{
    if (const auto *p = std::get_if<ReminderProblem>(&result))
        return "problem: " + p->message.toStdString();
    // The variant's other alternative was returned above, so this get cannot throw for the two
    // outcomes handled here.
    const auto &r = std::get<ReminderRequest>(result);
    return "request at " + r.at.toString(Qt::ISODateWithMs).toStdString() + " text «" + r.text.toStdString() + "» for "
        + r.friendName.value_or("(me)").toStdString();
}

} // namespace

TEST(ReminderGrammar, UnderstandsEveryAcceptedForm)
{
    // Rows that stop after the text use the defaults below: no friend, 10:00 and the shared names.
    struct Case {
        const char *typed;
        QDateTime due;
        QString text;
        std::optional<QString> friendName = std::nullopt;
        QTime now = QTime(10, 0);
        QStringList names = friends;
    } cases[] = {
        // The worked table, a Tuesday at 10:00.
        {"/remind in 10 minutes stretch", at(tue, {10, 10}), "Stretch"},
        {"/reminder in 1.5 hours check the oven", at(tue, {11, 30}), "Check the oven"},
        {"/remind in an hour call back", at(tue, {11, 0}), "Call back"},
        {"/remind in half an hour tea", at(tue, {10, 30}), "Tea"},
        {"/remind in 45s test", at(tue, {10, 0, 45}), "Test"},
        {"/reminder at 3 pm call mom", at(tue, {15, 0}), "Call mom"},
        {"/remind 7:30pm gym", at(tue, {19, 30}), "Gym"},
        {"/remind at 9 meds", at(tue, {21, 0}), "Meds"},
        {"/remind at 11:15 standup", at(tue, {11, 15}), "Standup"},
        {"/remind at 18:45 dinner", at(tue, {18, 45}), "Dinner"},
        {"/remind tomorrow at 9 water the plants", at(wed, {9, 0}), "Water the plants"},
        {"/remind tomorrow 7 run", at(wed, {7, 0}), "Run"},
        {"/remind noon lunch", at(tue, {12, 0}), "Lunch"},
        {"/remind at midnight lights off", at(wed, {0, 0}), "Lights off"},
        {"/remind @Sam Lee in 2 hours to call me", at(tue, {12, 0}), "Call me", "Sam Lee"},
        {"/remind @me at 5 pm yoga", at(tue, {17, 0}), "Yoga"},
        {"/remind in 5 min - to feed the cat", at(tue, {10, 5}), "Feed the cat"},
        {"/remind in 20 min", at(tue, {10, 20}), "Reminder"},
        // Edge cases.
        {"/remind me in 10 minutes to stretch", at(tue, {10, 10}), "Me to stretch"},
        {"/remind remind me in 10 minutes to stretch", at(tue, {10, 10}), "Stretch"},
        {"/remind in 5 min at 3 pm call", at(tue, {10, 5}), "At 3 pm call"},
        {"/remind at 3 p.m. call", at(tue, {15, 0}), "Call"},
        {"/remind at 12", at(wed, {0, 0}), "Reminder", std::nullopt, QTime(13, 0)},
        {"/remind at 0:30", at(tue, {12, 30}), "Reminder"},
        {"/remind tomorrow at 3", at(wed, {3, 0}), "Reminder"},
        {"/remind at 9 tomorrow call mom", at(tue, {21, 0}), "Tomorrow call mom"},
        {"/remind tomorrow at midnight", at(wed, {0, 0}), "Reminder"},
        {"/remind in 0 minutes ping", at(tue, {10, 0}), "Ping"},
        {"/remind in 30 days", at(tue.addDays(30), {10, 0}), "Reminder"},
        {"/remind @sam in 1 h hi", at(tue, {11, 0}), "Hi", "Sam"},
        {"/remind @Sam, at 8 pm dinner", at(tue, {20, 0}), "Dinner", "Sam"},
        {"/remind @me in 1 h x", at(tue, {11, 0}), "X", "me", QTime(10, 0), {"Sam", "me"}},
        {"/remind take 2 pills at 8 pm", at(tue, {20, 0}), "Take 2 pills"},
        {"  /REMIND   IN 10 MINUTES   Stretch  ", at(tue, {10, 10}), "Stretch"},
        {"say hi /Reminder in 1 h", at(tue, {11, 0}), "Say hi"},
        {"/remind in 1 hr : about the call", at(tue, {11, 0}), "The call"},
        {"/remind in 1 hr for: the call", at(tue, {11, 0}), "For: the call"},
        {"/remind at 7 am", at(wed, {7, 0}), "Reminder"},
        {"/remind at 12 am", at(wed, {0, 0}), "Reminder"},
        {"/remind at 12 pm", at(tue, {12, 0}), "Reminder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The names are a parameter because one row adds a friend called "me".
        const auto result = parseReminder(QString::fromUtf8(c.typed), at(tue, c.now), c.names);
        const auto *request = std::get_if<ReminderRequest>(&result);
        // ASSERT leaves the test here, since the lines below dereference the pointer.
        ASSERT_NE(request, nullptr) << describe(result);
        EXPECT_EQ(request->at, c.due) << describe(result);
        EXPECT_EQ(request->text, c.text);
        // Compares optionals, so "no friend" differs from an empty name.
        EXPECT_EQ(request->friendName, c.friendName);
    }
}

TEST(ReminderGrammar, ExplainsWhatItCouldNotUnderstand)
{
    // The messages are compared in full, because users see them as they are.
    const QString noWhen = R"(Say when, like "/reminder in 10 minutes stretch" or "/reminder at 3 pm call mom".)";
    const QString badTime = "That time does not look right.";
    // The limit is inclusive: exactly 30 days is accepted in the table above, 30.5 is refused
    // here.
    const QString tooFar = "Reminders can be up to 30 days ahead.";
    const QString addName = "Add a friend's name after @.";
    struct Case {
        const char *typed;
        QString message;
    } cases[] = {
        {"/remind in 5 min mail bob@home", R"(No friend called "home". Use a friend's name after @.)"},
        {"/remind @Samuel in 1 h", R"(No friend called "Samuel". Use a friend's name after @.)"},
        {"/remind @Sammy! at 5 pm", R"(No friend called "Sammy!". Use a friend's name after @.)"},
        {"/remind @ in 5 min", addName},
        {"/remind in 5 min @", addName},
        {"/remind @/remind in 5 min", addName},
        {"/remind at 25:00 x", badTime},
        {"/remind at 9:60 x", badTime},
        {"/remind at 13 pm x", badTime},
        {"/remind at 0 am x", badTime},
        {"/remind in 2 weeks in 5 min x", noWhen},
        {"/remind in half a day x", noWhen},
        {"/remind at 3:5 call", noWhen},
        {"/remind tomorrow call mom", noWhen},
        {"/remind call mom", noWhen},
        {"/remind", noWhen},
        {"/remind in 30.5 days", tooFar},
        {"/remind in 31 days", tooFar},
        {"/remind in 999999999999 days", tooFar},
        {"/remind in 99999999999999999999999999999999999999 s", tooFar},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Now is 10:00 for each row, so the 30-day limit falls on 10 July at 10:00.
        const auto result = parseReminder(QString::fromUtf8(c.typed), at(tue, {10, 0}), friends);
        const auto *problem = std::get_if<ReminderProblem>(&result);
        ASSERT_NE(problem, nullptr) << describe(result);
        EXPECT_EQ(problem->message, c.message);
    }
}

TEST(ReminderGrammar, AMarkerFollowedByPunctuationIsStillTheMarker)
{
    // At 10:00 a morning time has passed and comes tomorrow; read without its marker "9" would be
    // 9 pm today, which is the mistake this guards against.
    struct Case {
        const char *typed;
        // Rows without a day leave the two fields below at their defaults, and these are not
        // looked at.
        std::optional<QDate> day; // none: no time at all
        QTime due = {};
        QString text = {};
    } cases[] = {
        {"/remind call mom at 9 am.", wed, {9, 0}, "Call mom"},
        {"/remind call mom at 9 am,", wed, {9, 0}, "Call mom"},
        {"/remind call mom at 9am.", wed, {9, 0}, "Call mom"},
        {"/remind call mom at 9 a.m.", wed, {9, 0}, "Call mom"},
        {"/remind call mom at 9 a.m.,", wed, {9, 0}, "Call mom"},
        {"/remind call mom at 9 am!", wed, {9, 0}, "Call mom"},
        {"/remind at 9 am, call mom", wed, {9, 0}, "Call mom"},
        {"/remind at 9 am! call mom", wed, {9, 0}, "Call mom"},
        {"/remind me at 6 am.", wed, {6, 0}, "Me"},
        {"/remind at 9 am.", wed, {9, 0}, "Reminder"},
        {"/remind at 9 pm.", tue, {21, 0}, "Reminder"},
        {"/remind 7:30pm. gym", tue, {19, 30}, "Gym"},
        {"/remind at 3pm, call", tue, {15, 0}, "Call"},
        {"/remind tomorrow at 9 pm, call mom", wed, {21, 0}, "Call mom"},
        // Neighbours that must not change: a bare number before punctuation is no time, and a
        // word that merely starts with a marker is no marker.
        {"/remind call mom at 9.", std::nullopt},
        {"/remind at 9, call mom", std::nullopt},
        {"/remind at 9 amazing", tue, {21, 0}, "Amazing"},
        {"/remind at 9 am call mom", wed, {9, 0}, "Call mom"},
    };
    const QString noWhen = R"(Say when, like "/reminder in 10 minutes stretch" or "/reminder at 3 pm call mom".)";
    // Running the same rows in two zones shows that the answer follows the zone of now and not one
    // fixed zone.
    for (const char *zoneName : {"Europe/Berlin", "America/New_York"}) {
        const QTimeZone zone(zoneName);
        // Without zone data on the machine the zone is invalid, and every row after it would fail
        // with a misleading message.
        ASSERT_TRUE(zone.isValid()) << zoneName;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zoneName) + " " + c.typed);
            const auto result = parseReminder(QString::fromUtf8(c.typed), QDateTime(tue, {10, 0}, zone), friends);
            if (!c.day) {
                const auto *problem = std::get_if<ReminderProblem>(&result);
                ASSERT_NE(problem, nullptr) << describe(result);
                EXPECT_EQ(problem->message, noWhen);
                // Nothing more to compare: the refusal was the expected outcome.
                continue;
            }
            const auto *request = std::get_if<ReminderRequest>(&result);
            ASSERT_NE(request, nullptr) << describe(result);
            EXPECT_EQ(request->at, QDateTime(*c.day, c.due, zone)) << describe(result);
            // QDateTime equality compares moments and ignores the zone, so the clock reading is
            // checked on its own.
            EXPECT_EQ(request->at.toTimeZone(zone).time(), c.due);
            EXPECT_EQ(request->text, c.text);
        }
    }
}

TEST(ReminderGrammar, LongTextIsCutToHundredUnitsWithoutSplittingACharacter)
{
    const QDateTime now = at(tue, {10, 0});
    // The text is 150 units long; its first letter is upper-cased and 99 more are kept, 100 in
    // all. The empty name list shows that friends are not needed.
    const auto plain = std::get<ReminderRequest>(parseReminder("/remind in 1 h " + QString(150, 'x'), now, {}));
    EXPECT_EQ(plain.text, "X" + QString(99, 'x'));

    // The 100th unit would be the first half of an emoji: the cut keeps 99 units.
    const QString words = QString(99, 'a') + QString::fromUtf8("😀") + "bbb";
    // The emoji takes units 100 and 101, so a plain cut at 100 would leave half a surrogate pair.
    const auto emoji = std::get<ReminderRequest>(parseReminder("/remind in 1 h " + words, now, {}));
    EXPECT_EQ(emoji.text, "A" + QString(98, 'a'));

    // This letter is a surrogate pair, so upper-casing the first QChar alone would leave it
    // unchanged.
    const auto first = std::get<ReminderRequest>(parseReminder(QString::fromUtf8("/remind in 1 h 𐐨 stays one letter"), now, {}));
    EXPECT_EQ(first.text, QString::fromUtf8("𐐀 stays one letter")); // an upper-cased letter outside the BMP
}

TEST(ReminderGrammar, ClockTimesKeepTheirWallClockTimeAcrossDaylightSaving)
{
    // Berlin moves from 02:00 CET to 03:00 CEST on 30 March and back from 03:00 to 02:00 on 26 October 2025.
    const QDateTime saturdayBeforeSpring = at({2025, 3, 29}, {10, 0});
    // Adding 24 hours to Saturday 10:00 would give 11:00 on the spring Sunday and 09:00 on the
    // autumn one, so the "tomorrow at 10 am" rows catch day arithmetic done in seconds. 02:30 does
    // not exist on the spring Sunday and moves on by the missing hour to 03:30. At 22:00 both 9:00
    // and 21:00 have passed, so "9" is the next morning.
    struct Case {
        QDateTime now;
        const char *typed;
        QDateTime due;
    } cases[] = {
        {saturdayBeforeSpring, "/remind at 9 am run", at({2025, 3, 30}, {9, 0})},
        {saturdayBeforeSpring, "/remind tomorrow at 10 am run", at({2025, 3, 30}, {10, 0})},
        {saturdayBeforeSpring, "/remind at 9 run", at({2025, 3, 29}, {21, 0})},
        {saturdayBeforeSpring, "/remind at 2:30 am run", at({2025, 3, 30}, {3, 30})}, // skipped by the clocks
        {at({2025, 3, 30}, {22, 0}), "/remind at 9 run", at({2025, 3, 31}, {9, 0})},
        {at({2025, 10, 25}, {10, 0}), "/remind at 9 am run", at({2025, 10, 26}, {9, 0})},
        {at({2025, 10, 25}, {10, 0}), "/remind tomorrow at 10 am run", at({2025, 10, 26}, {10, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto result = parseReminder(c.typed, c.now, {});
        const auto *request = std::get_if<ReminderRequest>(&result);
        ASSERT_NE(request, nullptr) << describe(result);
        EXPECT_EQ(request->at, c.due) << describe(result);
        // Equal moments could still be given in another zone; this also requires the same clock
        // reading.
        EXPECT_EQ(request->at.time(), c.due.time()); // the wall clock, not 24 hours on
    }
    // Confirms that the rows really cross the change: 23 hours on the clock, less the skipped one.
    EXPECT_EQ(saturdayBeforeSpring.secsTo(at({2025, 3, 30}, {9, 0})), 22 * 3600);

    // A local-time now gives a local-time reminder.
    const QDateTime local(tue, QTime(10, 0));
    const auto request = std::get<ReminderRequest>(parseReminder("/remind in 10 minutes stretch", local, {}));
    EXPECT_EQ(request.at, local.addSecs(600));
    // The equality above would also accept the same moment in UTC, so the kind of time is checked
    // separately.
    EXPECT_EQ(request.at.timeSpec(), Qt::LocalTime);
}

TEST(ReminderGrammar, RecognisesTheCommandWord)
{
    // The command must begin the text or follow white space, and no letter or underscore may come
    // after it, so "/remind!" counts while "/reminders", "/remind_me" and "x/remind" do not. Case
    // is ignored.
    struct Case {
        const char *text;
        bool command;
    } cases[] = {
        {"/remind!", true},          {"say hi /Reminder", true}, {"/reminders", false}, {"/remindme", false},
        {"x/remind", false},         {"  /REMIND  ", true},      {"/reminder", true},   {"hi\t/remind x", true},
        {"/remind_me", false},       {"remind me", false},       {"", false},           {"/remind in 5 min", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isReminderCommand(QString::fromUtf8(c.text)), c.command) << c.text;
}

TEST(ReminderGrammar, DueTimesReadShortlyRelativeToToday)
{
    const QDateTime now = at(tue, {10, 0});
    // Today shows the time alone, the next calendar day adds "tomorrow", and other days, past ones
    // included, show day/month without leading zeros. Hour 0 reads as 12 am. Days are counted by
    // calendar, not by hours: on 26 October, 0:30 to 23:30 lasts 24 hours and is still today.
    // Wednesday 00:05 in Berlin is Tuesday 22:05 in UTC, so the last row fails if the due time is
    // not first moved to the zone of now.
    struct Case {
        QDateTime due;
        QDateTime now;
        QString text;
    } cases[] = {
        {at(tue, {0, 5}), now, "12:05 am"},
        {at(tue, {12, 0}), now, "12:00 pm"},
        {at(tue, {0, 30}), now, "12:30 am"},
        {at(tue, {9, 5}), now, "9:05 am"},
        {at(tue, {23, 59}), now, "11:59 pm"},
        {at(wed, {0, 5}), now, "tomorrow 12:05 am"},
        {at(wed, {21, 0}), now, "tomorrow 9:00 pm"},
        {at({2025, 12, 24}, {9, 0}), now, "24/12 9:00 am"},
        {at(tue.addDays(-1), {9, 0}), now, "9/6 9:00 am"},
        // Calendar days on the days the clocks change.
        {at({2025, 3, 30}, {9, 0}), at({2025, 3, 29}, {10, 0}), "tomorrow 9:00 am"},
        {at({2025, 10, 27}, {9, 0}), at({2025, 10, 26}, {10, 0}), "tomorrow 9:00 am"},
        {at({2025, 10, 26}, {23, 30}), at({2025, 10, 26}, {0, 30}), "11:30 pm"},
        // The same moment given in another zone is read in the zone of now.
        {at(wed, {0, 5}).toUTC(), now, "tomorrow 12:05 am"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reminderTime(c.due, c.now), c.text) << c.due.toString(Qt::ISODate).toStdString();
}
