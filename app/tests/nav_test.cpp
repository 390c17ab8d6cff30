/*
 * Checks when a new Nav, which begins in chats, emits `changed`: on a move to another section, and
 * on each request for the settings even while they are showing.
 */
#include "app/state/nav.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zq;

TEST(Nav, GoingToTheCurrentSectionNotifiesNobody)
{
    Nav nav;
    QSignalSpy changed(&nav, &Nav::changed);
    nav.go(Section::chats);
    EXPECT_EQ(changed.count(), 0);
    nav.go(Section::studio);
    EXPECT_EQ(nav.section(), Section::studio);
    EXPECT_EQ(changed.count(), 1);
    nav.go(Section::studio);
    EXPECT_EQ(changed.count(), 1);
}

TEST(Nav, EveryRequestForTheSettingsBumpsTheCounterSoTheScreenIsBuiltAfresh)
{
    Nav nav;
    QSignalSpy changed(&nav, &Nav::changed);
    nav.go(Section::settings);
    nav.go(Section::settings);
    EXPECT_EQ(nav.openCount(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(nav.settingsCategory(), SettingsCategory::profile);
    nav.go(Section::chats);
    // Leaving for chats keeps the count at 2.
    EXPECT_EQ(nav.openCount(), 2);
}
