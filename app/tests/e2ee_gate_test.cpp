// The encryption gate and its settings card on the devices of one account, against the local
// backend: the first device makes the keys, a second one links by code or tries a recovery key.

#include "e2ee_test_support.h"

#include "app/encryption/views/approve_link_dialog.h"
#include "app/encryption/views/code_box.h"
#include "app/encryption/views/e2ee_gate.h"
#include "app/encryption/views/encryption_settings_card.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "app/tests/panel_sizes.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zq::e2ee_testing {
namespace {

// Searches all descendants of root, but not root itself, and returns the first of type T with that
// accessible name. A widget counts if it would show once its window does, so controls on a hidden
// step are passed over. Without a match the result is nullptr, which the tests also use to prove
// that a control is absent.
template <typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

// An absent or hidden error label and a visible one without text both give an empty string, so
// comparing with QString() means that no error can be read.
QString errorLine(QWidget *root)
{
    QLabel *error = find<QLabel>(root, QStringLiteral("Error"));
    return error ? error->text() : QString();
}

// Puts a gate in a themed window of its own and shows it. The window is the gate's parent and
// deletes it, so the gate pointer is good only as long as this struct. The gate is built on a
// reference to the E2ee, so declare the device first and it will be destroyed last.
struct GateWindow {
    explicit GateWindow(E2ee &e2ee)
    {
        window.resize(560, 720);
        theme().apply(&window);
        gate = new E2eeGate(e2ee, nullptr, &window);
        window.show();
        ScreenHarness::settle(&window);
    }
    QWidget window;
    E2eeGate *gate;
};

class GateTest : public E2eeBackendTest {};

// Follows one account through both ways to become ready: the first device confirms its recovery
// key, then the second is let in when its code is typed on the first. The parts build on one
// another, since the settings card can approve a device only after the first one is ready.
TEST_F(GateTest, TheFirstDeviceConfirmsItsKeyAndASecondOneLinksByCode)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    auto first = device(user, QStringLiteral("Device A"));
    start(*first);
    ASSERT_EQ(first->e2ee->status(), E2eeStatus::showRecoveryKey);

    ScreenHarness shots(QStringLiteral("encryption"), QStringLiteral("gate"));
    {
        // The inner scope destroys the first device's window before the second device's gate
        // opens, so the focus checks deal with one gate at a time.
        GateWindow a(*first->e2ee);
        ASSERT_TRUE(a.gate->showing());
        auto *tick = find<QCheckBox>(a.gate, QStringLiteral("I saved my recovery key"));
        Button *done = find<Button>(a.gate, QStringLiteral("Done"));
        // The step starts on copying the key, so keys typed before the user turns to the tick miss it.
        QWidget *copy = nullptr;
        // Code boxes may come without a copy button, so both conditions are needed to find the one
        // on the visible step. If none fits, copy stays null.
        for (CodeBox *box : a.gate->findChildren<CodeBox *>())
            if (box->isVisible() && box->copyButton())
                copy = box->copyButton();
        EXPECT_EQ(QApplication::focusWidget(), copy);
        EXPECT_FALSE(done->isEnabled());
        shots.shoot(&a.window, QStringLiteral("recovery_step"));
        QTest::keyClick(tick, Qt::Key_Space);
        EXPECT_TRUE(done->isEnabled());
        // The second press takes the tick away again, to show that Done follows the box in both
        // directions. The third press sets it once more for the Return below.
        QTest::keyClick(tick, Qt::Key_Space);
        EXPECT_FALSE(done->isEnabled());
        QTest::keyClick(tick, Qt::Key_Space);
        // Return goes to the tick box, not to Done, so this covers finishing the step from the
        // keyboard while the focus is still on the tick. The status is read straight after it,
        // without driving the backend.
        QTest::keyClick(tick, Qt::Key_Return);
        EXPECT_EQ(first->e2ee->status(), E2eeStatus::ready);
        EXPECT_FALSE(a.gate->isVisible());
    }

    auto second = device(user, QStringLiteral("Device B"));
    start(*second);
    // The account already has keys from the first device, so the second one has to wait for a link
    // instead of making its own.
    ASSERT_EQ(second->e2ee->status(), E2eeStatus::needsLink);
    GateWindow b(*second->e2ee);
    // The link code is optional and turns up some time after the start. Waiting for it here is
    // also what makes it valid to dereference the code further down.
    ASSERT_TRUE(driveUntil([&] { return second->e2ee->linkCode().has_value(); }));
    ScreenHarness::settle(&b.window);
    shots.shoot(&b.window, QStringLiteral("link_step"));

    // On the first device: the settings card opens the approve dialog; a bad code keeps it open.
    QWidget settings;
    settings.resize(520, 520);
    theme().apply(&settings);
    auto *card = new EncryptionSettingsCard(*first->e2ee, &settings);
    card->setGeometry(20, 20, 480, 120);
    settings.show();
    ScreenHarness::settle(&settings);
    ScreenHarness(QStringLiteral("encryption"), QStringLiteral("settings_card")).shoot(&settings, QStringLiteral("ready"));
    QTest::mouseClick(find<Button>(card, QStringLiteral("Link a new device")), Qt::LeftButton);
    auto *dialog = settings.findChild<ApproveLinkDialog *>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit *code = find<QLineEdit>(dialog, QStringLiteral("Code"));
    EXPECT_EQ(QApplication::focusWidget(), code);
    QTest::keyClicks(code, QStringLiteral("abc"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(driveUntil([&] {
        // The label is matched by its text and must be visible, so a hidden label that already
        // holds the message does not end the wait.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisibleTo(&settings) && label->text() == QStringLiteral("The code has 10 letters and numbers."))
                return true;
        return false;
    }));
    ScreenHarness(QStringLiteral("encryption"), QStringLiteral("approve_dialog")).shoot(&settings, QStringLiteral("error"));
    // Typed keys are added to what the field holds, so without this the real code would follow
    // "abc" and be wrong.
    code->clear();
    QTest::keyClicks(code, *second->e2ee->linkCode());
    QTest::keyClick(code, Qt::Key_Return);
    // The wait is on the second device although the keys were pressed on the first: the two share
    // no object here, so the approval has to travel through the backend.
    ASSERT_TRUE(driveUntil([&] { return second->e2ee->status() == E2eeStatus::ready; }));
    ScreenHarness::settle(&b.window);
    EXPECT_FALSE(b.gate->isVisible()); // closed by itself
}

// Checks at each panel size that the copy button, the tick and Done are not cut off on the
// recovery step.
TEST_F(GateTest, TheRecoveryKeyCardIsWholeWithDoneInViewAtEveryPanelSize)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    auto first = device(user, QStringLiteral("Device A"));
    start(*first);
    ASSERT_EQ(first->e2ee->status(), E2eeStatus::showRecoveryKey);
    for (const zq::testing::PanelSize &at : zq::testing::panelSizes()) {
        SCOPED_TRACE(at.name);
        // A new gate is made for each size. That works because nothing here confirms the key: the
        // status stays showRecoveryKey, so the next gate opens on the same step.
        GateWindow a(*first->e2ee);
        a.window.resize(at.content);
        // The constructor settled the layout at 560 by 720. After the resize it has to settle
        // again, or the controls would be measured at their old places.
        ScreenHarness::settle(&a.window);
        ASSERT_TRUE(a.gate->showing());
        QWidget *copy = nullptr;
        for (CodeBox *box : a.gate->findChildren<CodeBox *>())
            if (box->isVisible() && box->copyButton())
                copy = box->copyButton();
        // The casts give the list a single element type, since the three pointers are of different
        // classes.
        for (QWidget *control : {copy, static_cast<QWidget *>(find<QCheckBox>(a.gate, QStringLiteral("I saved my recovery key"))),
                                 static_cast<QWidget *>(find<Button>(a.gate, QStringLiteral("Done")))})
            EXPECT_TRUE(zq::testing::shownWhole(control, &a.window)) << (control ? control->accessibleName().toStdString() : "none");
        ScreenHarness(QStringLiteral("encryption"), QStringLiteral("gate"))
            .shoot(&a.window, QStringLiteral("recovery_step_") + QString::fromLatin1(at.name));
    }
}

// Takes the second device through the recovery step: a wrong key shows its message and leaves the
// device unlinked, and starting fresh changes nothing until its sheet is confirmed.
TEST_F(GateTest, RecoveryKeyMistakesShowTheirTextAndStartingFreshAsksFirst)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Bo"));
    auto first = device(user, QStringLiteral("Device A"));
    start(*first);
    first->e2ee->recoveryKeySaved();
    auto second = device(user, QStringLiteral("Device B"));
    start(*second);
    ASSERT_EQ(second->e2ee->status(), E2eeStatus::needsLink);
    GateWindow b(*second->e2ee);
    ScreenHarness shots(QStringLiteral("encryption"), QStringLiteral("gate"));

    // The key press goes to whatever holds the focus, so this also relies on the gate giving that
    // button the focus when it opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // "Use my recovery key instead"
    QLineEdit *key = find<QLineEdit>(b.gate, QStringLiteral("Recovery key"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), key);
    // The first entry has 8 characters and fails on length. The second has six groups of 4, which
    // makes 24, so it passes the length check and is turned down because it is not this account's
    // key.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ABCD-EFGH"), QStringLiteral("A recovery key has 24 letters and numbers.")},
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ23"),
         QStringLiteral("That recovery key doesn’t match. Check it and try again.")},
    };
    // Return in the field does nothing: the key is tried only by "Unlock my chats".
    QTest::keyClicks(key, cases[1].first);
    QTest::keyClick(key, Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(errorLine(b.gate), QString());
    EXPECT_EQ(find<Button>(b.gate, QStringLiteral("Unlock my chats"))->label(), QStringLiteral("Unlock my chats"));
    EXPECT_EQ(second->e2ee->status(), E2eeStatus::needsLink);
    for (const auto &[typed, text] : cases) {
        // On the first round this also removes the key left over from the Return check.
        key->clear();
        QTest::keyClicks(key, typed);
        QTest::mouseClick(find<Button>(b.gate, QStringLiteral("Unlock my chats")), Qt::LeftButton);
        // The name text comes from a structured binding, which lambdas could not capture directly
        // before C++20, hence the copy. Waiting for the exact message also keeps the first case's
        // error from passing for the second's.
        ASSERT_TRUE(driveUntil([&, text = text] { return errorLine(b.gate) == text; })) << errorLine(b.gate).toStdString();
    }
    shots.shoot(&b.window, QStringLiteral("recovery_mode_error"));

    // Kept for the comparison at the end: starting fresh on the second device must leave what the
    // first device has stored as it was.
    const QString kidBefore = storedKid(*first);
    // Declining comes first because confirming moves the device out of needsLink, and the declined
    // round needs that state to check that nothing changed.
    for (const bool confirm : {false, true}) {
        QTest::mouseClick(find<Button>(b.gate, QStringLiteral("I can’t do either: start fresh")), Qt::LeftButton);
        Sheet *sheet = nullptr;
        // The sheet dismissed in the first round may still be a child of the window in the second,
        // so finished sheets are skipped.
        for (Sheet *open : b.window.findChildren<Sheet *>())
            if (!open->finished())
                sheet = open;
        ASSERT_NE(sheet, nullptr);
        if (!confirm) {
            ScreenHarness(QStringLiteral("encryption"), QStringLiteral("start_fresh")).shoot(&b.window, QStringLiteral("dialog"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // The condition never holds, so the event loop runs for the full 200 and a start that
            // wrongly went ahead has time to show in the status.
            pumpUntil([] { return false; }, 200);
            EXPECT_EQ(second->e2ee->status(), E2eeStatus::needsLink);
        } else {
            QTest::mouseClick(find<Button>(sheet, QStringLiteral("Start fresh")), Qt::LeftButton);
            ASSERT_TRUE(driveUntil([&] { return second->e2ee->status() == E2eeStatus::showRecoveryKey; }));
            ScreenHarness::settle(&b.window);
            EXPECT_NE(find<QCheckBox>(b.gate, QStringLiteral("I saved my recovery key")), nullptr);
        }
    }
    EXPECT_EQ(storedKid(*first), kidBefore);
}

// One card is watched across the start of its device, so its text has to change by itself from
// unavailable to not linked. The first device never confirms its recovery key here, and the second
// still has to be linked.
TEST_F(GateTest, TheSettingsCardOnADeviceWaitingToBeLinked)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Cy"));
    auto first = device(user, QStringLiteral("Device A"));
    start(*first);
    auto second = device(user, QStringLiteral("Device B"));
    ScreenHarness shots(QStringLiteral("encryption"), QStringLiteral("settings_card"));
    QWidget settings;
    settings.resize(520, 140);
    theme().apply(&settings);
    auto *card = new EncryptionSettingsCard(*second->e2ee, &settings);
    card->setGeometry(20, 20, 480, 100);
    settings.show();
    EXPECT_EQ(card->statusText(), QStringLiteral("Not available right now. Messages are sent over an encrypted connection."));
    shots.shoot(&settings, QStringLiteral("off"));
    start(*second);
    EXPECT_EQ(card->statusText(), QStringLiteral("This device is not linked yet, so encrypted messages are locked here."));
    // The button for approving others must be absent or hidden on a device that is itself still
    // locked.
    EXPECT_EQ(find<Button>(card, QStringLiteral("Link a new device")), nullptr);
    shots.shoot(&settings, QStringLiteral("needs_link"));
}

TEST_F(GateTest, TheApproveDialogGrowsToHoldItsErrorWithTheCodeAndTextWhole)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Cy"));
    auto first = device(user, QStringLiteral("Device A"));
    start(*first);
    first->e2ee->recoveryKeySaved();
    ASSERT_EQ(first->e2ee->status(), E2eeStatus::ready);

    for (const zq::testing::PanelSize &at : zq::testing::panelSizes()) {
        SCOPED_TRACE(at.name);
        QWidget settings;
        settings.resize(at.content);
        theme().apply(&settings);
        auto *card = new EncryptionSettingsCard(*first->e2ee, &settings);
        // Taking off 40 leaves a margin of 20 on both sides: a panel 520 wide gives a card of 480.
        card->setGeometry(20, 20, at.content.width() - 40, 120);
        settings.show();
        ScreenHarness::settle(&settings);
        QTest::mouseClick(find<Button>(card, QStringLiteral("Link a new device")), Qt::LeftButton);
        auto *dialog = settings.findChild<ApproveLinkDialog *>();
        ASSERT_NE(dialog, nullptr);
        QLineEdit *code = find<QLineEdit>(dialog, QStringLiteral("Code"));
        ASSERT_NE(code, nullptr);
        // A short code, then a whole one that no device shows.
        for (const QString &typed : {QStringLiteral("abc"), QStringLiteral("ABCD-EFGH-JK")}) {
            SCOPED_TRACE(typed.toStdString());
            code->clear();
            QTest::keyClicks(code, typed);
            QTest::keyClick(code, Qt::Key_Return);
            QLabel *error = nullptr;
            // The error alone is not enough: Link must be enabled again too, so the dialog is
            // measured when it is ready for another try. The lambda leaves the label it found in
            // error for the checks below.
            ASSERT_TRUE(driveUntil([&] {
                error = find<QLabel>(dialog, QStringLiteral("Error"));
                Button *link = find<Button>(dialog, QStringLiteral("Link"));
                return error != nullptr && link != nullptr && link->isEnabled();
            }));
            ScreenHarness::settle(&settings);
            EXPECT_FALSE(dialog->finished());
            if (typed == QStringLiteral("abc")) {
                EXPECT_EQ(error->text(), QStringLiteral("The code has 10 letters and numbers."));
            }
            QWidget *box = dialog->card();
            // A widget's own geometry is relative to its direct parent, which may be nested inside
            // the card, so positions are mapped to the card before comparing.
            const auto inBox = [box](QWidget *w) { return QRect(w->mapTo(box, QPoint(0, 0)), w->size()); };
            // Everything whole: the field at its full height, every text at the height its lines need.
            EXPECT_GE(code->height(), code->sizeHint().height());
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->isVisibleTo(box))
                    continue;
                // heightForWidth gives the height the wrapped text needs at the label's present
                // width. A lower label would cut off lines even while its rectangle lies inside
                // the card.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                EXPECT_TRUE(box->rect().contains(inBox(label))) << label->text().toStdString();
            }
            EXPECT_TRUE(box->rect().contains(inBox(code)));
            EXPECT_TRUE(dialog->rect().contains(box->geometry()));
            // The suffix keeps the two pictures of a size apart: "abc" has 3 characters and gets
            // none, the longer code gets "_unknown".
            ScreenHarness(QStringLiteral("encryption"), QStringLiteral("approve_dialog"))
                .shoot(&settings, QStringLiteral("error_") + QString::fromLatin1(at.name) + (typed.size() == 3 ? QString() : QStringLiteral("_unknown")));
        }
        QTest::keyClick(code, Qt::Key_Escape);
        EXPECT_TRUE(dialog->finished());
    }
}

} // namespace
} // namespace zq::e2ee_testing
