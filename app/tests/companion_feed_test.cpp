/*
 * Checks how long a companion's event lasts and who is drawn on the desktop because of it. The
 * event tests run a feed on virtual time, so an event ends only when the test moves the clock. The
 * display tests call static functions that get the active ids and the settings as arguments, so
 * they need neither a feed nor a clock.
 */
#include "app/companion/companion_feed.h"
#include "zq_api/profile.h"
#include "zq_core/device_settings.h"
#include "zq_core/virtual_time.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zq;

namespace {
Gesture wave()
{
    Gesture gesture;
    gesture.id = QStringLiteral("wave");
    return gesture;
}

Profile person(const QString &id)
{
    return Profile(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), id}});
}

QStringList ids(const QList<Profile> &profiles)
{
    QStringList out;
    for (const Profile &profile : profiles)
        out << profile.id();
    return out;
}
} // namespace

// Both adds mean the same person, since ids match whatever their letter case. The second comes at
// 3 s; the event is still there at 8.9 s and gone at 9.1 s. So it lasts about 6 s from the newer
// add, and the first add's ending must not take it away.
TEST(CompanionFeed, ANewerEventReplacesTheOlderAndRestartsItsTime)
{
    VirtualTime time;
    CompanionFeed feed(time);
    QSignalSpy changed(&feed, &CompanionFeed::changed);
    feed.add(QStringLiteral("abc"), wave(), QStringLiteral("one"));
    time.advance(3);
    feed.add(QStringLiteral("ABC"), wave(), QStringLiteral("two"));
    EXPECT_EQ(feed.events().size(), 1);
    ASSERT_TRUE(feed.eventFor(QStringLiteral("aBc")));
    EXPECT_EQ(feed.eventFor(QStringLiteral("abc"))->text, QStringLiteral("two"));
    time.advance(5.9);
    EXPECT_TRUE(feed.eventFor(QStringLiteral("abc")));
    time.advance(0.2);
    EXPECT_FALSE(feed.eventFor(QStringLiteral("abc")));
    // Two adds and one ending: a replacement signals once, not as a removal and an addition.
    EXPECT_EQ(changed.count(), 3);
}

TEST(CompanionFeed, AGivenStayIsKeptAndDisposeStopsEveryEnd)
{
    VirtualTime time;
    CompanionFeed feed(time);
    feed.add(QStringLiteral("a"), wave(), {}, 14.0);
    time.advance(13);
    // A stay of 14 outlasts the usual 6 s or so. The id comes back in upper case.
    EXPECT_EQ(feed.activeIds(), QSet<QString>{QStringLiteral("A")});
    feed.dispose();
    time.advance(60);
    EXPECT_EQ(time.pending(), 0);
}

TEST(CompanionFeed, WhoIsOnTheDesktop)
{
    QList<Profile> friends;
    for (int i = 1; i <= 7; ++i)
        friends << person(QStringLiteral("f%1").arg(i));
    const DeviceSettings always;
    const auto withDisplay = [](AvatarDisplay display, const AvatarVisibility &base = {}) {
        return DeviceSettings().copyWith({.visibility = base.copyWith({.display = display})});
    };
    const AvatarVisibility popUpSix = AvatarVisibility().withAlwaysOn(QStringLiteral("f6"), false).withAlwaysOn(QStringLiteral("f7"), false)
                                          .withAlwaysOn(QStringLiteral("f1"), false);
    // f1, f6 and f7 need an event to appear and f2 is switched off, which leaves f3, f4 and f5 as
    // the steady ones.
    const DeviceSettings popUps = withDisplay(AvatarDisplay::always, popUpSix.withPerson(QStringLiteral("f2"), false));

    struct Case {
        const char *name;
        // These ids are in upper case while the friends are f1 to f7, so matching must ignore
        // case. A set has no order; the result follows the friends list, so F7 and F3 give f3, f7.
        QSet<QString> active;
        DeviceSettings settings;
        QStringList shown;
    };
    const QList<Case> cases{
        {"seven always-on friends give the first five", {QStringLiteral("F6")}, always,
         {"f1", "f2", "f3", "f4", "f5"}},
        {"work mode shows nobody", {QStringLiteral("F1")}, always.copyWith({.workMode = true}), {}},
        {"hidden display shows nobody", {QStringLiteral("F1")}, withDisplay(AvatarDisplay::hidden), {}},
        {"a pop-up friend shows while their event lasts, a hidden one never", {QStringLiteral("F1"), QStringLiteral("F2")},
         popUps, {"f1", "f3", "f4", "f5"}},
        {"without the event the pop-up friend is gone", {}, popUps, {"f3", "f4", "f5"}},
        {"on greeting only those with an event", {QStringLiteral("F7"), QStringLiteral("F3")},
         withDisplay(AvatarDisplay::onGreeting), {"f3", "f7"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(CompanionFeed::companionsToShow(c.active, friends, c.settings)), c.shown) << c.name;
}

// The first argument stands for an event of mine being active, and matters under onGreeting. Work
// mode, the hidden display and showOwn turned off each keep me away even when it is true.
TEST(CompanionFeed, TheOwnCharacter)
{
    const DeviceSettings always;
    const auto display = [](AvatarDisplay d, bool showOwn = true) {
        return DeviceSettings().copyWith({.visibility = AvatarVisibility().copyWith({.display = d, .showOwn = showOwn})});
    };
    EXPECT_TRUE(CompanionFeed::showMine(false, always));
    EXPECT_FALSE(CompanionFeed::showMine(true, always.copyWith({.workMode = true})));
    EXPECT_FALSE(CompanionFeed::showMine(true, display(AvatarDisplay::hidden)));
    EXPECT_TRUE(CompanionFeed::showMine(true, display(AvatarDisplay::onGreeting)));
    EXPECT_FALSE(CompanionFeed::showMine(false, display(AvatarDisplay::onGreeting)));
    for (const AvatarDisplay d : {AvatarDisplay::always, AvatarDisplay::onGreeting, AvatarDisplay::hidden})
        EXPECT_FALSE(CompanionFeed::showMine(true, display(d, false)));
}
