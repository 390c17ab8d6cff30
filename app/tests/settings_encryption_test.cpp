// The account category with a linked device's encryption card: at 900 and 700 points its two
// buttons wrap inside the page rather than push it sideways.

#include "e2ee_test_support.h"
#include "state_test_support.h"

#include "app/app_services.h"
#include "app/settings/views/settings_screen.h"
#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "zq_testing/screen_harness.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::e2ee_testing;
using zq::testing::ScreenHarness;

namespace {

class SettingsEncryption : public E2eeBackendTest {};

TEST_F(SettingsEncryption, TheEncryptionButtonsStayInsideANarrowPage)
{
    ScreenHarness::useFixedFonts();
    const TestUser user = backend->createRegisteredUser("Ada");
    auto ada = device(user, "Device A");
    start(*ada);
    ASSERT_TRUE(ada->e2ee->ready());
    // Checked up front because the count at the end relies on the "Show recovery key" button.
    ASSERT_TRUE(ada->e2ee->recoveryKey());

    // The screen gets its account state and time from the script, while the encryption service is
    // that of the real device started above.
    statetest::ScriptedState scripted;
    AppServices services;
    services.clock = &scripted.time;
    services.timers = &scripted.time;
    services.state = scripted.state.get();
    services.e2ee = ada->e2ee.get();
    QWidget window;
    theme().apply(&window);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new SettingsScreen(services, SettingsCategory::account, &window);
    column->addWidget(screen);
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("account_page"));
    // The widest size comes last, so the page also has to recover after being narrow.
    for (const int width : {900, 700, 1280}) {
        SCOPED_TRACE(width);
        window.resize(width, 700);
        window.show();
        ScreenHarness::settle(&window);
        QWidget *viewport = screen->frame()->viewport();
        int found = 0;
        for (Button *button : screen->findChildren<Button *>()) {
            if (!button->isVisibleTo(&window))
                continue;
            // Mapped into the viewport, so a page that is scrolled or too wide shows up as a box
            // past its edge.
            const QRect box(button->mapTo(viewport, QPoint(0, 0)), button->size());
            // QRect::right() is left + width - 1: in a viewport 700 wide the last column allowed
            // is 699.
            EXPECT_LT(box.right(), viewport->width()) << button->label().toStdString();
            found += button->label() == QLatin1String("Link a new device") ||
                     button->label() == QLatin1String("Show recovery key");
        }
        // Without this count the loop would also pass if the buttons were hidden or missing.
        EXPECT_EQ(found, 2);
        EXPECT_LE(screen->frame()->widget()->width(), viewport->width());
        shots.shoot(&window, QStringLiteral("encryption_%1").arg(width));
    }
}

} // namespace
