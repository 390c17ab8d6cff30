// The app's own controls, driven offscreen as the user would: the sheet, the confirmation dialog,
// the pop-up messages, the button and the switch row.

#include "app/ui/controls/button.h"
#include "app/ui/controls/confirm_dialog.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zq {
namespace {

using testing::runTask;
using testing::ScreenHarness;

// A window with a field that holds the focus, placed at an offset inside it.
struct Window {
    // The window is shown and settled before it is made active, because
    // `QApplication::focusWidget()` only reports a widget of the active window. The offset of
    // `inner` lets a test tell the whole window from the widget a control was given.
    Window()
    {
        top.resize(640, 480);
        theme().apply(&top);
        inner = new QWidget(&top);
        inner->setGeometry(60, 40, 500, 400);
        field = new QLineEdit(inner);
        field->setAccessibleName(QStringLiteral("below"));
        field->setGeometry(10, 10, 200, 30);
        top.show();
        ScreenHarness::settle(&top);
        field->setFocus();
        QApplication::setActiveWindow(&top);
    }
    // Owns `inner` and `field` as Qt children, so the two raw pointers are good only as long as
    // this struct lives.
    QWidget top;
    QWidget *inner;
    QLineEdit *field;
};

// First visible widget of type T with this accessible name, or null. `isVisible()` also needs
// every ancestor to be shown, so this finds nothing in a window that was never opened.
template <typename T>
T *named(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Each way of closing runs on a fresh window and sheet. The answer is whatever code the pressed
// action was added with, 7 for "Go", or `Sheet::cancelled` for Escape and the backdrop.
TEST(SheetTest, EscapeAndBackdropCancelButAClickOnTheCardDoesNot)
{
    struct Case {
        const char *how;
        std::function<void(Sheet *)> act;
        int answer;
    };
    const std::vector<Case> cases{
        {"escape", [](Sheet *sheet) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape); }, Sheet::cancelled},
        {"backdrop", [](Sheet *sheet) { QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5)); }, Sheet::cancelled},
        {"card, then the action",
         [](Sheet *sheet) {
             QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->card()->geometry().center());
             // An ASSERT leaves only this lambda, not the test; the answer compared after it still
             // fails if the sheet closed too early.
             ASSERT_FALSE(sheet->finished());
             QTest::mouseClick(named<Button>(sheet, QStringLiteral("Go")), Qt::LeftButton);
         },
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Window window;
        auto *sheet = new Sheet(window.inner, QStringLiteral("Title"));
        sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
        sheet->addAction(Button::Kind::filled, QStringLiteral("Go"), 7);
        sheet->open();
        EXPECT_EQ(sheet->geometry(), window.top.rect()); // the whole window, not the context's place
        // The task is taken before the act that closes the sheet, so nothing afterwards has to
        // touch the sheet.
        auto answer = sheet->result();
        c.act(sheet);
        EXPECT_EQ(runTask(std::move(answer)), c.answer);
    }
}

// The Tab order is the field, "Cancel", "Go", then the field again. Closing hands the focus back
// to the widget that had it before the sheet opened, here the window's own field.
TEST(SheetTest, FocusStartsOnTheFirstControlStaysInsideAndGoesBack)
{
    Window window;
    auto *sheet = new Sheet(window.inner, QStringLiteral("Title"));
    auto *field = new TextField(QStringLiteral("Code"));
    sheet->body()->addWidget(field);
    sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
    sheet->addAction(Button::Kind::filled, QStringLiteral("Go"), 7);
    sheet->open();
    EXPECT_EQ(QApplication::focusWidget(), field->edit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Cancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field->edit()); // round, never to the field below
    auto answer = sheet->result();
    QTest::keyClick(field->edit(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(answer)), Sheet::cancelled);
    EXPECT_EQ(QApplication::focusWidget(), window.field);
}

// Return is typed into the text field, not on the button, so the sheet has to pass it to its
// filled action. A busy button is disabled, and then the key must do nothing.
TEST(SheetTest, ReturnPressesTheMainButtonOnlyWhileItIsEnabled)
{
    Window window;
    auto *sheet = new Sheet(window.inner, QStringLiteral("Title"));
    auto *field = new TextField(QStringLiteral("Code"));
    sheet->body()->addWidget(field);
    Button *go = sheet->addAction(Button::Kind::filled, QStringLiteral("Go"), 7);
    sheet->open();
    go->setBusy(true);
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_FALSE(sheet->finished());
    go->setBusy(false);
    auto answer = sheet->result();
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(answer)), 7);
}

// The sheet goes down with its window while somebody still waits for the answer. The task must
// complete with the cancelled code, or the waiting code would hang for ever.
TEST(SheetTest, AWindowThatGoesAnswersCancelled)
{
    // On the heap, so that the test can destroy it midway.
    auto window = std::make_unique<Window>();
    auto *sheet = new Sheet(window->inner, QStringLiteral("Title"));
    sheet->open();
    auto answer = sheet->result();
    window.reset();
    EXPECT_EQ(runTask(std::move(answer)), Sheet::cancelled);
}

TEST(ConfirmDialogTest, OnlyTheActionConfirms)
{
    // Both rounds end with Return on the focused button; only the Tab in the first moves it from
    // "Cancel" to the action.
    for (const bool pressAction : {true, false}) {
        Window window;
        auto answer = confirmDialog(window.inner, QStringLiteral("Delete my account"), QStringLiteral("Body."),
                                    QStringLiteral("Delete your account?"));
        // The dialog opens its sheet as soon as it is called, before the task is awaited, so it
        // can already be found here.
        auto *sheet = window.top.findChild<Sheet *>();
        ASSERT_NE(sheet, nullptr);
        // The first control (Cancel) has the focus, so Return cancels; on the red action it confirms.
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Cancel"));
        if (pressAction) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Delete my account"));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(runTask(std::move(answer)), pressAction);
    }
    // Without a widget to open over there is nobody to ask, and the answer is no.
    EXPECT_FALSE(runTask(confirmDialog(nullptr, QStringLiteral("Go"), {}, {})));
}

// `say()` is given widgets inside the window and has to find the messenger on an ancestor of
// theirs.
TEST(MessengerTest, SayShowsOnTheNearestHostAndHidesAfterAWhile)
{
    VirtualTime time;
    Window window;
    auto *host = new Messenger(time, &window.top);
    say(window.field, QStringLiteral("Your password was updated."));
    EXPECT_EQ(host->message(), QStringLiteral("Your password was updated."));
    EXPECT_TRUE(host->isVisible());
    // A second message takes the place of the first, with a fresh time.
    time.advance(3);
    say(window.inner, QStringLiteral("Copied. Paste it somewhere safe."));
    // Six seconds after the first message and three after the second. Had the first one's timer
    // survived, the toast would be gone, since a message lasts less than 4.1 s.
    time.advance(3);
    EXPECT_EQ(host->message(), QStringLiteral("Copied. Paste it somewhere safe."));
    ScreenHarness shots(QStringLiteral("ui"), QStringLiteral("toast"));
    const QImage picture = shots.shoot(&window.top, QStringLiteral("shown"));
    // The toast sits dark at the bottom centre of the window, nothing of it higher up.
    EXPECT_LT(picture.pixelColor(320, 480 - theme().space.big - 5).lightness(), 90);
    EXPECT_EQ(picture.pixelColor(320, 300).rgb(), theme().window().rgb());
    // 4.1 s after the second message: its time is over, and the host both empties its text and
    // hides.
    time.advance(1.1);
    EXPECT_TRUE(host->message().isEmpty());
    EXPECT_FALSE(host->isVisible());

    QWidget lonely;
    say(&lonely, QStringLiteral("nobody sees this")); // no place: nothing happens
    EXPECT_EQ(Messenger::of(&lonely), nullptr);
}

// Busy is laid over the enabled state and does not replace it: a button that was disabled before
// must stay so when the work ends. Otherwise `setBusy(false)` would enable a button its owner had
// switched off.
TEST(ButtonTest, BusyDisablesAndGivesBackTheEnabledStateItHad)
{
    Button button(Button::Kind::filled, QStringLiteral("Sign in"));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.setBusy(true);
    EXPECT_FALSE(button.isEnabled());
    // Pressed while busy, so it must not count; the single click expected below is the later one.
    QTest::keyClick(&button, Qt::Key_Return);
    button.setBusy(false);
    EXPECT_TRUE(button.isEnabled());
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    button.setBusy(true);
    button.setBusy(false);
    EXPECT_FALSE(button.isEnabled());
}

// A click only reports the value asked for, the opposite of the one shown, and leaves the row as
// it is. The owner answers with `setValue()`, which does not call back: after two clicks the list
// holds exactly two entries.
TEST(SwitchRowTest, TheSwitchAsksAndShowsOnlyWhatItIsGiven)
{
    std::vector<bool> asked;
    SwitchRow row(QStringLiteral("Reduce motion"), {}, false, [&](bool value) { asked.push_back(value); });
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(row.value()); // until the owner says so
    row.setValue(true);
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    // With no callback there is nobody to ask, so the switch is disabled.
    SwitchRow fixed(QStringLiteral("Fixed"), {}, true, nullptr);
    EXPECT_FALSE(fixed.toggle()->isEnabled());
}

// The card covers x 50 to 349 and y 60 to 239 of the window. Its offset matters: a card painted in
// the wrong coordinates would pass at (0, 0) and fail here.
TEST(SettingsCardTest, PaintsACardAtItsPlaceInAWindow)
{
    QWidget window;
    window.resize(400, 300);
    theme().apply(&window);
    window.setAutoFillBackground(true);
    auto *card = new SettingsCard(QStringLiteral("Leave"), QStringLiteral("Subtitle"), &window);
    card->setGeometry(50, 60, 300, 180);
    ScreenHarness shots(QStringLiteral("ui"), QStringLiteral("settings_card"));
    const QImage picture = shots.shoot(&window, QStringLiteral("offset"));
    EXPECT_EQ(picture.pixelColor(20, 20).rgb(), theme().window().rgb());
    // Near the bottom of the card, ten pixels above its lower edge.
    EXPECT_EQ(picture.pixelColor(200, 230).rgb(), theme().card().rgb());
    EXPECT_EQ(picture.pixelColor(50, 150).rgb(), theme().divider().rgb()); // the left border
}

// All four mixes of title and subtitle, since either line may be missing and the gap must then
// follow the one that is left.
TEST(SettingsCardTest, TheHeadingStandsTenAboveTheChildrenAndNoHeadingNone)
{
    struct Case {
        QString title;
        QString subtitle;
    } cases[] = {{"Leave", "Subtitle"}, {"Leave", ""}, {"", "Subtitle only"}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.title + "/" + c.subtitle).toStdString());
        QWidget window;
        window.resize(400, 300);
        auto *card = new SettingsCard(c.title, c.subtitle, &window);
        auto *child = new QLabel(QStringLiteral("child"));
        card->addWidget(child);
        card->setGeometry(10, 10, 300, 200);
        window.show();
        ScreenHarness::settle(&window);
        QWidget *above = nullptr;
        // Picks the lowest visible label other than the child, which is the last line of the
        // heading. Hidden ones are passed over, as their geometry says nothing about the layout.
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label != child && label->isVisible() && (!above || label->geometry().bottom() > above->geometry().bottom()))
                above = label;
        if (c.title.isEmpty() && c.subtitle.isEmpty()) {
            EXPECT_EQ(above, nullptr);
            // Without a heading the child starts right at the layout's top margin, with no gap
            // kept for the missing lines.
            EXPECT_EQ(child->geometry().top(), card->layout()->contentsMargins().top());
        } else {
            ASSERT_TRUE(above);
            // `QRect::bottom()` is the last row inside the rectangle, top + height - 1, so one is
            // added to get the edge the gap is measured from.
            EXPECT_EQ(child->geometry().top() - (above->geometry().bottom() + 1), SettingsCard::kHeadingGap);
        }
    }
}

} // namespace
} // namespace zq
