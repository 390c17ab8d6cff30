// The root view: its layers by phase, spark, floating mode, name and update offer; one player per
// spark show; and a new user's first steps through the real start-up wiring against the local
// backend, with an in-memory keychain.

#include "app/encryption/e2ee.h"
#include "app/encryption/views/code_box.h"
#include "app/encryption/views/e2ee_gate.h"
#include "app/home/views/home_screen.h"
#include "app/services/notifier.h"
#include "app/services/sounds.h"
#include "app/settings/views/settings_screen.h"
#include "app/shell/window_host.h"
#include "app/startup/app_startup.h"
#include "app/state/app_state.h"
#include "app/studio/views/studio_screen.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/list_row.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/views/account_page.h"
#include "app/views/account_screen.h"
#include "app/views/devices_card.h"
#include "app/views/spark_layer.h"
#include "app/views/vimbo_zorli_app.h"
#include "zq_core/catalogue.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_crypto/primitives.h"
#include "zq_scenes/ui/spark_player.h"
#include "zq_testing/backend_fixture.h"
#include "app/chats/views/conversation_view.h"
#include "app/chats/views/friend_chat.h"
#include "app/tests/panel_sizes.h"
#include "zq_testing/free_port.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>

namespace zq {
namespace {

using namespace zq::testing;

// Each row feeds one set of inputs to LayerPlan::of and compares the page and eight layer flags it
// returns. No window or backend is built, so a change to the rules of precedence shows up here
// apart from the widget tests below.
TEST(LayerPlanTest, WhatLiesOverTheWindowFollowsThePhaseTheSparkTheModeTheNameAndTheUpdate)
{
    using Page = LayerPlan::Page;
    using In = LayerPlan::Inputs;
    const auto floating = CompanionMode::floating;
    const auto normal = CompanionMode::normal;
    struct Case {
        const char *what;
        // The inputs are filled by position: phase, mode, panel open, spark showing, name wanted,
        // update offered, gate showing. Those left out of a row keep their defaults, so {ready,
        // normal, false, true} is a signed-in window with a spark on it.
        In in;
        Page page;
        // overlay, name prompt, intro, update prompt, reminder pop-ups, watch, gate, spark
        std::array<bool, 8> layers;
    };
    // Two flags are easy to misread. The gate flag is true in the plain signed-in row though the
    // gate-showing input is not set: it allows the layer, while the input says the layer has
    // something to show. When that input is set, the name prompt and intro drop out but the update
    // prompt stays.
    const Case cases[] = {
        {"restoring: the spinner and nothing of the account", {Phase::starting, normal}, Page::spinner,
         {false, false, false, true, false, false, false, false}},
        {"signed out: the sign-in screen", {Phase::signedOut, normal}, Page::signIn,
         {false, false, false, true, false, false, false, false}},
        {"signed in", {Phase::ready, normal}, Page::ready, {false, true, true, true, true, true, true, false}},
        {"a name is wanted: the prompt and no intro", {Phase::ready, normal, false, false, true}, Page::ready,
         {false, true, false, true, true, true, true, false}},
        {"an update is offered: no intro", {Phase::ready, normal, false, false, false, true}, Page::ready,
         {false, true, false, true, true, true, true, false}},
        {"a spark holds back the prompts and the gate", {Phase::ready, normal, false, true}, Page::ready,
         {false, false, false, false, true, true, false, true}},
        {"a spark while signed out", {Phase::signedOut, normal, false, true}, Page::signIn,
         {false, false, false, false, false, false, false, true}},
        {"floating, panel closed: only the companions", {Phase::ready, floating}, Page::ready,
         {true, false, false, false, false, true, false, false}},
        {"floating, panel open: the app's layers but no reminder pop-ups", {Phase::ready, floating, true}, Page::ready,
         {true, true, true, true, false, true, true, false}},
        {"the gate shows: the cards behind it wait", {Phase::ready, normal, false, false, false, false, true}, Page::ready,
         {false, false, false, true, true, true, true, false}},
        {"the gate shows on the panel", {Phase::ready, floating, true, false, true, false, true}, Page::ready,
         {true, false, false, true, false, true, true, false}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
    // description in the message tells which one broke.
    for (const Case &c : cases) {
        const LayerPlan plan = LayerPlan::of(c.in);
        // The order must match that of Case::layers. All eight are bools, so a swapped pair would
        // compile and compare the wrong flags.
        const std::array<bool, 8> got{plan.overlay, plan.namePrompt, plan.intro, plan.updatePrompt,
                                      plan.reminderPopups, plan.watchLayer, plan.gate, plan.spark};
        EXPECT_EQ(plan.page, c.page) << c.what;
        EXPECT_EQ(got, c.layers) << c.what;
    }
}

TEST(RootViewPicture, TheSendersCharacterElseTheFox)
{
    // Just the end of the path is compared, so the test does not depend on where the pictures are
    // kept.
    EXPECT_TRUE(SparkLayer::characterPicture(QStringLiteral("panda")).endsWith(QStringLiteral("characters/panda.png")));
    // Nothing shipped for it, or not a plain name: the fox.
    for (const QString &character : {QStringLiteral("human-3"), QStringLiteral("../shared/catalogue"), QString()})
        EXPECT_TRUE(SparkLayer::characterPicture(character).endsWith(QStringLiteral("characters/fox.png"))) << character.toStdString();
}

// The hooks handed to setWindowHooks are dropped, so nothing in these tests calls them. The widget
// the tests look at is Computer::window, which the app does not reach through this class.
class NullWindow final : public WindowHost {
public:
    void bringToFront() override {}
    void setWindowHooks(std::function<void()>, std::function<void()>) override {}
    void destroy() override {}
};

// Stands in for real sound output: the task ends as soon as it runs, so code awaiting a sound is
// not held up.
class QuietSounds final : public Sounds {
public:
    QCoro::Task<void> pop() override { co_return; }
};

class QuietNotifier final : public Notifier {
public:
    // The co_return makes this a coroutine that completes without showing anything; the title and
    // text are ignored.
    QCoro::Task<void> show(QString, QString) override { co_return; }
};

using zq::testing::freePort;

// One computer running the whole app: its keychain and preferences, the real start-up wiring and
// the root view in a window. Time is virtual and stands still unless a test moves it, so the only
// things that happen are the user's and the backend's.
struct Computer {
    // Fills the environment with pointers to this object's own members and with callbacks that
    // capture it, then hands it to AppStartup. Nothing runs yet: a test must run
    // startup->runOrExit(), which leads to runRootView, before it uses root or page(). The backend
    // is captured by reference and must outlive the computer.
    explicit Computer(LocalBackend &backend)
    {
        AppEnvironment env;
        // Clock and timers are the same object, so advancing it moves the time read and the timers
        // due together.
        env.clock = &time;
        env.timers = &time;
        env.prefs = &prefs;
        env.secureStore = &secrets;
        env.backend = BackendConfig::at(backend.baseUrl(), backend.publishableKey());
        // A free port for each computer keeps one test run from meeting another on a fixed port.
        env.instancePort = freePort();
        env.random = secureRandom();
        env.version = QStringLiteral("1.0.0");
        env.window = &host;
        env.makeSounds = [] { return std::make_unique<QuietSounds>(); };
        env.makeNotifier = [] { return std::make_unique<QuietNotifier>(); };
        // The window has no layout, so the root view gets its size by hand here. A test that
        // resizes the window must set the root's geometry again, as the panel size loop further
        // down does.
        env.runRootView = [this](const AppServices &services) {
            root = new VimboZorliApp(services, &window);
            root->setGeometry(window.rect());
            // Read before the window is shown and before the event loop runs again, because the
            // starting page is soon replaced once the session has been looked up.
            pageAtFirst = root->plan().page;
            window.show();
            ScreenHarness(QStringLiteral("root"), QStringLiteral("root_view")).shoot(&window, QStringLiteral("starting"));
        };
        env.say = [](const QString &text) {
            // Messages said while no app-wide messenger exists are dropped.
            if (Messenger *messenger = Messenger::appWide())
                messenger->show(text);
        };
        // The provider's page is filled in as the user would, and its redirect followed.
        env.openUrl = [this, &backend](const QUrl &authorize) {
            // The zero timer lets openUrl return true to its caller before the redirect arrives,
            // in the order a real browser would give. With the window as context, a timer still
            // pending when the window goes is cancelled. The e-mail is read when the timer fires,
            // not when the lambda is made.
            QTimer::singleShot(0, &window, [this, &backend, authorize] {
                const QUrl redirect(backend.completeProviderSignIn(authorize.toString(QUrl::FullyEncoded), providerEmail));
                // The redirect is simply fetched, which delivers it to the waiting app. The reply
                // is not looked at; it belongs to the network manager and goes with it.
                network.get(QNetworkRequest(redirect));
            });
            return true;
        };
        // An exit is noted instead of ending the test process, so a test can check that none was
        // asked for.
        env.exit = [this](int status) { exits.append(status); };
        window.resize(900, 700);
        startup = std::make_unique<AppStartup>(std::move(env));
    }
    ~Computer()
    {
        // The root view goes first, since it was built on services that startup holds. Deleting it
        // also takes it off the window's list of children, so the window does not delete it a
        // second time. If the root view was never made, this deletes a null pointer, which does
        // nothing.
        delete root;
        // Startup ends while the preferences, keychain, window and network it was given pointers
        // to are still alive.
        startup.reset();
    }

    AppState &state() const { return *startup->services().state; }
    // The page is replaced as the phase changes, so tests ask for it again after signing in or out
    // instead of keeping the pointer. It needs root to be set.
    QWidget *page() const { return root->page(); }

    VirtualTime &time = *new VirtualTime; // lives on: a late reply may still read it
    MemorySecureStore secrets;
    MemoryPrefs prefs;
    NullWindow host;
    QWidget window;
    QNetworkAccessManager network;
    QString providerEmail = QStringLiteral("g@b.c");
    VimboZorliApp *root = nullptr;
    // Empty until the root view is made, so comparing it with a page also fails if start-up never
    // got that far.
    std::optional<LayerPlan::Page> pageAtFirst;
    QList<int> exits;
    // Declared last, so it is built after the members the environment points to and would be
    // destroyed before them.
    std::unique_ptr<AppStartup> startup;
};

// Finds the first descendant of type T whose accessible name is exactly the given one and which is
// not hidden within its window. Labels on buttons match when they are also the accessible name;
// object names are not looked at. The result is null when nothing matches.
template <typename T = QWidget>
T *find(const QWidget *root, const QString &name)
{
    // A null root gives null, so a lookup inside a missing layer or page ends in the caller's own
    // null check.
    if (!root)
        return nullptr;
    for (T *widget : root->findChildren<T *>()) {
        // isVisibleTo asks whether the widget would show if its window did, so a field of the same
        // name on a hidden page is passed over.
        if (widget->accessibleName() == name && widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

QLineEdit *field(const QWidget *root, const QString &name)
{
    return find<QLineEdit>(root, name);
}

// Compares the whole text of each label, not a part of it, so a changed full stop is enough to
// make it false. Unlike find, it needs a root that is not null.
bool shows(const QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && label->text() == text)
            return true;
    }
    return false;
}

// A dismissed sheet may still be a child of the window for a while, so those already finished are
// skipped. This is what lets a test open the same sheet twice and get the new one.
Sheet *openSheet(QWidget *window)
{
    for (Sheet *sheet : window->findChildren<Sheet *>()) {
        if (!sheet->finished())
            return sheet;
    }
    return nullptr;
}

// Pumps events until the condition holds or the limit runs out. Virtual time is not moved here, so
// what it waits for are replies and queued events, not the app's timers.
bool until(const std::function<bool()> &condition)
{
    return pumpUntil(condition, 30000);
}

void click(QWidget *widget)
{
    // A fatal assertion in a helper returns from the helper, not from the test: a missing widget
    // is recorded as a failure and not clicked, and the test goes on with its next line.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Empties the field, then sends the text key by key, so the field reacts as it does to a user's
// typing.
void type(QLineEdit *into, const QString &text)
{
    ASSERT_NE(into, nullptr);
    into->clear();
    QTest::keyClicks(into, text);
}

// The gate can be absent, as when signed out or under a spark, or present with nothing to show.
// Both count as not showing.
bool gateShowing(const Computer &computer)
{
    return computer.root->gate() && computer.root->gate()->showing();
}

// Needs the sign-in page in its password form. It returns once the phase is ready, which can be
// before the snapshot or the encryption status has arrived; a test that needs those waits for them
// itself.
void signInByPassword(Computer &computer, const QString &email, const QString &password)
{
    type(field(computer.page(), QStringLiteral("Email")), email);
    type(field(computer.page(), QStringLiteral("Password")), password);
    QTest::keyClick(field(computer.page(), QStringLiteral("Password")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return computer.state().phase() == Phase::ready; }));
}

// Opens the account category of the settings screen of the signed-in window.
void openAccount(Computer &computer)
{
    // Going to the section the navigation already holds tells nobody: pass by the chats.
    computer.startup->services().nav->go(Section::chats);
    computer.startup->services().nav->go(Section::settings);
    // Pending events are handled before the settings screen is looked up; if the page has none, no
    // category is selected and the caller's wait for its button fails.
    QApplication::processEvents();
    if (auto *settings = computer.page()->findChild<SettingsScreen *>())
        settings->select(SettingsCategory::account);
}

// Signs out by the button on the account page, as a user would, and waits until the sign-in screen
// has replaced the page. Any pointer into the old page is stale after this.
void signOut(Computer &computer)
{
    openAccount(computer);
    ASSERT_TRUE(until([&] { return find<Button>(computer.page(), QStringLiteral("Sign out of this computer")) != nullptr; }));
    click(find<Button>(computer.page(), QStringLiteral("Sign out of this computer")));
    ASSERT_TRUE(until([&] { return qobject_cast<AccountScreen *>(computer.page()) != nullptr; }));
}

class RootView : public BackendFixture {};

// One long story whose steps build on each other: the account made here is signed out of and into
// again, first by the password set on the account page and then by a mailed code. A step moved or
// removed can break the ones after it.
TEST_F(RootView, ANewUserSignsUpConfirmsTheRecoveryKeyAndUsesTheAccountPageAndEveryWayToSignIn)
{
    Computer computer(*backend);
    runTask(computer.startup->runOrExit(), &computer.time);
    ASSERT_TRUE(computer.startup->finished());

    // The spinner while the session is restored, then the sign-in screen with the e-mail focused.
    EXPECT_EQ(computer.pageAtFirst, LayerPlan::Page::spinner);
    ASSERT_TRUE(until([&] { return qobject_cast<AccountScreen *>(computer.page()) != nullptr; }));
    QWidget *signIn = computer.page();
    ScreenHarness::settle(&computer.window);
    EXPECT_EQ(QApplication::focusWidget(), field(signIn, QStringLiteral("Email")));
    EXPECT_EQ(computer.root->gate(), nullptr);

    // Sign-up: too short a password asks nothing of the backend.
    click(find<Button>(signIn, QStringLiteral("New here? Create an account")));
    type(field(signIn, QStringLiteral("Email")), QStringLiteral("a@b.c"));
    type(field(signIn, QStringLiteral("Password")), QStringLiteral("1234567"));
    QTest::keyClick(field(signIn, QStringLiteral("Password")), Qt::Key_Return);
    EXPECT_TRUE(shows(signIn, QStringLiteral("Please use a password of at least 8 characters.")));
    // The seven characters are refused before any request: no code was mailed to the address.
    EXPECT_EQ(backend->mailCount(QStringLiteral("a@b.c")), 0);
    // Typed straight into the field without clearing it, so "1234567" becomes "12345678": exactly
    // eight characters, the shortest the form accepts.
    QTest::keyClicks(field(signIn, QStringLiteral("Password")), QStringLiteral("8"));
    QTest::keyClick(field(signIn, QStringLiteral("Password")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return shows(signIn, QStringLiteral("We sent a code to a@b.c.")); }));
    type(field(signIn, QStringLiteral("6-digit code")), backend->latestCode(QStringLiteral("a@b.c")));
    QTest::keyClick(field(signIn, QStringLiteral("6-digit code")), Qt::Key_Return);
    // On failure the phase and the app's own error text are printed, as the timeout by itself
    // would not tell why sign-up stopped.
    ASSERT_TRUE(until([&] { return computer.state().phase() == Phase::ready; }))
        << int(computer.state().phase()) << " " << computer.state().error().value_or(QString()).toStdString();

    // Signed in: the home screen, and the gate shows the new recovery key; the settings are one of its sections.
    ASSERT_TRUE(until([&] { return gateShowing(computer); }));
    ScreenHarness shots(QStringLiteral("root"), QStringLiteral("root_view"));
    shots.shoot(&computer.window, QStringLiteral("gate_recovery_step"));
    auto *home = qobject_cast<HomeScreen *>(computer.page());
    ASSERT_NE(home, nullptr);
    computer.startup->services().nav->go(Section::settings);
    auto *page = home->findChild<SettingsScreen *>();
    ASSERT_NE(page, nullptr);
    // The settings open on "You"; the account is a category of its own.
    page->select(SettingsCategory::account);
    // Taken after the gate is known to be showing, since it is null on the sign-in screen.
    E2eeGate *gate = computer.root->gate();
    auto *saved = find<QCheckBox>(gate, QStringLiteral("I saved my recovery key"));
    Button *done = find<Button>(gate, QStringLiteral("Done"));
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(done, nullptr);
    // The gate alone: the cards behind it wait, and keys typed before the user turns to the tick
    // reach the copy button, never the tick.
    EXPECT_EQ(computer.root->layer("namePrompt"), nullptr);
    EXPECT_EQ(computer.root->layer("intro"), nullptr);
    // The gate may hold several code boxes, so the search keeps the one that is visible and has a
    // copy button.
    QWidget *copy = nullptr;
    for (CodeBox *box : gate->findChildren<CodeBox *>())
        if (box->isVisible() && box->copyButton())
            copy = box->copyButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), copy);
    // The name holds a space, the key that toggles a focused tick box. Had the tick taken the
    // focus, this typing would have ticked it and enabled Done.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(saved->isChecked());
    EXPECT_FALSE(done->isEnabled());
    // Three presses take the tick on, off and on again. Done follows each one, which shows that it
    // depends on the current state of the tick and not on its having been set once.
    QTest::keyClick(saved, Qt::Key_Space);
    EXPECT_TRUE(done->isEnabled());
    QTest::keyClick(saved, Qt::Key_Space);
    EXPECT_FALSE(done->isEnabled());
    QTest::keyClick(saved, Qt::Key_Space);
    click(done);
    ASSERT_TRUE(until([&] { return !gateShowing(computer); }));
    // Then the name, its field taking the keyboard.
    ASSERT_TRUE(until([&] { return computer.root->layer("namePrompt") && computer.root->layer("namePrompt")->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), field(computer.root->layer("namePrompt"), QStringLiteral("Your name")));

    // The account page: this device, no way to sign it out from the list.
    ASSERT_TRUE(until([&] { return find<QLabel>(page, QStringLiteral("Signed in as")) != nullptr; }));
    // "Signed in as" is the label's accessible name, by which find looks it up; its text is the
    // e-mail.
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("Signed in as"))->text(), QStringLiteral("a@b.c"));
    auto *devices = page->findChild<DevicesCard *>();
    ASSERT_NE(devices, nullptr);
    // The card exists before its rows do, so the list is waited for before it is counted.
    ASSERT_TRUE(until([&] { return !devices->findChildren<ListRow *>().isEmpty(); }));
    const QList<ListRow *> rows = devices->findChildren<ListRow *>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->title().endsWith(QStringLiteral(" (this one)")));
    EXPECT_EQ(find<Button>(devices, QStringLiteral("Sign out")), nullptr);
    shots.shoot(&computer.window, QStringLiteral("ready_settings"));

    type(field(page, QStringLiteral("New password (8+ characters)")), QStringLiteral("a-new-password"));
    type(field(page, QStringLiteral("Confirm new password")), QStringLiteral("a-new-password"));
    click(find<Button>(page, QStringLiteral("Update password")));
    ASSERT_TRUE(until([&] { return computer.root->messenger()->message() == QStringLiteral("Your password was updated."); }));

    // Out and in again: a fresh sign-in screen, and no gate, as the keys stayed on this computer.
    signOut(computer);
    EXPECT_NE(computer.page(), signIn);
    signInByPassword(computer, QStringLiteral("a@b.c"), QStringLiteral("a-new-password"));
    // Status ready is waited for before the gate is checked; checked earlier, a gate not yet
    // raised would pass for no gate at all.
    ASSERT_TRUE(until([&] { return computer.startup->services().e2ee->status() == E2eeStatus::ready; }));
    EXPECT_FALSE(gateShowing(computer));

    // By a mailed code.
    signOut(computer);
    click(find<Button>(computer.page(), QStringLiteral("Forgot your password? Email me a code")));
    type(field(computer.page(), QStringLiteral("Email")), QStringLiteral("a@b.c"));
    click(find<Button>(computer.page(), QStringLiteral("Send me a code")));
    ASSERT_TRUE(until([&] { return field(computer.page(), QStringLiteral("6-digit code")) != nullptr; }));
    // Sign-up mailed this address a code as well, so the latest one is taken.
    type(field(computer.page(), QStringLiteral("6-digit code")), backend->latestCode(QStringLiteral("a@b.c")));
    QTest::keyClick(field(computer.page(), QStringLiteral("6-digit code")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return computer.state().phase() == Phase::ready; }));

    // By the provider's page, as another user.
    signOut(computer);
    // The click ends in the environment's openUrl, which completes the provider's page with
    // providerEmail and fetches the redirect. From there the app signs in by itself.
    click(find<Button>(computer.page(), QStringLiteral("Continue with Google")));
    ASSERT_TRUE(until([&] { return computer.state().phase() == Phase::ready; }));
    EXPECT_EQ(computer.startup->services().auth->session()->email, std::optional<QString>(QStringLiteral("g@b.c")));

    // Deleting: Cancel deletes nothing; confirming signs out and forgets this computer's Zorli chats.
    const QString chats = AccountPage::zorliChatKey(computer.startup->services().auth->session()->userId);
    // An entry is planted so that the checks below can tell kept from forgotten.
    computer.prefs.setValue(chats, QStringLiteral("[]"));
    openAccount(computer);
    ASSERT_TRUE(until([&] { return find<Button>(computer.page(), QStringLiteral("Delete account…")) != nullptr; }));
    click(find<Button>(computer.page(), QStringLiteral("Delete account…")));
    Sheet *sheet = openSheet(&computer.window);
    ASSERT_NE(sheet, nullptr);
    click(find<Button>(sheet, QStringLiteral("Cancel")));
    ASSERT_TRUE(until([&] { return openSheet(&computer.window) == nullptr; }));
    EXPECT_EQ(computer.state().phase(), Phase::ready);
    EXPECT_TRUE(computer.prefs.contains(chats));
    // The cancelled sheet is finished, so openSheet now finds the new one.
    click(find<Button>(computer.page(), QStringLiteral("Delete account…")));
    sheet = openSheet(&computer.window);
    ASSERT_NE(sheet, nullptr);
    click(find<Button>(sheet, QStringLiteral("Delete my account")));
    ASSERT_TRUE(until([&] { return computer.state().phase() == Phase::signedOut; }));
    // A wait of its own, as the entry may still be there at the moment the phase changes.
    ASSERT_TRUE(until([&] { return !computer.prefs.contains(chats); }));
    EXPECT_NE(qobject_cast<AccountScreen *>(computer.page()), nullptr);
    EXPECT_TRUE(computer.exits.isEmpty());
}

// Two sparks are asked for back to back. The first gets player one, the second waits; Escape ends
// the first and brings up player two with the second note; another Escape leaves no player, the
// count still at two, and the focus back in the field that had it.
TEST_F(RootView, EachSparkShowGetsAPlayerOfItsOwnAndTheFocusGoesBackAfterwards)
{
    const TestUser user = backend->createRegisteredUser(QStringLiteral("Ada"));
    Computer computer(*backend);
    runTask(computer.startup->runOrExit(), &computer.time);
    signInByPassword(computer, user.email, user.password);
    ASSERT_TRUE(until([&] { return computer.state().snapshot().has_value(); }));
    // The first device of the account: the recovery key is saved first.
    ASSERT_TRUE(until([&] { return gateShowing(computer); }));
    QTest::keyClick(find<QCheckBox>(computer.root->gate(), QStringLiteral("I saved my recovery key")), Qt::Key_Space);
    click(find<Button>(computer.root->gate(), QStringLiteral("Done")));
    ASSERT_TRUE(until([&] { return !gateShowing(computer); }));
    // The name prompt holds the keyboard while it shows: it is put off first.
    Button *later = nullptr;
    // The assignment inside the condition keeps the button that ended the wait, so the click goes
    // to that one.
    ASSERT_TRUE(until([&] { return (later = find<Button>(computer.root, QStringLiteral("Later"))) != nullptr; }));
    click(later);
    ASSERT_TRUE(until([&] { return find<Button>(computer.root, QStringLiteral("Later")) == nullptr; }));
    computer.startup->services().nav->go(Section::settings);
    ASSERT_NE(computer.page()->findChild<SettingsScreen *>(), nullptr);
    computer.page()->findChild<SettingsScreen *>()->select(SettingsCategory::account);
    ScreenHarness::settle(&computer.window);
    QLineEdit *focused = field(computer.page(), QStringLiteral("New password (8+ characters)"));
    ASSERT_NE(focused, nullptr);
    // The field the keyboard must come back to once both sparks are over.
    focused->setFocus();

    const Catalogue &catalogue = computer.state().catalogue();
    ASSERT_FALSE(catalogue.sparks().isEmpty());
    const Spark spark = catalogue.sparks().first();
    const Profile me = computer.state().snapshot()->profile;
    computer.state().preview(spark, me, QStringLiteral("one"));
    computer.state().preview(spark, me, QStringLiteral("two"));
    // Asks the root view each time, because the player is replaced between shows.
    const auto player = [&] { return qobject_cast<SparkPlayer *>(computer.root->player()); };
    ASSERT_NE(player(), nullptr);
    // The second preview is already queued, yet just one player has been made.
    EXPECT_EQ(computer.root->playersMade(), 1);
    EXPECT_EQ(player()->note, QStringLiteral("one"));
    // A spark holds back the gate and the update prompt.
    EXPECT_EQ(computer.root->gate(), nullptr);
    EXPECT_EQ(computer.root->layer("updatePrompt"), nullptr);

    SparkPlayer *first = player();
    QTest::keyClick(first, Qt::Key_Escape);
    // No wait is needed here: the next player is in place by the time the key press returns.
    ASSERT_NE(player(), nullptr);
    EXPECT_NE(player(), first);
    EXPECT_EQ(player()->note, QStringLiteral("two"));
    EXPECT_EQ(computer.root->playersMade(), 2);

    QTest::keyClick(computer.root->player(), Qt::Key_Escape);
    EXPECT_EQ(computer.root->player(), nullptr);
    EXPECT_EQ(computer.root->playersMade(), 2);
    EXPECT_FALSE(computer.state().showing().has_value());
    EXPECT_NE(computer.root->layer("updatePrompt"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

// Another device of an account or a friend's: a relay client and an encryption manager of its own,
// started until it uses keys (the account's first device makes them).
struct KeyedDevice {
    // Returns with the encryption manager already started, since runTask runs start to its end.
    // The token is copied and handed out unchanged for as long as the device lives.
    KeyedDevice(LocalBackend &backend, const TestUser &user, const QString &name) : user(user)
    {
        const QString token = user.accessToken;
        relay = std::make_shared<RelayClient>(BackendConfig::at(backend.baseUrl(), backend.publishableKey()), time, time,
                                              name, std::nullopt, [token]() -> QCoro::Task<QString> { co_return token; });
        e2ee = std::make_unique<E2ee>([](const QString &) { return false; }, store, time, time);
        runTask(e2ee->start(relay, user.id), &time);
    }

    TestUser user;
    VirtualTime &time = *new VirtualTime; // lives on: a late reply may still read it
    MemorySecureStore store;
    std::shared_ptr<RelayClient> relay;
    // Declared after the store and the relay client, so it is destroyed before them.
    std::unique_ptr<E2ee> e2ee;
};

// The relay holds a poll far longer than any wait of these tests: what shows must not wait for it.
class HeldPolls : public BackendFixture {
protected:
    // Replaces the base fixture's suite set-up, so the backend these tests share is started with
    // the long hold.
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(30)); }
};

// A message arrives while Bo's second computer has no keys and shows as locked. Entering the
// recovery key must then turn that same bubble into the sent words, in the chat that is already
// open and while a poll is still held at the relay.
TEST_F(HeldPolls, AMomentSealedWhileLockedReadsInTheOpenChatOnceTheRecoveryKeyUnlocks)
{
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    backend->makeFriends(ada, bo);
    // Bo's first computer made the account's keys; Ada has hers.
    KeyedDevice first(*backend, bo, QStringLiteral("Bo's Mac"));
    ASSERT_TRUE(first.e2ee->recoveryKey());
    // Copied out before the key is reported as saved; the test types it on the second computer
    // later.
    const QString recoveryKey = *first.e2ee->recoveryKey();
    first.e2ee->recoveryKeySaved();
    KeyedDevice adas(*backend, ada, QStringLiteral("Ada's Mac"));
    ASSERT_TRUE(adas.e2ee->ready());

    // Bo's second computer, where the chat with Ada is open while this computer cannot read.
    Computer computer(*backend);
    computer.prefs.setValue(QStringLiteral("zq.introSeen"), true);
    runTask(computer.startup->runOrExit(), &computer.time);
    signInByPassword(computer, bo.email, bo.password);
    E2ee &e2ee = *computer.startup->services().e2ee;
    // This computer's keychain is empty while the account already has keys from the first one, so
    // it asks to be linked instead of making new ones.
    ASSERT_TRUE(until([&] { return e2ee.status() == E2eeStatus::needsLink && gateShowing(computer); }));
    computer.state().select(ada.id);
    ASSERT_TRUE(until([&] { return computer.page()->findChild<HomeScreen *>() || qobject_cast<HomeScreen *>(computer.page()); }));
    auto *home = qobject_cast<HomeScreen *>(computer.page());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(until([&] { return home->chat() != nullptr; }));
    // Kept so the end of the test can check that the chat was refreshed in place and not rebuilt.
    FriendChat *chat = home->chat();

    const QString words = QStringLiteral("Sealed for you: see you at eight 🌙");
    runTask(adas.relay->send(QStringLiteral("wave"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), bo.id,
                             words, QStringLiteral("friendly")));
    // Confirms the message went out sealed; otherwise the locked text expected below would prove
    // nothing about missing keys.
    ASSERT_EQ(adas.e2ee->isEncryptedWith(bo.id), true);
    // The sync loop's next pass brings it, locked.
    computer.time.advance(1);
    ASSERT_TRUE(until([&] { return chat->conversation().bubbles().size() == 1; }));
    EXPECT_EQ(chat->conversation().bubbles()[0].text, QStringLiteral("🔒 Link this device to read this message."));
    // And the pass after it waits at the relay, held.
    computer.time.advance(1);
    // The condition is never true, so this pumps for the full 300 to let the next poll reach the
    // relay. If the unlock came before that poll was out, the test would not show that the chat
    // can do without its answer.
    pumpUntil([] { return false; }, 300);

    Button *useKey = find<Button>(computer.root->gate(), QStringLiteral("Use my recovery key instead"));
    ASSERT_NE(useKey, nullptr);
    click(useKey);
    type(field(computer.root->gate(), QStringLiteral("Recovery key")), recoveryKey);
    click(find<Button>(computer.root->gate(), QStringLiteral("Unlock my chats")));
    ASSERT_TRUE(until([&] { return e2ee.status() == E2eeStatus::ready; }));
    // Without switching chats, and without the held poll running out.
    ASSERT_TRUE(until([&] {
        // The clock has not been moved since the poll went out, so no later timed pass of the loop
        // can be what brings the readable text.
        return chat->conversation().bubbles().size() == 1 && chat->conversation().bubbles()[0].text == words;
    })) << chat->conversation().bubbles().value(0).text.toStdString();
    EXPECT_EQ(home->chat(), chat);
    ASSERT_TRUE(until([&] { return !gateShowing(computer); }));
    // The name prompt that follows is put off.
    Button *later = nullptr;
    // The prompt is optional here: if it does not come up, the wait ends and the test goes on.
    if (until([&] { return (later = find<Button>(computer.root, QStringLiteral("Later"))) != nullptr; }))
        click(later);

    // What the user sees, at the panel's first size and its smallest.
    ScreenHarness shots(QStringLiteral("root"), QStringLiteral("unlocked_chat"));
    for (const PanelSize &at : panelSizes()) {
        SCOPED_TRACE(at.name);
        computer.window.resize(at.content);
        // The root view does not follow the window by itself, so it is fitted again at each size.
        computer.root->setGeometry(computer.window.rect());
        ScreenHarness::settle(&computer.window);
        const QImage picture = shots.shoot(&computer.window, QString::fromLatin1(at.name));
        // The picture must match the window pixel for pixel, because window coordinates are used
        // below to read from it. On a mismatch those reads could land elsewhere or outside it.
        ASSERT_EQ(picture.size(), at.content);
        const ConversationView &conversation = chat->conversation();
        ASSERT_TRUE(conversation.isVisible());
        const QRect shown(conversation.mapTo(&computer.window, QPoint(0, 0)), conversation.size());
        EXPECT_TRUE(computer.window.rect().contains(shown));
        // The bubble is drawn: more than the page's ground inside the conversation.
        QSet<QRgb> colours;
        // Every third pixel in both directions is read, about one in nine, which is plenty to meet
        // the text and edges of a bubble.
        for (int y = shown.top(); y <= shown.bottom(); y += 3)
            for (int x = shown.left(); x <= shown.right(); x += 3)
                colours.insert(picture.pixel(x, y));
        // A bare ground yields very few colours, while a bubble with smoothed text yields many
        // shades, so more than eight distinct ones means something was drawn.
        EXPECT_GT(colours.size(), 8);
    }
}

TEST(StudioScreenTest, WithoutAProfileTheStudioShowsNothing)
{
    QWidget window;
    window.resize(700, 480);
    // Built with null for both pointers and an empty string, so the screen must cope with having
    // no profile to show. The window is its parent and deletes it.
    auto *studio = new StudioScreen(nullptr, nullptr, QString(), &window);
    studio->setGeometry(40, 30, 620, 420);
    window.show();
    // Both checks matter: no mode has been entered, and the screen's own heading is not shown
    // either.
    EXPECT_FALSE(studio->mode());
    EXPECT_FALSE(shows(studio, QStringLiteral("Studio")));
}

} // namespace
} // namespace zq
