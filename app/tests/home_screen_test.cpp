// The home screen as a new user meets it: offscreen, wired to the real state objects, against the
// local backend, with a second account "Sam" driven through the backend. The characters and the
// screen's own timers run on virtual time; the state talks to the backend in real time.

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/presence_dot.h"
#include "app/chats/views/chat_chip.h"
#include "app/chats/views/conversation_view.h"
#include "app/chats/views/friend_chat.h"
#include "app/chats/views/picker_tile.h"
#include "app/friends/views/add_friend_panel.h"
#include "app/friends/views/circle_chat.h"
#include "app/friends/views/circles_section.h"
#include "app/friends/views/requests_section.h"
#include "app/home/views/friend_row.h"
#include "app/home/views/home_screen.h"
#include "app/home/views/home_sidebar.h"
#include "app/home/views/welcome_page.h"
#include "app/services/central_state_of.h"
#include "app/services/reminder_center.h"
#include "app/services/scheduled_sends.h"
#include "app/state/app_state.h"
#include "app/state/nav.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/menu.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/toggle_switch.h"
#include "app/ui/theme.h"
#include "zq_api/account_session.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// Runs three user journeys over the whole home screen, from the first friend request to leaving
// and reopening a chat. SetUp() builds the state and the services on it and gathers raw pointers
// to them in AppServices; a test then creates its accounts, signs in and calls open(), which
// builds the HomeScreen from those services. Two clocks are at work: until() pumps events in real
// time until news from the backend has reached the state, while screenTime.advance() moves
// gestures and planned sends. TearDown() undoes this in order, the screen first and the state
// last.
class HomeWithBackend : public BackendFixture {
protected:
    // The backend starts once for the suite and serves all its tests, so each test makes accounts
    // of its own instead of counting on an empty database.
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        // Virtual time begins at the real present, in whole seconds, so that times the tests
        // derive from screenTime.localNow() lie around today, as those of the real clock do.
        screenTime.setNow(double(QDateTime::currentSecsSinceEpoch()));
        config = BackendConfig::at(backend->baseUrl(), backend->publishableKey());
        auth = std::make_unique<AccountAuth>(config, store, realClock(), realTimers());
        state = std::make_unique<AppState>(*auth, Catalogue::loadDefault(), testRelayFactory(config, realClock(), realTimers()),
                                           realClock(), realTimers());
        central = std::make_unique<CentralStateOf<AppState>>(*state);
        scheduled = std::make_unique<ScheduledSends>(prefs, *central, screenTime, screenTime);
        reminders = std::make_unique<ReminderCenter>(prefs, *central, screenTime, screenTime);
        reminders->start();
        devicePrefs = std::make_unique<DevicePrefs>(prefs);
        // The store gets a function instead of a relay, so it asks the state at the time of use;
        // at this point nobody has signed in yet.
        avatars = std::make_unique<AvatarStore>([this] { return state->relay(); }, screenTime);
        // AppServices is filled with plain pointers and addresses; the fixture keeps ownership, so
        // whatever is built from it has to go before these objects do.
        services.clock = &screenTime;
        services.timers = &screenTime;
        services.state = state.get();
        services.nav = &nav;
        services.devicePrefs = devicePrefs.get();
        services.scheduledSends = scheduled.get();
        services.reminderCenter = reminders.get();
        services.avatarStore = avatars.get();
        services.catalogue = &state->catalogue();
        window.resize(1040, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        AvatarScope::place(window, avatars.get());
        runTask(state->start());
    }

    void TearDown() override
    {
        // The screen goes by hand while everything it points to still works; left to its parent
        // window it would outlive the dispose() calls below. After an assertion that failed before
        // open(), home is null and the delete does nothing.
        delete home;
        home = nullptr;
        // The two services built on `central`, which wraps the state, stop before the state goes
        // offline and is disposed.
        reminders->dispose();
        scheduled->dispose();
        runTask(state->goOffline());
        state->dispose();
    }

    // Called after the test has signed in. The window becomes the parent of both the screen and
    // the messenger, and the pending events are run so that the layout is in place before a test
    // clicks on anything.
    void open()
    {
        home = new HomeScreen(services, &window);
        window.layout()->addWidget(home);
        messenger = new Messenger(screenTime, &window);
        window.show();
        QApplication::processEvents();
    }

    // For whatever depends on the backend, whose answers come in real time. It gives false when
    // the condition does not come true within the limit, so callers assert on it.
    bool until(const std::function<bool()> &condition) { return pumpUntil(condition, 20000); }

    // Empty as long as open() has not made the messenger.
    QString toast() const { return messenger ? messenger->message() : QString(); }

    // Matches the whole title and gives the first such tile, or null when none has it; the caller
    // asserts before clicking.
    PickerTile *tile(const QList<PickerTile *> &tiles, const QString &title)
    {
        for (PickerTile *tile : tiles)
            if (tile->text() == title)
                return tile;
        return nullptr;
    }

    // The order of these members counts: they are destroyed from the last to the first, so the
    // window goes before the services, and the services before the state, the preferences and the
    // clock they were given. Likewise `secrets` stands before `store`, which is constructed from
    // it.
    VirtualTime screenTime;
    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store{secrets};
    // One set of preferences shared by the scheduled sends, the reminders and the device settings.
    MemoryPrefs prefs;
    Nav nav;
    std::unique_ptr<AccountAuth> auth;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CentralStateOf<AppState>> central;
    std::unique_ptr<ScheduledSends> scheduled;
    std::unique_ptr<ReminderCenter> reminders;
    std::unique_ptr<DevicePrefs> devicePrefs;
    std::unique_ptr<AvatarStore> avatars;
    AppServices services;
    QWidget window;
    HomeScreen *home = nullptr;
    Messenger *messenger = nullptr;
};

} // namespace

// One continuous journey: each step builds on what the earlier ones left behind, such as the
// friendship, the number of bubbles and the planned time `later`, so steps can't be reordered
// freely.
TEST_F(HomeWithBackend, ANewUserBefriendsSamAndTheyChat)
{
    TestUser me = backend->createUser();
    ASSERT_TRUE(runTask(state->signIn(me.email, me.password)));
    ASSERT_EQ(state->phase(), Phase::ready);
    // The state has signed in by itself above; this second sign-in goes through the backend
    // helper, and the TestUser it returns is the one used below for me.id and makeFriends().
    me = backend->signIn(me);
    open();

    // Welcome: step 1 is done for the starter character.
    ASSERT_EQ(home->showing(), "welcome");
    EXPECT_EQ(state->snapshot()->profile.character(), "human-1");
    EXPECT_TRUE(home->welcome()->stepDone(1));
    EXPECT_FALSE(home->welcome()->stepDone(2));

    // Pasting without a link, then with Sam's.
    const TestUser sam = backend->createRegisteredUser("Sam");
    const QString handle = backend->relay(sam, "GET", "v2/handle").json.value("handle").toString();
    ASSERT_FALSE(handle.isEmpty());
    QGuiApplication::clipboard()->setText("just some words");
    runTask(home->welcome()->pasteLink());
    EXPECT_EQ(toast(), "Copy the link your friend sent you, then press this again.");
    // The link stands between other words and a smiley, so pasteLink() has to find it inside the
    // text instead of taking the whole clipboard as a link.
    QGuiApplication::clipboard()->setText("Hi! Add me: https://" + AppState::siteHost() + "/?add=" + handle + " :)");
    runTask(home->welcome()->pasteLink());
    EXPECT_EQ(toast(), "Friend request sent ♡ They appear here once they accept.");
    EXPECT_TRUE(home->welcome()->stepDone(2));

    // Sam accepts: the sidebar lists Sam, resting, and the empty hint shows.
    const QJsonArray requests = backend->relay(sam, "GET", "v2/sync").json.value("requests").toArray();
    // Exactly one, which also shows that the paste without a link sent no request.
    ASSERT_EQ(requests.size(), 1);
    ASSERT_EQ(backend->relay(sam, "POST", "v2/requests",
                             {{"id", requests[0].toObject().value("id").toString()}, {"decision", "accept"}})
                  .status,
              200);
    ASSERT_TRUE(until([&] { return state->friends().size() == 1; }));
    // until() returns as soon as the state knows the friend; events still queued for the widgets
    // are run before the rows are read.
    QApplication::processEvents();
    ASSERT_EQ(home->sidebar()->rows().size(), 1);
    FriendRow *row = home->sidebar()->rows()[0];
    EXPECT_EQ(row->values().name, "Sam");
    EXPECT_EQ(row->findChild<PresenceDot *>()->accessibleName(), "Resting");
    // With a friend in the list but nobody selected, the welcome page has given way to the empty
    // hint.
    EXPECT_EQ(home->showing(), "empty");

    // Sam's chat is empty.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_EQ(home->showing(), "chat");
    FriendChat *chat = home->chat();
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->findChild<QLabel *>("emptyConversation")->isVisible());

    // "Hug" with words: own bubble, the notice, the box cleared, then the user's character hugs.
    QTest::keyClicks(chat->textBox(), "hello Sam");
    PickerTile *hug = tile(chat->greetingTiles(), state->catalogue().gesture("hug")->title);
    ASSERT_TRUE(hug);
    QTest::mouseClick(hug, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return state->notice() == std::optional<QString>("Sent to Sam."); }));
    EXPECT_EQ(chat->typed(), "");
    ASSERT_TRUE(until([&] { return chat->conversation().bubbles().size() == 1; }));
    EXPECT_TRUE(chat->conversation().bubbles()[0].own);
    EXPECT_EQ(chat->conversation().bubbles()[0].text, "hello Sam");
    // No virtual time has been advanced since the click, so the hug is still under way however
    // long the backend took to answer.
    ASSERT_TRUE(chat->stage().play().gestureOf(me.id));
    EXPECT_EQ(chat->stage().play().gestureOf(me.id)->id, "hug");

    // Sam waves with the lanterns: the spark queues, Sam's character waves for 5 s, the bubble names it.
    const QString samId = sam.id;
    // Six virtual seconds go by before Sam's wave, more than the 5 s a wave is found to last
    // below.
    screenTime.advance(6);
    // The duration of 4 does not set the length of the wave: the character is still waving 4.9 s
    // later.
    ASSERT_EQ(backend->relay(sam, "POST", "v2/moments",
                             {{"id", "B1B2C3D4-0000-4000-8000-000000000002"}, {"recipient", me.id}, {"gesture", "wave"},
                              {"text", "hi there"}, {"tone", "friendly"}, {"surprise", "lanterns"}, {"duration", 4}})
                  .status,
              200);
    ASSERT_TRUE(until([&] { return chat->conversation().bubbles().size() == 2; }));
    ASSERT_TRUE(state->showing());
    EXPECT_EQ(state->showing()->spark.id, "lanterns");
    EXPECT_EQ(chat->stage().play().gestureOf(samId)->id, "wave");
    EXPECT_EQ(chat->conversation().bubbles()[1].spark, "✧ " + state->catalogue().spark("lanterns")->title);
    EXPECT_FALSE(chat->conversation().bubbles()[1].own);
    // The two steps enclose the end of the wave: at 4.9 s it still plays, at 4.9 + 0.2 = 5.1 s it
    // is over. Neither check sits on the exact 5 s, where rounding could decide.
    screenTime.advance(4.9);
    EXPECT_TRUE(chat->stage().play().gestureOf(samId));
    screenTime.advance(0.2);
    EXPECT_FALSE(chat->stage().play().gestureOf(samId));

    // Preview plus a spark tile plays here and sends nothing.
    const int shows = int(state->shows().size());
    chat->setTab(1);
    QTest::mouseClick(chat->previewChip(), Qt::LeftButton);
    ASSERT_TRUE(chat->preview());
    QTest::mouseClick(chat->sparkTiles()[0], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(int(state->shows().size()), shows + 1);
    // Preview has to be off again, because the taps below are meant to plan a spark and not to
    // play it here.
    QTest::mouseClick(chat->previewChip(), Qt::LeftButton);
    ASSERT_FALSE(chat->preview());

    // Planning: within 60 s is refused and the time kept; later is planned and can be taken back.
    const QDateTime soon = screenTime.localNow().addSecs(30);
    chat->setPlanned(soon);
    runTask(chat->tapSpark(state->catalogue().sparks()[0]));
    EXPECT_EQ(toast(), "Choose a time in the future.");
    EXPECT_EQ(chat->planned(), std::optional<QDateTime>(soon));
    // Tomorrow at 17:05 is far enough ahead at any hour of the run: even just before midnight it
    // is still about 17 hours away.
    const QDateTime later = FriendChat::plannedFrom(screenTime.localNow().addDays(1).date(), QTime(17, 5));
    chat->setPlanned(later);
    const Spark first = state->catalogue().sparks()[0];
    runTask(chat->tapSpark(first));
    // Only the two ends of the message are compared, as the date in the middle changes with the
    // day of the run.
    EXPECT_TRUE(toast().startsWith(first.title + " will be sent on ")) << toast().toStdString();
    EXPECT_TRUE(toast().endsWith(". Keep Vimbo Zorli running then."));
    // A plan that was accepted clears the chosen time, unlike the refused one above.
    EXPECT_FALSE(chat->planned());
    ASSERT_EQ(chat->plannedChips().size(), 1);
    // Taking back a plan has to remove both the chip in the chat and the item in ScheduledSends,
    // so both are checked.
    QTest::mouseClick(chat->plannedChips()[0]->removeMark(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(chat->plannedChips().isEmpty());
    EXPECT_TRUE(scheduled->items().isEmpty());

    // The text box: a reminder command is taken and sends nothing; blanks do nothing.
    const int momentsBefore = int(state->conversation(*state->selected()).size());
    runTask(chat->submit("/reminder in 10 min stretch"));
    EXPECT_EQ(reminders->mine().size(), 1);
    chat->textBox()->setText("   ");
    QTest::keyClick(chat->textBox(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(int(state->conversation(*state->selected()).size()), momentsBefore);
    EXPECT_EQ(int(backend->relay(sam, "GET", "v2/sync").json.value("moments").toArray().size()), momentsBefore);

    // The partner switch: partner-only greetings first, red tiles.
    ToggleSwitch *partner = chat->findChild<ToggleSwitch *>();
    ASSERT_TRUE(partner);
    QTest::mouseClick(partner, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return state->isPartner(*state->selected()); }));
    QApplication::processEvents();
    ASSERT_FALSE(chat->greetingTiles().isEmpty());
    EXPECT_TRUE(chat->greetingTiles()[0]->highlighted());
    EXPECT_EQ(chat->greetingTiles()[0]->colour(), theme().danger());
    EXPECT_EQ(chat->sparkTiles()[0]->colour(), theme().danger());

    // Another friend keeps the text, the preview and the planned time.
    const TestUser kim = backend->createRegisteredUser("Kim");
    backend->makeFriends(kim, me);
    ASSERT_TRUE(until([&] { return state->friends().size() == 2; }));
    // All three choices are set while Sam's chat is open; `later` is used again from the planning
    // step.
    chat->textBox()->setText("carry me");
    chat->setPreview(true);
    chat->setPlanned(later);
    state->select(kim.id);
    QApplication::processEvents();
    // The same FriendChat object now serves Kim, which is how the choices carry over. Leaving the
    // friend chats altogether deletes it instead, as the last test shows.
    ASSERT_EQ(home->chat(), chat);
    EXPECT_EQ(chat->friendProfile().name(), "Kim");
    EXPECT_EQ(chat->typed(), "carry me");
    EXPECT_TRUE(chat->preview());
    EXPECT_EQ(chat->planned(), std::optional<QDateTime>(later));

    // The always-on switch saves popUpPeople.
    FriendRow *samRow = nullptr;
    for (FriendRow *each : home->sidebar()->rows())
        if (each->values().name == "Sam")
            samRow = each;
    ASSERT_TRUE(samRow);
    EXPECT_TRUE(samRow->alwaysOnSwitch()->value());
    QTest::mouseClick(samRow->alwaysOnSwitch(), Qt::LeftButton);
    // The switch starts on, and it is turning it off that puts Sam into popUpPeople. Ids are kept
    // there in upper case, hence toUpper().
    ASSERT_TRUE(until([&] { return devicePrefs->settings().visibility().popUpPeople().contains(samId.toUpper()); }));

    // "Sign out" signs out.
    home->sidebar()->runMenuEntry("Sign out");
    ASSERT_TRUE(until([&] { return state->phase() == Phase::signedOut; }));
}

namespace {

// Flattens a menu into strings so that two menus can be compared in one go: a separator becomes
// "-", and an entry marked as a warning gets " (red)" after its text, as in "Report and block…
// (red)".
QStringList entriesOf(QMenu *menu)
{
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-")
                                             : action->text() + (Menu::isWarning(action) ? QStringLiteral(" (red)") : QString()));
    return entries;
}

} // namespace

// The friendship, the request and the circles are all made on the backend before the sign-in, so
// the app finds them there instead of seeing them arrive one by one.
TEST_F(HomeWithBackend, TheSidebarHoldsRequestsCirclesAndTheFriendActions)
{
    const TestUser me = backend->createRegisteredUser("Robin");
    const TestUser sam = backend->createRegisteredUser("Sam");
    const TestUser kim = backend->createRegisteredUser("Kim");
    backend->makeFriends(me, sam);
    // Kim asks by email and nobody answers, which leaves an incoming request for the sidebar to
    // show.
    ASSERT_EQ(backend->relay(kim, "POST", "v2/friends", {{"email", me.email}, {"partner", false}}).status, 200);
    const QString circleA = AppState::newId();
    const QString circleB = AppState::newId();
    for (const auto &[id, name] : {std::pair{circleA, QStringLiteral("Book club")}, std::pair{circleB, QStringLiteral("Walkers")}})
        ASSERT_EQ(backend->relay(me, "PUT", "v2/circles", {{"id", id}, {"name", name}, {"members", QJsonArray{me.id, sam.id}}})
                      .status,
                  200);
    ASSERT_TRUE(runTask(state->signIn(me.email, me.password)));
    ASSERT_TRUE(until([&] { return state->friends().size() == 1 && !state->incomingRequests().isEmpty(); }));
    open();
    HomeSidebar *sidebar = home->sidebar();

    // The requests block shows Kim's request; the circles block lists both circles.
    auto *requests = sidebar->findChild<RequestsSection *>();
    ASSERT_TRUE(requests);
    EXPECT_TRUE(requests->isVisibleTo(&window));
    // Joins the texts of the labels that are not hidden inside `root`, one per line, so that a
    // label kept but hidden does not count as shown.
    auto texts = [](QWidget *root) {
        QStringList all;
        for (QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root))
                all.append(label->text());
        return all.join('\n');
    };
    EXPECT_TRUE(texts(requests).contains("Kim")) << texts(requests).toStdString();
    auto *circles = sidebar->findChild<CirclesSection *>();
    ASSERT_TRUE(circles);
    EXPECT_TRUE(texts(circles).contains("Book club"));
    EXPECT_TRUE(texts(circles).contains("Walkers"));
    ScreenHarness shots(QStringLiteral("home"), QStringLiteral("sidebar"));
    shots.shoot(&window, QStringLiteral("requests_and_circles"));

    // "Add a friend" opens the panel over the window.
    Button *add = nullptr;
    for (Button *each : sidebar->findChildren<Button *>())
        if (each->label() == "Add a friend")
            add = each;
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    // Gives the sheet on view, or null. A closed sheet may still wait for its deferred deletion,
    // which processEvents() does not carry out here, so those deletions are sent first. The search
    // runs anew at each call because the pointer dies with its sheet.
    auto shownSheet = [&]() -> Sheet * {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Sheet *sheet : window.findChildren<Sheet *>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return shownSheet() && shownSheet()->findChild<AddFriendPanel *>(); }));
    QTest::keyClick(shownSheet(), Qt::Key_Escape);
    // The next steps click on widgets the sheet lay over, so it has to be gone before the test
    // continues.
    ASSERT_TRUE(until([&] { return !shownSheet(); }));

    // A right click on Sam's row and the chat's "More" offer the same four actions, the last in red.
    const QStringList actions{"Nickname…", "-", "Unfriend…", "Block…", "Report and block… (red)"};
    ASSERT_EQ(sidebar->rows().size(), 1);
    QMenu *rowMenu = sidebar->friendMenu(sidebar->rows()[0]->values().profile);
    EXPECT_EQ(entriesOf(rowMenu), actions);
    rowMenu->close();
    QTest::mouseClick(sidebar->rows()[0], Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_TRUE(home->chat());
    QMenu *more = home->chat()->moreMenu();
    EXPECT_EQ(entriesOf(more), actions);
    // Choosing one asks first, in a sheet over the window.
    more->actions()[0]->trigger();
    ASSERT_TRUE(until([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(shownSheet()->accessibleName(), "Nickname for Sam");
    QTest::keyClick(shownSheet(), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return !shownSheet(); }));

    // Selecting a circle shows its chat; another circle gets its own; a friend brings the chat back.
    state->selectCircle(circleA);
    QApplication::processEvents();
    EXPECT_EQ(home->showing(), "circle");
    ASSERT_TRUE(window.findChild<CircleChat *>());
    EXPECT_EQ(window.findChild<CircleChat *>()->circle().name(), "Book club");
    state->selectCircle(circleB);
    QApplication::processEvents();
    // The pane of the first circle may only be marked for deletion. Without this call
    // findChildren() could still return it, and the count of one below would fail.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<CircleChat *> chats = window.findChildren<CircleChat *>();
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0]->circle().name(), "Walkers");
    shots.shoot(&window, QStringLiteral("circle_chat"));
    EXPECT_TRUE(chats[0]->isVisibleTo(&window));
    state->select(sam.id);
    QApplication::processEvents();
    EXPECT_EQ(home->showing(), "chat");
}

// The counterpart of switching between friends in the first test: there the pane and its choices
// stay, here each way of leaving has to delete the pane.
TEST_F(HomeWithBackend, TheChatGoesWhenTheUserLeavesItAndComesBackFresh)
{
    const TestUser me = backend->createRegisteredUser("Robin");
    const TestUser sam = backend->createRegisteredUser("Sam");
    backend->makeFriends(me, sam);
    const QString circle = AppState::newId();
    ASSERT_EQ(backend->relay(me, "PUT", "v2/circles", {{"id", circle}, {"name", "Owls"}, {"members", QJsonArray{me.id, sam.id}}})
                  .status,
              200);
    ASSERT_TRUE(runTask(state->signIn(me.email, me.password)));
    ASSERT_TRUE(until([&] { return state->friends().size() == 1; }));
    open();
    const QDateTime later = FriendChat::plannedFrom(screenTime.localNow().addDays(1).date(), QTime(17, 5));
    // Sets the same three things that survive a change of friend, so that `fresh` can tell a new
    // pane from a kept one.
    auto chooseThings = [&](FriendChat *chat) {
        chat->textBox()->setText("typed words");
        chat->setPreview(true);
        chat->setPlanned(later);
    };
    auto fresh = [&](FriendChat *chat) {
        EXPECT_EQ(chat->typed(), "");
        EXPECT_FALSE(chat->preview());
        EXPECT_FALSE(chat->planned());
    };

    // One way to leave the chat and the matching way back; `how` names it in the trace of a
    // failure.
    struct Leave {
        const char *how;
        std::function<void()> away;
        std::function<void()> back;
    };
    // Each `back` ends with Sam's chat open again, which the next round needs at its start. Coming
    // back from the settings takes only the section change, since the selection in the state was
    // not touched.
    const QList<Leave> leaves{
        {"to the settings", [&] { nav.go(Section::settings); }, [&] { nav.go(Section::chats); }},
        {"to a circle", [&] { state->selectCircle(circle); }, [&] { state->select(sam.id); }},
        {"by clearing the selection", [&] { state->select(QString()); }, [&] { state->select(sam.id); }},
    };
    state->select(sam.id);
    QApplication::processEvents();
    for (const Leave &leave : leaves) {
        SCOPED_TRACE(leave.how);
        // A QPointer turns null when its object is destroyed, so the check below tells a deleted
        // pane from one that is merely hidden.
        QPointer<FriendChat> chat = home->chat();
        ASSERT_TRUE(chat);
        chooseThings(chat);
        leave.away();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(home->chat());
        EXPECT_TRUE(chat.isNull()) << "the pane went";
        leave.back();
        QApplication::processEvents();
        ASSERT_TRUE(home->chat());
        fresh(home->chat());
    }

    // A moment that arrives while the user is elsewhere does not play on return.
    nav.go(Section::settings);
    QApplication::processEvents();
    // Counted while the settings are open, so the wait below can tell that the new moment has
    // reached the state before the user returns. Returning earlier would test an arrival in an
    // open chat instead.
    const int moments = int(state->conversation(*state->personById(sam.id)).size());
    ASSERT_EQ(backend->relay(sam, "POST", "v2/moments",
                             {{"id", AppState::newId()}, {"recipient", me.id}, {"gesture", "wave"}, {"text", "meanwhile"},
                              {"tone", "friendly"}})
                  .status,
              200);
    ASSERT_TRUE(until([&] { return int(state->conversation(*state->personById(sam.id)).size()) == moments + 1; }));
    nav.go(Section::chats);
    QApplication::processEvents();
    ASSERT_TRUE(home->chat());
    // The new pane lists the moment as a bubble, yet neither character performs its gesture.
    EXPECT_EQ(home->chat()->conversation().bubbles().size(), moments + 1);
    EXPECT_FALSE(home->chat()->stage().play().gestureOf(sam.id));
    EXPECT_FALSE(home->chat()->stage().play().gestureOf(me.id));
}
