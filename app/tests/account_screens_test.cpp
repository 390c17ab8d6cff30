// The sign-in screen and the account page, tried as a new user would, against the real local
// backend with an in-memory keychain.

#include "app/state/app_state.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/list_row.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "app/views/account_page.h"
#include "app/views/account_screen.h"
#include "app/views/devices_card.h"
#include "zq_api/backend_config.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zq {
namespace {

using namespace zq::testing;

using zq::testing::realClock;
using zq::testing::realTimers;

// One computer running the app: its keychain, preferences and central state, with a window whose
// pop-up messages run on virtual time.
struct Computer : AppOnBackend {
    // Builds the window first, because the Messenger needs it as parent, and runs state->start()
    // to its end last. A test therefore begins with a state that has settled, which is why the
    // first test can assert Phase::signedOut straight away.
    explicit Computer(LocalBackend &backend) : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey()))
    {
        window.resize(520, 760);
        theme().apply(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        messenger = new Messenger(toastTime, &window);
        runTask(state->start());
    }
    // Deletes the page first, since the screens are built with a reference to the state, and then
    // the state itself. The window, messenger, preferences and virtual time still exist at that
    // point, as members go only after this body. A page that was never placed is null, and
    // deleting null does nothing.
    ~Computer()
    {
        delete page;
        state.reset();
    }

    // Adding the widget to the layout makes it a child of the window. Recording it in page as well
    // lets the destructor delete it ahead of the state instead of leaving it to the window.
    void place(QWidget *widget)
    {
        page = widget;
        window.layout()->addWidget(widget);
        window.show();
        ScreenHarness::settle(&window);
    }

    MemoryPrefs prefs;
    // Declared before the window, so it is destroyed after it: the Messenger is a child of the
    // window and was given this time source.
    VirtualTime toastTime;
    QWidget window;
    Messenger *messenger;
    QWidget *page = nullptr;
};

// Returns the first descendant of type T with this accessible name, or null, so a test can also
// assert that a control is absent. isVisibleTo asks whether the widget would show once its window
// does, which leaves out controls hidden by the current mode even if the window itself is not on
// screen.
template <typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

QLineEdit *field(QWidget *root, const QString &name)
{
    return find<QLineEdit>(root, name);
}

// A missing or hidden label and a label with no text both give an empty string, so callers wait
// for a non-empty text to know that an error is up.
QString errorText(QWidget *root)
{
    QLabel *error = find<QLabel>(root, QStringLiteral("Error"));
    return error ? error->text() : QString();
}

// The visible label texts, which is what the user reads.
bool shows(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && label->text() == text)
            return true;
    }
    return false;
}

// Skips sheets that have finished, because one may still be a child of the window after it was
// dismissed. The deletion test opens a second sheet after cancelling the first and must get the
// new one.
Sheet *openSheet(QWidget *window)
{
    for (Sheet *sheet : window->findChildren<Sheet *>()) {
        if (!sheet->finished())
            return sheet;
    }
    return nullptr;
}

// Runs the event loop until the condition holds, as answers from the backend arrive through it.
// The result is false when the limit passes first, so callers assert on it before they go on.
bool until(const std::function<bool()> &condition)
{
    return pumpUntil(condition, 30000);
}

class AccountScreens : public BackendFixture {};

TEST_F(AccountScreens, ANewUserCreatesAnAccountAndConfirmsItByTheMailedCode)
{
    Computer computer(*backend);
    ASSERT_EQ(computer.state->phase(), Phase::signedOut);
    auto *screen = new AccountScreen(*computer.state, nullptr);
    computer.place(screen);
    ScreenHarness shots(QStringLiteral("account"), QStringLiteral("sign_in"));

    // The e-mail field has the focus; Tab goes to the password, then to the main button.
    EXPECT_EQ(QApplication::focusWidget(), field(screen, QStringLiteral("Email")));
    // Each Tab is sent to whatever has the focus now, so these steps check the chain itself and
    // not only the single fields.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field(screen, QStringLiteral("Password")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Sign in"));
    EXPECT_EQ(find<Button>(screen, QStringLiteral("Continue with Google")), nullptr); // no hook, no button
    shots.shoot(&computer.window, QStringLiteral("sign_in_without_google"));

    QTest::mouseClick(find<Button>(screen, QStringLiteral("New here? Create an account")), Qt::LeftButton);
    EXPECT_TRUE(shows(screen, QStringLiteral("Create your account")));
    QTest::keyClicks(field(screen, QStringLiteral("Email")), QStringLiteral("a@b.c"));
    // Seven characters, one short of the minimum. The form has to refuse them itself, which the
    // mail count of 0 below confirms.
    QTest::keyClicks(field(screen, QStringLiteral("Password")), QStringLiteral("1234567"));
    QTest::keyClick(field(screen, QStringLiteral("Password")), Qt::Key_Return);
    EXPECT_EQ(errorText(screen), QStringLiteral("Please use a password of at least 8 characters."));
    EXPECT_EQ(backend->mailCount(QStringLiteral("a@b.c")), 0);
    shots.shoot(&computer.window, QStringLiteral("create_error"));

    // Enter twice: the second falls while the first runs and does nothing.
    QTest::keyClicks(field(screen, QStringLiteral("Password")), QStringLiteral("8"));
    // The "8" was typed after the seven characters still in the field, so this Enter submits
    // "12345678", which is just long enough.
    QTest::keyClick(field(screen, QStringLiteral("Password")), Qt::Key_Return);
    // Must hold before the second Enter is sent; if the sign-up were already over, that key press
    // would not test the overlap.
    ASSERT_TRUE(computer.state->busy());
    shots.shoot(&computer.window, QStringLiteral("create_busy"));
    QTest::keyClick(field(screen, QStringLiteral("Password")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return shows(screen, QStringLiteral("We sent a code to a@b.c.")); }));
    EXPECT_TRUE(errorText(screen).isEmpty());
    // Exactly one mail shows that the second Enter did not start another sign-up.
    EXPECT_EQ(backend->mailCount(QStringLiteral("a@b.c")), 1);
    shots.shoot(&computer.window, QStringLiteral("confirm"));

    QTest::keyClicks(field(screen, QStringLiteral("6-digit code")), backend->latestCode(QStringLiteral("a@b.c")));
    QTest::keyClick(field(screen, QStringLiteral("6-digit code")), Qt::Key_Return);
    EXPECT_TRUE(until([&] { return computer.state->phase() == Phase::ready; }));
}

TEST_F(AccountScreens, ASignUpThatFailsStaysInCreateWhateverEnterDoes)
{
    // An address that already has an account, so creating it again with another password cannot
    // succeed as a normal sign-up.
    const TestUser taken = backend->createUser();
    Computer computer(*backend);
    auto *screen = new AccountScreen(*computer.state, nullptr);
    computer.place(screen);
    QTest::mouseClick(find<Button>(screen, QStringLiteral("New here? Create an account")), Qt::LeftButton);
    QTest::keyClicks(field(screen, QStringLiteral("Email")), taken.email);
    QTest::keyClicks(field(screen, QStringLiteral("Password")), QStringLiteral("another-password"));
    // The presses follow each other with no wait between them, so the later ones can fall while
    // the first attempt is still running.
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(field(screen, QStringLiteral("Password")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !computer.state->busy(); }));
    // While signed out the form is still the one in use: it has to show an error, and the extra
    // presses must not have switched it out of create.
    if (computer.state->phase() == Phase::signedOut) {
        EXPECT_FALSE(errorText(screen).isEmpty());
        EXPECT_EQ(screen->mode(), AccountScreen::Mode::create);
    }
}

TEST_F(AccountScreens, SignInByMailedCodeAndTheOtherModesPictures)
{
    const TestUser user = backend->createUser();
    Computer computer(*backend);
    // Set before the screen is built. Having this hook is what makes the Google buttons appear, in
    // contrast to the first test, which has none; it is not called here, so its empty result plays
    // no part.
    computer.state->googleSignIn = []() -> QCoro::Task<std::optional<AccountSession>> { co_return std::nullopt; };
    auto *screen = new AccountScreen(*computer.state, nullptr);
    computer.place(screen);
    ScreenHarness shots(QStringLiteral("account"), QStringLiteral("sign_in"));
    shots.shoot(&computer.window, QStringLiteral("sign_in"));
    QTest::mouseClick(find<Button>(screen, QStringLiteral("New here? Create an account")), Qt::LeftButton);
    EXPECT_NE(find<Button>(screen, QStringLiteral("Sign up with Google")), nullptr);
    shots.shoot(&computer.window, QStringLiteral("create"));
    QTest::mouseClick(find<Button>(screen, QStringLiteral("I already have an account")), Qt::LeftButton);

    QTest::mouseClick(find<Button>(screen, QStringLiteral("Forgot your password? Email me a code")), Qt::LeftButton);
    // The leading blanks must be dropped: the text awaited below and the mail count both use the
    // bare address.
    QTest::keyClicks(field(screen, QStringLiteral("Email")), QStringLiteral("  ") + user.email);
    shots.shoot(&computer.window, QStringLiteral("code_send"));
    // Taken before the click, so that the check counts only the mail this request causes, whatever
    // the user received earlier.
    const int mails = backend->mailCount(user.email);
    QTest::mouseClick(find<Button>(screen, QStringLiteral("Send me a code")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shows(screen, QStringLiteral("We sent a code to ") + user.email + QStringLiteral(".")); }));
    EXPECT_EQ(backend->mailCount(user.email), mails + 1);
    shots.shoot(&computer.window, QStringLiteral("code_enter"));
    // A code the backend is expected to refuse. The form must stay on this step, since the right
    // code is typed into the same field afterwards.
    QTest::keyClicks(field(screen, QStringLiteral("6-digit code")), QStringLiteral("000000"));
    QTest::keyClick(field(screen, QStringLiteral("6-digit code")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !errorText(screen).isEmpty(); }));
    shots.shoot(&computer.window, QStringLiteral("code_enter_error"));
    // keyClicks types after the text already there, so without clearing, the right code would
    // follow the six zeros.
    field(screen, QStringLiteral("6-digit code"))->clear();
    QTest::keyClicks(field(screen, QStringLiteral("6-digit code")), backend->latestCode(user.email));
    QTest::keyClick(field(screen, QStringLiteral("6-digit code")), Qt::Key_Return);
    EXPECT_TRUE(until([&] { return computer.state->phase() == Phase::ready; }));
}

TEST(DevicesCardTest, LastSeenReadsInWholeUnitsCutTowardZero)
{
    const double now = 1'800'000'000;
    // Turns an age in seconds into a moment before the fixed now, in milliseconds. A negative age
    // lies in the future: at(-600) is ten minutes ahead.
    const auto at = [&](double secondsAgo) {
        return std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now - secondsAgo) * 1000)));
    };
    // The rows sit on both sides of each change of unit. 4 min 59 s is 299 s and still active, 300
    // s gives 5 min; 23 h 59 min is cut to 23 h, not rounded to a day; 49 h is cut to 2 days. A
    // moment ahead of now, as from a clock that differs, reads as active, and no moment at all
    // gives an empty text.
    const std::vector<std::pair<std::optional<QDateTime>, QString>> cases{
        {std::nullopt, QString()},
        {at(-600), QStringLiteral("active now")},
        {at(4 * 60 + 59), QStringLiteral("active now")},
        {at(5 * 60), QStringLiteral("seen 5 min ago")},
        {at(59 * 60), QStringLiteral("seen 59 min ago")},
        {at(60 * 60), QStringLiteral("seen 1 h ago")},
        {at(23 * 3600 + 59 * 60), QStringLiteral("seen 23 h ago")},
        {at(24 * 3600), QStringLiteral("seen 1 day ago")},
        {at(49 * 3600), QStringLiteral("seen 2 days ago")},
    };
    for (const auto &[seen, text] : cases)
        EXPECT_EQ(DevicesCard::lastSeenText(seen, now), text);
}

TEST_F(AccountScreens, TheAccountPageChangesThePasswordAndDeletesOnlyWhenConfirmed)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Computer computer(*backend);
    ASSERT_TRUE(runTask(computer.state->signIn(user.email, user.password)));
    ASSERT_TRUE(until([&] { return computer.state->phase() == Phase::ready; }));
    // The key contains the user id, so two accounts on one computer keep separate entries. Both
    // are filled here to show later that deletion removes one and leaves the other.
    const QString mine = AccountPage::zorliChatKey(computer.auth.session()->userId);
    computer.prefs.setValue(mine, QStringLiteral("[]"));
    computer.prefs.setValue(AccountPage::zorliChatKey(QStringLiteral("someone-else")), QStringLiteral("[]"));

    auto *page = new AccountPage(*computer.state, nullptr, &computer.prefs, realClock());
    auto *card = page->findChild<DevicesCard *>();
    computer.window.resize(560, 900);
    // Done by hand instead of with place(), which settles the window at its end and could let the
    // list arrive before the loading text is checked. The page is still recorded for the
    // destructor.
    computer.page = page;
    computer.window.layout()->addWidget(page);
    computer.window.show(); // the card asks for the list as it is first shown
    EXPECT_EQ(card->subtitle(), QStringLiteral("Loading…"));
    ScreenHarness shots(QStringLiteral("account"), QStringLiteral("account_page"));
    // Lays the page out directly and renders it without waiting, so that the picture catches the
    // loading state.
    computer.window.layout()->activate();
    ScreenHarness::render(&computer.window, 1).save(shots.pathOf(QStringLiteral("devices_loading")));
    ASSERT_TRUE(until([&] { return card->subtitle().isEmpty(); }));
    ScreenHarness::settle(&computer.window);
    shots.shoot(&computer.window, QStringLiteral("devices_listed"));
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("Signed in as"))->text(), user.email);
    // The user has signed in on this computer only, so there is one row. It is marked as this
    // device and offers no sign-out of its own.
    const QList<ListRow *> rows = card->findChildren<ListRow *>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->title().endsWith(QStringLiteral(" (this one)")));
    EXPECT_EQ(rows[0]->subtitle(), QStringLiteral("active now"));
    EXPECT_EQ(find<Button>(rows[0], QStringLiteral("Sign out")), nullptr);

    Button *update = find<Button>(page, QStringLiteral("Update password"));
    QLineEdit *fresh = field(page, QStringLiteral("New password (8+ characters)"));
    QLineEdit *again = field(page, QStringLiteral("Confirm new password"));
    // The button needs two equal entries of at least 8 characters. Equal but 7 long keeps it off,
    // 8 against 7 keeps it off as they differ, and the last "8" meets both conditions.
    QTest::keyClicks(fresh, QStringLiteral("1234567"));
    QTest::keyClicks(again, QStringLiteral("1234567"));
    EXPECT_FALSE(update->isEnabled());
    QTest::keyClicks(fresh, QStringLiteral("8"));
    EXPECT_FALSE(update->isEnabled());
    QTest::keyClicks(again, QStringLiteral("8"));
    EXPECT_TRUE(update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
    // The messenger runs on virtual time, which nothing advances here, so the message cannot time
    // out before it is read.
    ASSERT_TRUE(until([&] { return !computer.messenger->message().isEmpty(); }));
    EXPECT_EQ(computer.messenger->message(), QStringLiteral("Your password was updated."));
    EXPECT_TRUE(fresh->text().isEmpty());
    EXPECT_TRUE(again->text().isEmpty());

    QTest::mouseClick(find<Button>(page, QStringLiteral("Delete account…")), Qt::LeftButton);
    auto *sheet = openSheet(&computer.window);
    ASSERT_NE(sheet, nullptr);
    shots.shoot(&computer.window, QStringLiteral("delete_dialog"));
    QTest::mouseClick(find<Button>(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    // The condition is never true, so this simply lets events run for a while. A deletion started
    // by Cancel would get its chance to show before the checks.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(computer.state->phase(), Phase::ready);
    EXPECT_TRUE(computer.prefs.contains(mine));

    QTest::mouseClick(find<Button>(page, QStringLiteral("Delete account…")), Qt::LeftButton);
    sheet = openSheet(&computer.window);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(find<Button>(sheet, QStringLiteral("Delete my account")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return computer.state->phase() == Phase::signedOut; }));
    // Waited for separately, because the phase may change before the stored entry is removed.
    ASSERT_TRUE(until([&] { return !computer.prefs.contains(mine); }));
    EXPECT_TRUE(computer.prefs.contains(AccountPage::zorliChatKey(QStringLiteral("someone-else"))));
    // Signs in with the new password, so the refusal comes from the deleted account and not from
    // an outdated password. Whole-number division reduces the status to its class: 400 / 100 and
    // 422 / 100 are both 4.
    EXPECT_EQ(backend->auth("POST", QStringLiteral("token?grant_type=password"),
                            QJsonObject{{QStringLiteral("email"), user.email}, {QStringLiteral("password"), QStringLiteral("12345678")}})
                  .status / 100,
              4);
}

TEST_F(AccountScreens, TheDevicesCardSaysWhenTheListCannotBeLoaded)
{
    // Nobody signs in on this computer, so the request for the list must fail. The card then has
    // to show its message and no rows.
    Computer computer(*backend); // signed out: no list
    auto *card = new DevicesCard(*computer.state, realClock());
    computer.place(card);
    ASSERT_TRUE(until([&] { return card->subtitle() == QStringLiteral("Could not load your devices."); }));
    EXPECT_TRUE(card->findChildren<ListRow *>().isEmpty());
    ScreenHarness(QStringLiteral("account"), QStringLiteral("account_page")).shoot(&computer.window, QStringLiteral("devices_failed"));
}

} // namespace
} // namespace zq
