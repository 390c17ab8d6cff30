// The assistant's screens, offscreen, over a real store with in-memory storage and a scripted model.

#include "fake_central_state.h"

#include "app/services/reminder_center.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/zorli/views/zorli_chat.h"
#include "app/zorli/views/zorli_chip.h"
#include "app/zorli/views/zorli_icon_button.h"
#include "app/zorli/views/zorli_line.h"
#include "app/zorli/views/zorli_screen.h"
#include "app/zorli/views/zorli_settings_page.h"
#include "app/zorli/views/zorli_setup.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_error.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_store.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::runTask;
using zq::testing::ScreenHarness;

namespace {

// Loads the rules from the source tree, so the tests run on the file kept there and not on a
// reduced copy.
QString rulesText()
{
    QFile file(QDir(zq::testing::sourceDir()).filePath("assets/shared/zorli.json"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Searches all descendants of root, but not root itself, for the first T whose accessible name or
// visible text equals name, and returns null if there is none. T needs a text() method. Since the
// text counts too, a button whose caption changes has to be looked up again under its new caption.
template <typename T>
T *named(QWidget *root, const QString &name)
{
    for (T *child : root->findChildren<T *>()) {
        if (child->accessibleName() == name || child->text() == name)
            return child;
    }
    return nullptr;
}

// Runs the real store and screen with in-memory storage, a virtual clock and a model replaced by
// the run callback. Tests steer that callback through hold and refuse, and read what happened from
// asked and sent. A test calls make() first, as the other helpers work on the current screen.
class ZorliScreens : public ::testing::Test {
protected:
    ZorliScreens()
    {
        store = std::make_unique<ZorliStore>(ZorliStore::Parts{
            .rules = rules,
            .settings = settings,
            .vault = vault,
            .memory = chat,
            .friends = [this] { return friends; },
            .accountId = [] { return std::optional<QString>(QStringLiteral("me")); },
            .userName = [] { return QStringLiteral("Kim"); },
            .send = [this](QString id, QString text) -> QCoro::Task<void> {
                // Records an entry such as "id-bo: see you at 5!" in place of a delivery.
                sent << id + ": " + text;
                co_return;
            },
            .token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
            .run = [this](ZorliRequest request) -> QCoro::Task<ZorliReply> {
                // Counted on entry, so a reply that is still held or is later refused counts as
                // asked too.
                ++asked;
                // The flag is read once per request. Clearing it later doesn't wake a request
                // already asleep here; virtual time must also move 30 seconds on.
                if (hold)
                    co_await time.sleep(30);
                // Drafts are answered before refuse is looked at, so a refusal affects ordinary
                // questions only.
                if (request.draft)
                    co_return ZorliReply{QStringLiteral("Happy birthday! Hope your day is full of cake and hugs 🎂"), 48};
                if (refuse)
                    throw ZorliError(*refuse);
                co_return ZorliReply{QStringLiteral("Send a silly gesture first, then ask how they really are and just listen 🐾"), 49};
            },
        });
        // Loading finishes before any screen is built, so each test starts from a settled store.
        runTask(store->init(), &time, {5, 20000});
        listenable = std::make_unique<ZorliListenable>(*store);
        ScreenHarness::useFixedFonts();
    }

    ~ZorliScreens() override
    {
        screen.reset();
        // Whatever is still waiting on virtual time ends before the store does.
        hold = false;
        // Steps from one due timer to the next until none is left, so a held reply ends without
        // any real waiting.
        while (time.pending() > 0)
            time.advanceToNext();
        // The condition is never true, so events are pumped for the full limit and queued work can
        // run while the store is still there.
        zq::testing::pumpUntil([] { return false; }, 20);
    }

    // Builds a screen over the same store, replacing any earlier one. The new screen is
    // constructed before the old one is destroyed, so for a moment both exist; widget pointers
    // taken from the old one are dead afterwards.
    ZorliScreen &make(std::function<void()> close = {}, ReminderCenter *reminders = nullptr)
    {
        screen = std::make_unique<ZorliScreen>(*listenable, [this] { return friends; }, std::move(close), reminders);
        screen->resize(560, 720);
        ScreenHarness::settle(screen.get());
        return *screen;
    }

    // Needs make() first, because it settles the current screen once the store is connected.
    void connectFree()
    {
        runTask(store->connectHosted(), &time, {5, 20000});
        ScreenHarness::settle(screen.get());
    }

    // Sends real key events, so the field's own handlers run. It pumps events for a short while
    // but doesn't wait for a reply: with hold set, the request is still pending on return. With
    // enter false the text stays in the field.
    void type(const QString &text, bool enter = true)
    {
        QLineEdit *input = screen->chat()->input();
        input->setFocus();
        QTest::keyClicks(input, text);
        if (enter)
            QTest::keyClick(input, Qt::Key_Return);
        zq::testing::pumpUntil([] { return false; }, 30);
    }

    void settle() { ScreenHarness::settle(screen.get()); }

    // The clock behind held replies. It moves only when a test or a helper advances it.
    VirtualTime time;
    MemoryPrefs prefs;
    MemorySecureStore secure;
    PrefsChat chat{prefs};
    PrefsSettings settings{prefs};
    SecureVault vault{secure};
    ZorliRules rules = ZorliRules::fromJson(rulesText());
    // Six friends, one more than the chat offers at once, with names chosen to overlap: "an" fits
    // both Ann Lee and Anna, while "bob" fits only the extra name of Bo Sky.
    QList<ZorliFriend> friends{{"id-ann", "Ann Lee", {"Ann"}},      {"id-anna", "Anna", {""}},
                               {"id-bo", "Bo Sky", {"Bobby"}},      {"id-cy", "Cy", {""}},
                               {"id-dee", "Dee Dee", {""}},         {"id-eli", "Eli", {""}}};
    bool hold = false;
    // When set, ordinary questions fail with a ZorliError carrying this text.
    std::optional<QString> refuse;
    int asked = 0;
    QStringList sent;
    std::unique_ptr<ZorliStore> store;
    std::unique_ptr<ZorliListenable> listenable;
    std::unique_ptr<ZorliScreen> screen;
};

} // namespace

TEST_F(ZorliScreens, SetUpPageTurnsIntoTheChatAtOnce)
{
    ScreenHarness shots("zorli", "setup");
    make();
    EXPECT_EQ(screen->current(), screen->setup());
    shots.shoot(screen.get(), "fresh");
    // A short key shows its status in red; nothing is asked.
    screen->setup()->keyField()->setText("short");
    QTest::mouseClick(named<Button>(screen.get(), "Test and save"), Qt::LeftButton);
    zq::testing::pumpUntil([] { return false; }, 30);
    settle();
    EXPECT_EQ(named<QLabel>(screen.get(), "status")->text(), "Paste the whole key (no spaces).");
    // The key was turned down before the model was involved, so the run callback was never
    // reached.
    EXPECT_EQ(asked, 0);
    shots.shoot(screen.get(), "status");
    // While a key is tested the button waits.
    hold = true;
    QTest::mouseClick(named<ZorliChip>(screen.get(), "Gemini"), Qt::LeftButton);
    EXPECT_EQ(screen->setup()->chosen(), ZorliProviderKind::gemini);
    EXPECT_EQ(screen->setup()->modelField()->edit()->placeholderText(), "gemini-2.5-flash-lite");
    screen->setup()->keyField()->setText("gm-0123456789abcdef");
    QTest::mouseClick(named<Button>(screen.get(), "Test and save"), Qt::LeftButton);
    settle();
    // Looked up again by its new caption, and null if the test of the key were already over. That
    // is why the request is held first.
    Button *testing = named<Button>(screen.get(), "Testing…");
    ASSERT_NE(testing, nullptr);
    EXPECT_FALSE(testing->isEnabled());
    shots.shoot(screen.get(), "testing");
    hold = false;
    // Lets virtual time run until the sleeping request ends; clearing hold alone would leave it
    // waiting.
    zq::testing::settle(time, [&] { return !store->busy(); });
    settle();
    // It worked: the chat shows at once, and the key field is emptied.
    EXPECT_EQ(screen->current(), screen->chat());
    EXPECT_TRUE(screen->setup()->keyField()->text().isEmpty());
    // The key lies in secure storage under an entry that ends in the provider's name.
    EXPECT_EQ(secure.items().value("vimbozorli.zorli.gemini"), "gm-0123456789abcdef");
    runTask(store->disconnect(), &time, {5, 20000});
    EXPECT_EQ(screen->current(), screen->setup());
    QTest::mouseClick(named<Button>(screen.get(), "Connect free Zorli"), Qt::LeftButton);
    // The click starts the work by itself and leaves no task to run to its end, so the test pumps
    // events until the page changes.
    zq::testing::pumpUntil([&] { return screen->current() == screen->chat(); }, 2000);
    EXPECT_EQ(screen->current(), screen->chat());
}

TEST_F(ZorliScreens, WhileAReplyIsPendingNothingMoreIsSent)
{
    make();
    connectFree();
    ScreenHarness shots("zorli", "chat");
    shots.shoot(screen.get(), "empty");
    hold = true;
    type("how do I cheer up a friend?");
    ASSERT_TRUE(store->busy());
    EXPECT_FALSE(screen->chat()->sendButton()->isEnabled());
    // Return is pressed while the first reply is pending. The text must stay in the field, so that
    // the user doesn't lose it.
    type("second question");
    EXPECT_EQ(screen->chat()->input()->text(), "second question");
    // Only the first question is there: its reply is still held, and the second line was not
    // accepted.
    EXPECT_EQ(store->messages().size(), 1);
    settle();
    shots.shoot(screen.get(), "busy");
    hold = false;
    zq::testing::settle(time, [&] { return !store->busy(); });
    settle();
    EXPECT_TRUE(screen->chat()->sendButton()->isEnabled());
    // Still one after the reply came in, so the second question was not queued for later either.
    EXPECT_EQ(asked, 1);
    // The header shows the count the hosted service reported.
    EXPECT_EQ(named<QLabel>(screen.get(), "mode and allowance")->text(), "Chat · 49 messages left today");
}

TEST_F(ZorliScreens, AfterASendTheListGlidesToItsEnd)
{
    make();
    connectFree();
    // Puts the chat's animation on the virtual clock, so the position of the list can be read
    // between frames.
    screen->chat()->setTimers(&time);
    // A lower window makes a handful of lines overflow, which leaves something to scroll.
    screen->resize(560, 420);
    // The list of lines: the tallest scrolling area of the chat.
    QScrollArea *list = nullptr;
    for (QScrollArea *area : screen->chat()->findChildren<QScrollArea *>())
        if (area->isVisibleTo(screen.get()) && (!list || area->height() > list->height()))
            list = area;
    ASSERT_TRUE(list);
    QScrollBar *bar = list->verticalScrollBar();
    // Enough lines that the list scrolls, each answered at once.
    for (int i = 0; i < 6; ++i) {
        type(QString("question number %1 about cheering up a friend").arg(i));
        zq::testing::settle(time, [&] { return !store->busy(); });
        // Moves the clock on after each answer, so a glide has ended before the next line is
        // typed.
        time.advance(1);
    }
    settle();
    // Back to the top, so that the next send has a distance to cover.
    bar->setValue(0);
    type("one more question");
    settle();
    ASSERT_GT(bar->maximum(), 0);
    // No virtual time has passed since the send, so this is the place the glide starts from.
    const int start = bar->value();
    EXPECT_LT(start, bar->maximum()) << "no jump: the list moves on the frames that follow";
    // One frame of a sixtieth of a second must move the list, and a further 0.3 seconds must bring
    // it to its end.
    time.advance(1.0 / 60.0);
    const int early = bar->value();
    EXPECT_GT(early, start);
    time.advance(0.3);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ZorliScreens, SuggestionsFollowTheTypedName)
{
    struct Case {
        const char *input;
        QStringList offered;
    };
    // A bare "@" offers the first five of six friends. Letters after it narrow the list whatever
    // their case: "@BOB" finds Bo Sky through "Bobby". A space after the name, or a missing "@",
    // ends the offer.
    const QList<Case> cases{
        {"@", {"id-ann", "id-anna", "id-bo", "id-cy", "id-dee"}},
        {"@an", {"id-ann", "id-anna"}},
        {"@BOB", {"id-bo"}},
        {"@an ", {}},
        {"an", {}},
        {"@zed", {}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const ZorliFriend &f : ZorliChat::suggestionsFor(c.input, friends))
            ids << f.id;
        EXPECT_EQ(ids, c.offered) << c.input;
    }
    make();
    connectFree();
    // Return is not pressed, since the suggestions belong to a line still being typed.
    type("@", false);
    settle();
    QList<ZorliChip *> chips = screen->chat()->findChildren<ZorliChip *>();
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips.first()->text(), "@Ann");
    ScreenHarness("zorli", "chat").shoot(screen.get(), "suggestions");
    QTest::mouseClick(chips.first(), Qt::LeftButton);
    EXPECT_EQ(screen->chat()->input()->text(), "@Ann ");
    // The five characters of "@Ann " put the cursor after the space, ready for the message. That
    // same space is what clears the suggestions, as the "@an " row shows.
    EXPECT_EQ(screen->chat()->input()->cursorPosition(), 5);
    zq::testing::pumpUntil([] { return false; }, 30);
    settle();
    EXPECT_TRUE(screen->chat()->suggestions().isEmpty());
}

TEST_F(ZorliScreens, AChatWithEveryKindOfLine)
{
    make();
    connectFree();
    type("how do I cheer up a friend?");
    type("@bo see you at 5!");
    type("what should I tell @ann for her birthday?");
    type("and what should I tell @bo?");
    type("what should I tell @anna?");
    refuse = "Couldn't reach the AI. Check your internet and try again.";
    type("are you there?");
    settle();
    QList<ZorliLine *> lines = screen->chat()->lines();
    QStringList drafts;
    for (const ZorliMessage &m : store->messages())
        if (m.isDraft())
            drafts << m.id;
    ASSERT_EQ(drafts.size(), 3);
    // One draft sent, one discarded, one open and edited past the field's limit.
    runTask(store->sendDraft(drafts[0]), &time, {5, 20000});
    runTask(store->discardDraft(drafts[1]), &time, {5, 20000});
    settle();
    QPlainTextEdit *field = nullptr;
    // By now a single draft is still open, and the field to edit is the last one found among the
    // lines.
    for (ZorliLine *line : screen->chat()->lines())
        if (line->draftField())
            field = line->draftField();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QString(150, 'x'));
    // However many of the 150 keys are pressed, the text ends at 120 characters. The loop below
    // checks that the store's copy of the open draft has followed the typing.
    EXPECT_EQ(field->toPlainText().size(), 120);
    for (const ZorliMessage &m : store->messages()) {
        if (m.draftState == "open") {
            EXPECT_EQ(m.text.size(), 120);
        }
    }
    field->setPlainText("Hi Anna! Thinking of you today 💌");
    settle();
    // Two deliveries: the direct line and the draft that was sent. The discarded draft and the
    // open one must not appear.
    EXPECT_EQ(sent, QStringList({"id-bo: see you at 5!", "id-ann: Happy birthday! Hope your day is full of cake and hugs 🎂"}));
    ScreenHarness("zorli", "chat").shoot(screen.get(), "lines");
    // The open draft's field keeps its text across other changes of the store.
    runTask(store->setMode(ZorliMode::gf), &time, {5, 20000});
    settle();
    // Reads through the pointer taken before the mode changed, so it relies on the line keeping
    // its editor and not building a new one.
    EXPECT_EQ(field->toPlainText(), "Hi Anna! Thinking of you today 💌");
}

TEST_F(ZorliScreens, AReminderCommandGoesToTheReminderCentre)
{
    zq::testing::FakeCentralState state{time};
    state.signIn("me");
    ReminderCenter reminders{prefs, state, time, time};
    reminders.start();
    // With a reminder centre given, "/remind" is handed to it and neither adds a chat line nor
    // asks the model.
    make({}, &reminders);
    connectFree();
    type("/remind in 10 minutes stretch");
    zq::testing::settle(time, [&] { return reminders.say().has_value(); }, 3000);
    EXPECT_TRUE(store->messages().isEmpty());
    EXPECT_EQ(asked, 0);
    type("/nope");
    // An unknown command does show in the chat, as two messages, unlike the reminder above.
    EXPECT_EQ(store->messages().size(), 2);
}

TEST_F(ZorliScreens, SettingsPageAndTheClosingButtons)
{
    make();
    connectFree();
    // Has no parent, so it is deleted by hand below, before the store is switched on again.
    auto *page = new ZorliSettingsPage(*store);
    page->resize(520, 420);
    ScreenHarness shots("zorli", "settings");
    shots.shoot(page, "on");
    EXPECT_EQ(page->findChildren<SettingsCard *>().size(), 2);
    EXPECT_NE(named<Button>(page, "Disconnect"), nullptr);
    runTask(store->setEnabled(false), &time, {5, 20000});
    zq::testing::pumpUntil([] { return false; }, 30);
    // A widget given to deleteLater() stays a child of the page until its deferred delete event is
    // handled. Without this the old cards could still be drawn in the shot and counted by
    // findChildren.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->resize(520, 200);
    shots.shoot(page, "off");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->findChildren<SettingsCard *>().size(), 1);
    delete page;
    runTask(store->setEnabled(true), &time, {5, 20000});

    // The home form has no close button; the panel form does, and its power button closes first.
    EXPECT_EQ(named<ZorliIconButton>(screen.get(), "Close"), nullptr);
    int closed = 0;
    // Rebuilds the screen with a close callback, which is what makes the Close button appear.
    make([&] { ++closed; });
    ZorliIconButton *close = named<ZorliIconButton>(screen.get(), "Close");
    ASSERT_NE(close, nullptr);
    ScreenHarness("zorli", "panel").shoot(screen.get(), "with_close");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(named<ZorliIconButton>(screen.get(), "Turn Zorli off (clicking yourself then opens the app)"), Qt::LeftButton);
    // The power button runs the same callback as Close, which raises the count from 1 to 2. The
    // store is switched off as well, and that is checked after pumping events.
    EXPECT_EQ(closed, 2);
    zq::testing::pumpUntil([] { return false; }, 30);
    EXPECT_FALSE(store->enabled());
}

TEST_F(ZorliScreens, TheSettingsSheetOverTheChat)
{
    make();
    connectFree();
    QTest::mouseClick(named<ZorliIconButton>(screen.get(), "Zorli settings"), Qt::LeftButton);
    settle();
    Sheet *sheet = screen->findChild<Sheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<ZorliSettingsPage *>(), nullptr);
    ScreenHarness("zorli", "settings").shoot(screen.get(), "sheet");
    QTest::mouseClick(named<Button>(sheet, "Done"), Qt::LeftButton);
    // Read straight after the click, without pumping events in between, while the pointer to the
    // sheet is still usable.
    EXPECT_TRUE(sheet->finished());
}
